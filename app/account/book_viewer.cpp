/*
 * Loads a textbook from the cache or the network, then shows it with its controls, search and
 * cited passage. Loading, failure and the open book are three widgets of one stack, and each
 * outcome switches the stack before it announces the new status. The opening jump waits until the
 * viewer is on screen, and m_jumpPending carries it over to showEvent(). The viewer owns the
 * document that the view and the search read, so on destruction both must let go of it first. Page
 * numbers count from 1 in the request and the controls, and from 0 in the document and the view.
 */
#include "app/account/book_viewer.h"

#include "app/account/book_controls.h"
#include "app/account/book_document.h"
#include "app/account/book_page_view.h"
#include "app/account/book_passage.h"
#include "app/account/book_search.h"
#include "app/account/book_search_view.h"
#include "app/core/failures.h"
#include "app/ui/theme.h"
#include "app/ui/title_bar.h"
#include "app/ui/view_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString unopenable = QStringLiteral("教材暂时无法打开，请稍后再试。");

QLabel *statusLabel(const QString &text, const char *key, QRgb colour)
{
    QLabel *label = makeLabel(text, 12, false, QColor(colour));
    label->setObjectName(QString::fromLatin1(key));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

// Builds and connects everything before it loads, since a cached book opens while the constructor
// is still running.
BookViewer::BookViewer(BookRequest request, int page, std::shared_ptr<BookCache> cache, QWidget *parent)
    : QWidget(parent)
    , m_page(page)
    , m_network(std::make_unique<QNetworkAccessManager>())
    , m_stack(new QStackedWidget)
    , m_loading(statusLabel(QStringLiteral("正在打开教材…"), "book-loading", theme::mutedText))
    , m_failure(statusLabel(QString(), "book-error", theme::error))
    , m_shown(new QWidget)
    , m_controls(new BookControls)
    , m_view(new BookPageView)
    , m_search(new BookSearch(std::chrono::milliseconds(8), this))
    , m_searchBar(new BookSearchBar(*m_search))
    , m_hits(new BookHitList(*m_search))
{
    setObjectName(QStringLiteral("book-viewer"));
    // Read here because the request is moved away at the end.
    const QString title = bookTitle(request.bookId);
    setWindowTitle(title);
    m_view->setObjectName(QStringLiteral("book-view"));
    // The view fills around its pages with the palette's dark colour; a calm grey instead.
    QPalette around = m_view->palette();
    around.setColor(QPalette::Dark, QColor(theme::surfaceDim));
    m_view->setPalette(around);
    m_view->setFrameShape(QFrame::NoFrame);
    auto *shown = new QVBoxLayout(m_shown);
    shown->setContentsMargins(0, 0, 0, 0);
    shown->setSpacing(0);
    shown->addWidget(m_controls);
    shown->addWidget(m_searchBar);
    auto *pages = new QHBoxLayout;
    pages->setContentsMargins(0, 0, 0, 0);
    pages->setSpacing(0);
    pages->addWidget(m_view, 1);
    pages->addWidget(m_hits);
    shown->addLayout(pages, 1);
    // The first widget added to a stack is its current one, so the viewer starts on the loading
    // text.
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_failure);
    m_stack->addWidget(m_shown);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new TitleBar(QStringLiteral("book"), title, TitleBar::Back::shown);
    connect(bar, &TitleBar::backRequested, this, &BookViewer::backRequested);
    layout->addWidget(bar);
    layout->addWidget(m_stack, 1);

    connect(m_view, &BookPageView::currentPageChanged, this, &BookViewer::_followPage);
    connect(m_view, &BookPageView::scaleChanged, this, &BookViewer::_followScale);
    connect(m_controls, &BookControls::previousRequested, this,
        [this] { m_view->goToPage(m_view->currentPage() - 1); });
    connect(m_controls, &BookControls::nextRequested, this,
        [this] { m_view->goToPage(m_view->currentPage() + 1); });
    connect(m_controls, &BookControls::pageRequested, this, [this](int page) { m_view->goToPage(page - 1); });
    connect(m_controls, &BookControls::zoomInRequested, m_view, &BookPageView::zoomIn);
    connect(m_controls, &BookControls::zoomOutRequested, m_view, &BookPageView::zoomOut);
    connect(m_controls, &BookControls::fitWidthRequested, m_view, &BookPageView::fitWidth);
    connect(m_searchBar, &BookSearchBar::searchRequested, this, [this](const QString &text) {
        // Until the book has opened there is nothing to search, and the request is dropped.
        if (m_document)
            m_search->start(*m_document, text);
    });
    connect(m_search, &BookSearch::currentChanged, this, &BookViewer::_showFound);
    auto *find = new QShortcut(QKeySequence::Find, this);
    // Ctrl+F answers only while the focus is in this viewer or one of its children.
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        m_searchBar->field()->setFocus(Qt::ShortcutFocusReason);
        m_searchBar->field()->selectAll();
    });
    _load(std::move(request), std::move(cache));
}

BookViewer::~BookViewer()
{
    // The view, a child, outlives the document it shows and this object's own part.
    disconnect(m_view, nullptr, this, nullptr);
    // A search still running stops before the document it reads goes.
    m_search->clear();
    // Cut only after clear(), whose currentChanged still takes the found mark off the view while
    // the document is there.
    disconnect(m_search, nullptr, this, nullptr);
    // m_document goes with the members, before QWidget deletes its children, so the view must
    // forget it now.
    m_view->setDocument(nullptr);
    // A fetch still on its way resumes later from the event loop and finds the page gone.
    QNetworkAccessManager *network = m_network.release();
    for (QNetworkReply *reply : network->findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly))
        reply->abort();
    network->deleteLater();
}

QString BookViewer::failureText() const
{
    return m_failure->text();
}

// Request and cache are taken by value, as the coroutine may outlive both the caller and the
// viewer.
QCoro::Task<> BookViewer::_load(BookRequest request, std::shared_ptr<BookCache> cache)
{
    // Needed again after the fetch, by which time the request has been moved away.
    const QString identity = request.identity();
    if (const std::optional<QByteArray> cached = cache->find(identity)) {
        _open(*cached);
        co_return;
    }
    // The viewer may be destroyed during the fetch. After the await no member is touched until
    // this has been checked.
    const QPointer<BookViewer> guard(this);
    QByteArray document;
    QString failure;
    try {
        auto fetching = fetchBook(*m_network, std::move(request));
        document = co_await fetching;
    } catch (const Failure &caught) {
        failure = caught.text();
    } catch (const std::exception &caught) {
        failure = QString::fromUtf8(caught.what());
    }
    // Kept before the check of the guard: a book that arrived after its page closed still serves
    // the next viewer.
    if (failure.isEmpty())
        cache->keep(identity, document);
    if (!guard)
        co_return;
    if (failure.isEmpty())
        _open(document);
    else
        _fail(failure);
}

void BookViewer::_open(const QByteArray &document)
{
    m_document = BookDocument::open(document);
    // Bytes that do not open as a document, or a document without pages, end in the failure text
    // instead of an empty view.
    if (!m_document || m_document->pageCount() == 0) {
        _fail(unopenable);
        return;
    }
    m_view->setDocument(m_document.get());
    _showPage();
}

void BookViewer::setPassage(const QString &passage)
{
    m_passage = passage;
    // Before the book is shown the passage is only stored, and _showPage() highlights it later.
    if (m_status == Status::Shown)
        _highlight();
}

// The order matters. The highlight is set before the jump, which reveals it, and the status comes
// last, so that _highlight() does not scroll on its own here and listeners find the page ready.
void BookViewer::_showPage()
{
    m_stack->setCurrentWidget(m_shown);
    _followPage();
    _followScale();
    _highlight();
    m_jumpPending = true;
    if (isVisible())
        _jump();
    _setStatus(Status::Shown);
}

// Only on screen: a hidden view has not laid its pages out for its real width yet.
void BookViewer::_jump()
{
    m_jumpPending = false;
    const int last = std::max(0, m_document->pageCount() - 1);
    // Page 12 becomes index 11. In a book of 300 pages, 0 opens the first page and 500 the last.
    m_view->goToPage(std::clamp(m_page - 1, 0, last));
    m_view->revealHighlight();
}

// Searched on the opening page only: that is the page the lesson cites.
void BookViewer::_highlight()
{
    if (!m_document)
        return;
    // Clamped as in _jump(), so the highlight is on the page the book opens at.
    const int page = std::clamp(m_page - 1, 0, std::max(0, m_document->pageCount() - 1));
    m_view->setHighlight(
        page, m_passage.trimmed().isEmpty() ? QList<QRectF>() : passageRects(*m_document, page, m_passage));
    // A passage set while the book is on screen is scrolled to at once. While the jump is pending,
    // _jump() does it instead.
    if (m_status == Status::Shown && isVisible() && !m_jumpPending)
        m_view->revealHighlight();
}

void BookViewer::_showFound()
{
    const int current = m_search->current();
    // Without a current hit, as after a cleared search, the mark is removed and the view stays
    // where it is.
    if (current < 0) {
        m_view->setFound(-1, QRectF());
        return;
    }
    const BookHit &hit = m_search->hits()[std::size_t(current)];
    m_view->setFound(hit.page, hit.place);
    m_view->revealFound();
}

void BookViewer::_followPage()
{
    m_controls->setPage(m_view->currentPage() + 1, m_document ? m_document->pageCount() : 0);
}

void BookViewer::_followScale()
{
    const qreal scale = m_view->scale();
    // The margin absorbs rounding: a scale a hair below the largest counts as the largest, and the
    // button is disabled.
    const bool canZoomIn = scale < BookPageView::largest - 0.001;
    const bool canZoomOut = scale > BookPageView::smallest + 0.001;
    m_controls->setZoom(scale, canZoomIn, canZoomOut);
}

void BookViewer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // _jump() resets the flag, so showing the viewer again later keeps the reader's place.
    if (m_jumpPending)
        _jump();
}

void BookViewer::_fail(const QString &text)
{
    m_failure->setText(text);
    m_stack->setCurrentWidget(m_failure);
    _setStatus(Status::Failed);
}

void BookViewer::_setStatus(Status status)
{
    // Stored before the signal, so that a listener calling status() reads the new value.
    m_status = status;
    emit statusChanged();
}
