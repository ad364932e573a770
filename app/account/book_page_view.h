#pragma once

#include "app/core/app_export.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QList>
#include <QRect>
#include <QRectF>

#include <map>
#include <vector>

class BookDocument;

// The book's pages, one under the other inside a margin, each centred, with zoom
// steps against the printed size or as wide as the view, and a highlighted passage.
// Pages are drawn by the book's renderer when they come into sight and kept while
// they stay near it.
class APP_EXPORT BookPageView final : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr qreal smallest = 0.25; // zoom, against the page's printed size
    static constexpr qreal largest = 4.0;
    static constexpr qreal step = 1.25;
    static constexpr int margin = 24; // around the pages
    static constexpr int spacing = 16; // between two pages

    explicit BookPageView(QWidget *parent = nullptr);

    // Not owned; it outlives the view or is replaced first. Shows its first page, fitting the width.
    void setDocument(const BookDocument *document);
    [[nodiscard]] const BookDocument *document() const { return m_document; }

    // The page the reader is on (from 0): the one asked for last, or the one under the
    // upper part of the view once the reader scrolls.
    [[nodiscard]] int currentPage() const { return m_currentPage; }
    [[nodiscard]] bool fitsWidth() const { return m_fitWidth; }
    // Where page `page` is drawn, in the coordinates of the whole scrolled document;
    // empty without a document or for a page it does not have.
    [[nodiscard]] QRect pageGeometry(int page) const;
    // Printed size to shown size: 1 shows the page as large as it is printed.
    [[nodiscard]] qreal scale() const;

    // A zoom step from the scale now shown; leaves "fit width". Stays on the page shown.
    void zoomIn();
    void zoomOut();
    void fitWidth();
    // Page `page` (from 0) at the top, or as near as the scrolling allows; it becomes
    // the current page even where the last pages cannot scroll that far.
    void goToPage(int page);

    // The passage on `page`, in page points; no rectangles: nothing highlighted.
    void setHighlight(int page, QList<QRectF> rects);
    [[nodiscard]] const QList<QRectF> &highlight() const { return m_highlight; }
    [[nodiscard]] int highlightPage() const { return m_highlightPage; }
    // The highlight in viewport coordinates, as drawn now.
    [[nodiscard]] QList<QRectF> highlightOnScreen() const;
    // Scrolls the highlight into view when it is not all on screen.
    void revealHighlight();

    // The search hit the reader is on, drawn apart from the cited passage; an empty
    // rectangle: none.
    void setFound(int page, const QRectF &place);
    [[nodiscard]] int foundPage() const { return m_foundPage; }
    [[nodiscard]] QList<QRectF> foundOnScreen() const;
    // Scrolls the hit into view when it is not all on screen.
    void revealFound();

Q_SIGNALS:
    // The zoom or the view's width changed the scale.
    void scaleChanged();
    void currentPageChanged(int page);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void _zoomTo(qreal scale);
    void _layOut();
    void _setCurrentPage(int page);
    void _followScrolling();
    [[nodiscard]] QSize _pageSize(int page) const;
    [[nodiscard]] QPoint _scrolled() const;
    [[nodiscard]] const QImage &_drawn(int page, QSize size);
    [[nodiscard]] QList<QRectF> _onScreen(int page, const QList<QRectF> &places) const;
    void _reveal(const QList<QRectF> &shown);

    const BookDocument *m_document = nullptr;
    qreal m_resolution; // logical pixels per point
    qreal m_zoom = 1.0;
    bool m_fitWidth = true;
    std::vector<QRect> m_pages; // in document coordinates
    int m_currentPage = 0;
    bool m_jumping = false; // the scrolling comes from goToPage, which names the page itself
    std::map<int, QImage> m_drawn; // pages drawn at their size now
    QList<QRectF> m_highlight;
    int m_highlightPage = -1;
    QRectF m_found;
    int m_foundPage = -1;
};
