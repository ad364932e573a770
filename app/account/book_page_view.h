#pragma once

#include <QList>
#include <QPdfView>
#include <QRect>
#include <QRectF>

// The book's pages, one under the other, with zoom steps and a highlighted passage.
//
// QPdfView of Qt 6.4 neither draws search results nor tells where it placed a page,
// so the page places are worked out here the way it lays them out: each page as wide
// as its points at the screen's resolution times the zoom (or the view's width for
// "fit width"), centred, under the one before with the page spacing between, inside
// the document margins.
class BookPageView final : public QPdfView {
    Q_OBJECT
public:
    static constexpr qreal smallest = 0.25; // zoom, against the page's printed size
    static constexpr qreal largest = 4.0;
    static constexpr qreal step = 1.25;

    explicit BookPageView(QWidget *parent = nullptr);

    // Where page `page` (from 0) is drawn, in the coordinates of the whole scrolled
    // document; empty before the document is ready.
    [[nodiscard]] QRect pageGeometry(int page) const;
    // Printed size to shown size: 1 shows the page as large as it is printed.
    [[nodiscard]] qreal scale() const;

    // A zoom step from the scale now shown; leaves "fit width". Stays on the page shown.
    void zoomIn();
    void zoomOut();
    void fitWidth();
    // Page `page` (from 0) at the top, or as near as the scrolling allows; the page
    // navigator then names it even where the last pages cannot scroll that far.
    void goToPage(int page);

    // The passage on `page`, in page points; no rectangles: nothing highlighted.
    void setHighlight(int page, QList<QRectF> rects);
    [[nodiscard]] const QList<QRectF> &highlight() const { return m_highlight; }
    [[nodiscard]] int highlightPage() const { return m_highlightPage; }
    // The highlight in viewport coordinates, as drawn now.
    [[nodiscard]] QList<QRectF> highlightOnScreen() const;
    // Scrolls the highlight into view when it is not all on screen.
    void revealHighlight();

Q_SIGNALS:
    // The zoom or the view's width changed the scale.
    void scaleChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _zoomTo(qreal scale);
    [[nodiscard]] QSize _pageSize(int page) const;

    qreal m_resolution; // logical pixels per point
    QList<QRectF> m_highlight;
    int m_highlightPage = -1;
};
