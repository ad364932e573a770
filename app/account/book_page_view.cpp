/*
 * Lays a book's pages out as rectangles in document coordinates, and scrolls, draws and marks them
 * from that one list. _layOut rebuilds the list and drops the drawn images, so it must run after
 * each change of document, zoom or view size; its callers then put the scroll position right.
 * Painting subtracts the scroll bar values from the rectangles and fetches images for the pages in
 * sight. The highlight and the search hit stay in page points and are converted at each use, so
 * zooming does not invalidate them.
 */
#include "app/account/book_page_view.h"

#include "app/account/book_document.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>

namespace {

constexpr QRgb highlightFill = 0x66F2C94C; // a marker's yellow, the print shows through
constexpr QRgb highlightEdge = 0xCCC9A227;
// The search hit the reader is on: orange, so it is told apart from a cited passage.
constexpr QRgb foundFill = 0x80F08A24;
constexpr QRgb foundEdge = 0xFFC25E0A;
constexpr qreal currentPageLine = 0.4; // of the view's height: the page there is the current one
// With pages 4 and 5 in sight, the images of pages 3 to 6 may stay.
constexpr int pagesKeptAround = 1; // drawn pages kept beyond those in sight

} // namespace

// A point is 1/72 inch, so at 96 logical dots per inch one point takes 96 / 72 = 1.33 logical
// pixels.
BookPageView::BookPageView(QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_resolution(QGuiApplication::primaryScreen()->logicalDotsPerInch() / 72.0)
{
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setSingleStep(20);
}

void BookPageView::setDocument(const BookDocument *document)
{
    m_document = document;
    m_fitWidth = true;
    m_zoom = 1.0;
    m_currentPage = 0;
    m_highlight.clear();
    m_highlightPage = -1;
    m_found = QRectF();
    m_foundPage = -1;
    _layOut();
    // Without a document the page list is empty and this does nothing.
    goToPage(0);
    Q_EMIT scaleChanged();
}

// Needs a document; _layOut checks for one first. When fitting the width, each page gets its own
// factor: a view 848 wide leaves 848 - 48 = 800 for every page, whatever its printed width. The
// lower bound of 1 keeps the width positive in a view narrower than its margins.
QSize BookPageView::_pageSize(int page) const
{
    const QSizeF printed = m_document->pagePointSize(page) * m_resolution;
    if (printed.isEmpty())
        return {};
    if (m_fitWidth) {
        const qreal room = std::max(1, viewport()->width() - 2 * margin);
        return (printed * (room / printed.width())).toSize();
    }
    return (printed * m_zoom).toSize();
}

void BookPageView::_layOut()
{
    m_pages.clear();
    // _drawn compares only page number and size, so an image left from another book could pass for
    // the new one.
    m_drawn.clear();
    if (!m_document) {
        verticalScrollBar()->setRange(0, 0);
        horizontalScrollBar()->setRange(0, 0);
        viewport()->update();
        return;
    }
    // All sizes are collected before any page is placed, because centring needs the widest one.
    std::vector<QSize> sizes;
    int widest = 0;
    for (int page = 0; page < m_document->pageCount(); ++page) {
        sizes.push_back(_pageSize(page));
        widest = std::max(widest, sizes.back().width());
    }
    const int documentWidth = widest + 2 * margin;
    const int across = std::max(documentWidth, viewport()->width());
    int top = margin;
    for (const QSize &size : sizes) {
        m_pages.emplace_back(QPoint((across - size.width()) / 2, top), size);
        top += size.height() + spacing;
    }
    // Takes back the gap after the last page and adds the lower margin. Two pages 1100 high start
    // at 24 and 1140, leaving top at 2256, so the document is 2256 - 16 + 24 = 2264 high.
    const int documentHeight = top - spacing + margin;
    verticalScrollBar()->setRange(0, std::max(0, documentHeight - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    horizontalScrollBar()->setRange(0, std::max(0, documentWidth - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    viewport()->update();
}

QRect BookPageView::pageGeometry(int page) const
{
    if (page < 0 || page >= int(m_pages.size()))
        return {};
    return m_pages[std::size_t(page)];
}

// Measured on the current page as laid out, since pages of different widths have different scales
// when fitting the width. A page of 600 points shown 800 wide at 96 dots per inch gives 800 / (600
// * 1.33) = 1.
qreal BookPageView::scale() const
{
    const QRect shown = pageGeometry(m_currentPage);
    if (shown.isEmpty())
        return m_fitWidth ? 1.0 : m_zoom;
    return shown.width() / (m_document->pagePointSize(m_currentPage).width() * m_resolution);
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
    // Remembered before _layOut, because a shorter scroll range can move the scroll bar and,
    // through _followScrolling, change the current page.
    const int page = m_currentPage;
    m_zoom = std::clamp(target, smallest, largest);
    m_fitWidth = false;
    _layOut();
    goToPage(page);
    Q_EMIT scaleChanged();
}

void BookPageView::fitWidth()
{
    const int page = m_currentPage;
    m_fitWidth = true;
    _layOut();
    goToPage(page);
    Q_EMIT scaleChanged();
}

void BookPageView::goToPage(int page)
{
    const QRect geometry = pageGeometry(page);
    if (geometry.isEmpty())
        return;
    // Near the end of the book the scroll bar may stop short of the page's top. The flag keeps
    // _followScrolling from then naming an earlier page than the one asked for.
    m_jumping = true;
    verticalScrollBar()->setValue(geometry.top());
    m_jumping = false;
    _setCurrentPage(page);
    viewport()->update();
}

void BookPageView::_setCurrentPage(int page)
{
    if (page == m_currentPage)
        return;
    m_currentPage = page;
    Q_EMIT currentPageChanged(page);
}

void BookPageView::_followScrolling()
{
    if (m_pages.empty())
        return;
    const int line = verticalScrollBar()->value() + int(viewport()->height() * currentPageLine);
    // Finds the first page that starts below the line; the one before it is current, so a gap
    // counts with the page above it. With page tops at 24 and 1140 and a view 800 high scrolled to
    // 900, the line is at 900 + 320 = 1220 and page 1 is current. If no page starts below, the
    // last one is.
    const auto below = std::find_if(
        m_pages.begin(), m_pages.end(), [line](const QRect &page) { return page.top() > line; });
    _setCurrentPage(std::max(0, int(below - m_pages.begin()) - 1));
}

void BookPageView::scrollContentsBy(int, int)
{
    viewport()->update();
    if (!m_jumping)
        _followScrolling();
}

QPoint BookPageView::_scrolled() const
{
    return { horizontalScrollBar()->value(), verticalScrollBar()->value() };
}

void BookPageView::setHighlight(int page, QList<QRectF> rects)
{
    // Page -1 has no geometry, so _onScreen then returns nothing.
    m_highlightPage = rects.isEmpty() ? -1 : page;
    m_highlight = std::move(rects);
    viewport()->update();
}

void BookPageView::setFound(int page, const QRectF &place)
{
    m_foundPage = place.isEmpty() ? -1 : page;
    m_found = place;
    viewport()->update();
}

QList<QRectF> BookPageView::highlightOnScreen() const
{
    return _onScreen(m_highlightPage, m_highlight);
}

QList<QRectF> BookPageView::foundOnScreen() const
{
    return m_foundPage < 0 ? QList<QRectF>() : _onScreen(m_foundPage, { m_found });
}

QList<QRectF> BookPageView::_onScreen(int pageIndex, const QList<QRectF> &places) const
{
    QList<QRectF> shown;
    const QRect page = pageGeometry(pageIndex);
    if (page.isEmpty())
        return shown;
    const QSizeF points = m_document->pagePointSize(pageIndex);
    // Pixels per point, taken separately for each direction because page sizes are rounded to
    // whole pixels. A page of 600 points shown 900 wide gives 1.5, so a place at x = 100 lies 150
    // from the page's left edge.
    const qreal across = page.width() / points.width();
    const qreal down = page.height() / points.height();
    const QPointF origin = QPointF(page.topLeft() - _scrolled());
    for (const QRectF &rect : places)
        shown.push_back(QRectF(origin.x() + rect.x() * across, origin.y() + rect.y() * down,
            rect.width() * across, rect.height() * down));
    return shown;
}

void BookPageView::revealHighlight()
{
    _reveal(highlightOnScreen());
}

void BookPageView::revealFound()
{
    _reveal(foundOnScreen());
}

void BookPageView::_reveal(const QList<QRectF> &shown)
{
    if (shown.isEmpty())
        return;
    QRectF all;
    for (const QRectF &rect : shown)
        all = all.united(rect);
    // Only the height is checked, and only the vertical bar moves. A passage at 1500 in a view 800
    // high scrolls by 1500 - 160, which puts it 160 below the top if the range allows.
    if (all.top() >= 0 && all.bottom() <= viewport()->height())
        return;
    // A little of the page above the passage stays in sight, so the reader sees where it starts.
    verticalScrollBar()->setValue(verticalScrollBar()->value() + int(all.top()) - viewport()->height() / 5);
}

void BookPageView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The reader stays at the same place of the same page while the pages change size.
    const int page = m_currentPage;
    // Must be read before _layOut replaces the rectangles. Scrolled to 1690 on a page at 1140 that
    // is 1100 high, the reader is 0.5 into it; if the page is then at 1500 and 1400 high, the bar
    // goes to 2200.
    const QRect before = pageGeometry(page);
    const qreal into
        = before.isEmpty() ? 0 : qreal(verticalScrollBar()->value() - before.top()) / before.height();
    _layOut();
    const QRect after = pageGeometry(page);
    if (!after.isEmpty()) {
        m_jumping = true;
        verticalScrollBar()->setValue(after.top() + int(into * after.height()));
        m_jumping = false;
    }
    Q_EMIT scaleChanged();
}

// The size is in logical pixels, the image in device pixels: at a ratio of 2, a page of 600 points
// shown 800 wide is rendered at 800 * 2 / 600 = 2.67 pixels per point. The reference points into
// m_drawn and holds until that entry is erased, which paintEvent does only after its drawing loop.
const QImage &BookPageView::_drawn(int page, QSize size)
{
    const qreal ratio = devicePixelRatioF();
    QImage &drawn = m_drawn[page];
    if (drawn.isNull() || drawn.deviceIndependentSize().toSize() != size) {
        const qreal perPoint = size.width() * ratio / m_document->pagePointSize(page).width();
        drawn = m_document->render(page, perPoint);
        drawn.setDevicePixelRatio(ratio);
    }
    return drawn;
}

void BookPageView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), palette().color(QPalette::Dark));
    if (!m_document)
        return;
    // The view's rectangle moved into document coordinates, to be compared with m_pages directly.
    const QRect inSight = viewport()->rect().translated(_scrolled());
    int first = -1;
    int last = -1;
    for (int page = 0; page < int(m_pages.size()); ++page) {
        const QRect place = m_pages[std::size_t(page)];
        if (!place.intersects(inSight))
            continue;
        first = first < 0 ? page : first;
        last = page;
        const QRect onScreen = place.translated(-_scrolled());
        // White paper goes down first, so a page whose image is null still shows as a blank sheet.
        painter.fillRect(onScreen, Qt::white);
        const QImage &drawn = _drawn(page, place.size());
        if (!drawn.isNull())
            painter.drawImage(onScreen.topLeft(), drawn);
    }
    // Pages far out of sight give their memory back; they are drawn again when they return.
    std::erase_if(m_drawn, [first, last](const auto &entry) {
        // With no page in sight, first is -1 and all images go.
        return first < 0 || entry.first < first - pagesKeptAround || entry.first > last + pagesKeptAround;
    });

    painter.setRenderHint(QPainter::Antialiasing);
    const auto mark = [&painter](const QList<QRectF> &shown, QRgb edge, QRgb fill, qreal width) {
        painter.setPen(QPen(QColor::fromRgba(edge), width));
        painter.setBrush(QColor::fromRgba(fill));
        for (const QRectF &rect : shown)
            painter.drawRoundedRect(rect.adjusted(-2, -1, 2, 1), 2, 2);
    };
    mark(highlightOnScreen(), highlightEdge, highlightFill, 1);
    // Over the passage, where the two meet.
    mark(foundOnScreen(), foundEdge, foundFill, 2);
}
