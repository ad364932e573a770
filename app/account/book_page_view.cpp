/*
 * Computes where each page lies and uses that for zooming, jumping to pages and drawing the
 * highlighted passage. pageGeometry is the base: it adds up the sizes from _pageSize, and the
 * scale, the scroll targets and the highlight's place on screen are derived from it. Positions are
 * worked out anew on each call, so there is no cached layout to refresh after a zoom, resize or
 * scroll. The highlight is stored in page points and converted only when needed.
 */
#include "app/account/book_page_view.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>

namespace {

constexpr QRgb highlightFill = 0x66F2C94C; // a marker's yellow, the print shows through
constexpr QRgb highlightEdge = 0xCCC9A227;

} // namespace

// QPdfView takes the primary screen's resolution once, when it is made; the page
// places follow the same value even after the screen's scaling changes.
BookPageView::BookPageView(QWidget *parent)
    : QPdfView(parent)
    , m_resolution(QGuiApplication::primaryScreen()->logicalDotsPerInch() / 72.0)
{
}

// Needs a document and a valid page, which pageGeometry checks before calling. A page 595 points
// wide at 96 dpi is 595 * 96 / 72, so 793 pixels; at a custom zoom of 1.5 it is 1190.
QSize BookPageView::_pageSize(int page) const
{
    const QSize printed = (document()->pagePointSize(page) * m_resolution).toSize();
    switch (zoomMode()) {
    case ZoomMode::FitToWidth: {
        const QMargins margins = documentMargins();
        // With a viewport of 1000, side margins of 6 each and a page of 793, the factor is 988 /
        // 793, about 1.25.
        const qreal factor
            = qreal(viewport()->width() - margins.left() - margins.right()) / qreal(printed.width());
        return printed * factor;
    }
    case ZoomMode::FitInView: {
        const QMargins margins = documentMargins();
        // The height gives up the page spacing, not the top and bottom margins.
        const QSize room = viewport()->size() - QSize(margins.left() + margins.right(), pageSpacing());
        return printed.scaled(room, Qt::KeepAspectRatio);
    }
    case ZoomMode::Custom:
        break;
    }
    return (document()->pagePointSize(page) * m_resolution * zoomFactor()).toSize();
}

QRect BookPageView::pageGeometry(int page) const
{
    if (!document() || document()->status() != QPdfDocument::Status::Ready || page < 0
        || page >= document()->pageCount())
        return {};
    // In single page mode only the current page has a place; any other gives an empty rectangle.
    const bool single = pageMode() == PageMode::SinglePage;
    const int first = single ? pageNavigator()->currentPage() : 0;
    const int end = single ? first + 1 : document()->pageCount();
    if (page < first || page >= end)
        return {};
    const QMargins margins = documentMargins();
    int widest = 0;
    int top = margins.top();
    QSize size;
    // Pages after the wanted one are measured as well, because the widest page decides the
    // document's width. With a top margin of 6, pages 1000 high and a spacing of 3, page 2 starts
    // at 6 + 2 * 1003 = 2012.
    for (int each = first; each < end; ++each) {
        const QSize eachSize = _pageSize(each);
        widest = std::max(widest, eachSize.width());
        if (each < page)
            top += eachSize.height() + pageSpacing();
        else if (each == page)
            size = eachSize;
    }
    const int documentWidth = widest + margins.left() + margins.right();
    // Centred in the wider of document and viewport: a page of 600 in a document of 812 starts at
    // 200 when the viewport is 1000 wide, and at 106 when it is 500.
    const int left = (std::max(documentWidth, viewport()->width()) - size.width()) / 2;
    return QRect(QPoint(left, top), size);
}

// Measured from the width shown, so it holds in the fit modes too, where zoomFactor() does not
// tell the size on screen.
qreal BookPageView::scale() const
{
    if (!document() || document()->pageCount() == 0)
        return zoomFactor();
    const int page = pageNavigator()->currentPage();
    const qreal printed = document()->pagePointSize(page).width() * m_resolution;
    const QRect shown = pageGeometry(page);
    return printed > 0 && !shown.isEmpty() ? shown.width() / printed : zoomFactor();
}

void BookPageView::zoomIn()
{
    _zoomTo(scale() * step);
}

void BookPageView::zoomOut()
{
    _zoomTo(scale() / step);
}

void BookPageView::_zoomTo(qreal target)
{
    // Read before the zoom changes: in the new layout the same scroll position can fall on another
    // page. The target is clamped, so a step from 3.6 gives 4, not 4.5.
    const int page = pageNavigator()->currentPage();
    setZoomFactor(std::clamp(target, smallest, largest));
    setZoomMode(ZoomMode::Custom);
    goToPage(page);
    Q_EMIT scaleChanged();
}

void BookPageView::fitWidth()
{
    const int page = pageNavigator()->currentPage();
    setZoomMode(ZoomMode::FitToWidth);
    goToPage(page);
    Q_EMIT scaleChanged();
}

void BookPageView::goToPage(int page)
{
    const QRect geometry = pageGeometry(page);
    if (geometry.isEmpty())
        return;
    // The view takes the page under 40 % of its height as the current one, which is the
    // page before near the end and between pages when they are small: the navigator is
    // told which page was asked for.
    verticalScrollBar()->setValue(geometry.top());
    if (pageNavigator()->currentPage() != page)
        pageNavigator()->jump(page, QPointF(), zoomFactor());
    viewport()->update();
}

void BookPageView::setHighlight(int page, QList<QRectF> rects)
{
    // Page -1 has an empty geometry, which is how highlightOnScreen finds nothing to show. The
    // test must come before `rects` is moved away.
    m_highlightPage = rects.isEmpty() ? -1 : page;
    m_highlight = std::move(rects);
    viewport()->update();
}

QList<QRectF> BookPageView::highlightOnScreen() const
{
    QList<QRectF> shown;
    const QRect page = pageGeometry(m_highlightPage);
    if (page.isEmpty())
        return shown;
    const QSizeF points = document()->pagePointSize(m_highlightPage);
    // A page of 595 points shown 1190 pixels wide gives 2, so a rectangle at x = 100 lies 200
    // pixels right of the page's edge.
    const qreal across = page.width() / points.width();
    const qreal down = page.height() / points.height();
    const QPointF origin
        = QPointF(page.topLeft()) - QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    for (const QRectF &rect : m_highlight)
        shown.push_back(QRectF(origin.x() + rect.x() * across, origin.y() + rect.y() * down,
            rect.width() * across, rect.height() * down));
    return shown;
}

void BookPageView::revealHighlight()
{
    const QList<QRectF> shown = highlightOnScreen();
    if (shown.isEmpty())
        return;
    QRectF all;
    for (const QRectF &rect : shown)
        all = all.united(rect);
    // Only the height counts; sideways scrolling is left as it is. A passage taller than the
    // viewport fails this test and is placed by its top.
    if (all.top() >= 0 && all.bottom() <= viewport()->height())
        return;
    // A little of the page above the passage stays in sight, so the reader sees where it starts.
    verticalScrollBar()->setValue(verticalScrollBar()->value() + int(all.top()) - viewport()->height() / 5);
}

void BookPageView::resizeEvent(QResizeEvent *event)
{
    QPdfView::resizeEvent(event);
    Q_EMIT scaleChanged();
}

void BookPageView::paintEvent(QPaintEvent *event)
{
    QPdfView::paintEvent(event);
    const QList<QRectF> shown = highlightOnScreen();
    if (shown.isEmpty())
        return;
    // In a scroll area the paint event belongs to the viewport, so the painter must open on it.
    // Drawing after the base class puts the marker over the page.
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(highlightEdge), 1));
    painter.setBrush(QColor::fromRgba(highlightFill));
    // The extra edge is in screen pixels, so it stays equally thin at every zoom.
    for (const QRectF &rect : shown)
        painter.drawRoundedRect(rect.adjusted(-2, -1, 2, 1), 2, 2);
}
