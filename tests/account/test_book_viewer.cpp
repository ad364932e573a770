/*
 * Drives the book viewer, its page view and its search with small PDFs drawn in memory and served
 * by an HTTP server that answers from a script. A test that needs a viewer scripts the answer
 * first, then builds the viewer through Shown, waits for settled() and reads the child widgets by
 * object name. The server is new for each test, and the viewers are gone before it is. Pages asked
 * of the viewer and shown to the learner count from 1; the view's pages and the search hits count
 * from 0.
 */
#include "app/account/book_controls.h"
#include "app/account/book_document.h"
#include "app/account/book_page_view.h"
#include "app/account/book_search.h"
#include "app/account/book_source.h"
#include "app/account/book_viewer.h"
#include "app/core/json.h"
#include "tests/support/scripted_http_server.h"

#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <map>
#include <memory>

// Lets a ScriptedAnswer travel through a QVariant, which the test data table needs for its
// `answer` column. The macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(ScriptedAnswer)

namespace {

// A small PDF document of `pages` numbered pages.
QByteArray pdf(int pages)
{
    // The inner block is there for its end: the painter is destroyed first and then the writer,
    // which finishes the PDF. Only after that does the buffer hold a whole document to return.
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&bytes);
        // At 72 dots an inch one unit is one point, so the drawing positions can be read as
        // points.
        writer.setResolution(72);
        QPainter painter(&writer);
        for (int page = 1; page <= pages; ++page) {
            // The writer starts out on its first page, so a new one is begun only from the second
            // on; otherwise the document would open with a blank page and have one too many.
            if (page > 1)
                writer.newPage();
            painter.drawText(QPointF(72, 72), QStringLiteral("第 %1 页").arg(page));
        }
    }
    return bytes.data();
}

// A PDF whose pages carry the given lines of text, one under another, one page a string list.
QByteArray pdfOfLines(const std::vector<QStringList> &pages)
{
    // As in pdf(), the painter and the writer have to be gone before the bytes are read.
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&bytes);
        writer.setResolution(72);
        QPainter painter(&writer);
        QFont font = painter.font();
        font.setPointSize(14);
        painter.setFont(font);
        for (std::size_t page = 0; page < pages.size(); ++page) {
            if (page > 0)
                writer.newPage();
            qreal y = 72;
            for (const QString &line : pages[page]) {
                painter.drawText(QPointF(72, y), line);
                y += 40;
            }
        }
    }
    return bytes.data();
}

// Six pages; 推法 on the second once and on the fifth twice.
std::vector<QStringList> searchedBook()
{
    std::vector<QStringList> pages;
    for (int page = 1; page <= 6; ++page)
        pages.push_back({ QStringLiteral("第 %1 页").arg(page) });
    // The vector counts from 0, so index 1 is page 2 and index 4 is page 5. A search for 推法
    // therefore gives three hits in the order 2, 5, 5; the 滚法 line gives none.
    pages[1] << QStringLiteral("一指禅推法的要领在于沉肩垂肘");
    pages[4] << QStringLiteral("滚法") << QStringLiteral("推法与拿法相配合");
    pages[4] << QStringLiteral("再以推法收势");
    return pages;
}

BookRequest request(const ScriptedHttpServer &server, const QString &book, const QString &token)
{
    return BookRequest { server.baseUrl(), book, token };
}

// Takes ownership of the viewer it is given and shows it at a fixed size, since visibility checks,
// grabs and fit-to-width all depend on a shown window of known width. The viewer closes when this
// goes out of scope.
struct Shown {
    explicit Shown(BookViewer *made)
        : viewer(made)
    {
        viewer->resize(800, 600);
        viewer->show();
    }
    // Waits up to ten seconds with the event loop running. True means only that loading is over,
    // which a failure brings about as well, so the callers go on to check the status.
    [[nodiscard]] bool settled() const
    {
        return QTest::qWaitFor([&] { return viewer->status() != BookViewer::Status::Loading; }, 10000);
    }
    std::unique_ptr<BookViewer> viewer;
};

} // namespace

class TestBookViewer final : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test and each data row, so the request counts start from zero
    // every time.
    void init() { m_server = std::make_unique<ScriptedHttpServer>(); }
    void cleanup() { m_server.reset(); }

    void title_data();
    void title();
    void opensAtThePage_data();
    void opensAtThePage();
    void failureIsShownInPlace_data();
    void failureIsShownInPlace();
    void saysItIsLoading();
    void cachedPerSignIn();
    void closingWhileFetchingIsSafe();
    void escapeGoesBack();
    void pagesAndZoom_data();
    void pagesAndZoom();
    void zoomStaysWithinItsLimits();
    void pagesAreWhereTheViewDrawsThem_data();
    void pagesAreWhereTheViewDrawsThem();
    void hitExcerpts_data();
    void hitExcerpts();
    void searchListsHitsByPageAndMovesThroughThem();
    void searchYieldsToTheWindow();

private:
    std::unique_ptr<ScriptedHttpServer> m_server;
};

void TestBookViewer::title_data()
{
    // Only the exact string "35" gets the first title. An empty id, or "35" with a space after it,
    // is not trimmed or refused but gets the same title as "36".
    QTest::addColumn<QString>("book");
    QTest::addColumn<QString>("title");
    QTest::newRow("35") << QStringLiteral("35") << QStringLiteral("推拿学 · 教材原页");
    QTest::newRow("36") << QStringLiteral("36") << QStringLiteral("推拿手法学 · 教材原页");
    QTest::newRow("empty") << QString() << QStringLiteral("推拿手法学 · 教材原页");
    QTest::newRow("35 with a space") << QStringLiteral("35 ") << QStringLiteral("推拿手法学 · 教材原页");
}

void TestBookViewer::title()
{
    QFETCH(QString, book);
    QFETCH(QString, title);
    QCOMPARE(bookTitle(book), title);
}

void TestBookViewer::opensAtThePage_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("shown"); // from 0
    QTest::newRow("first") << 1 << 0;
    QTest::newRow("third") << 3 << 2;
    // A page past the end is brought back to the last one: page 40 of a four-page book shows index
    // 3.
    QTest::newRow("beyond the end") << 40 << 3;
}

void TestBookViewer::opensAtThePage()
{
    QFETCH(int, page);
    QFETCH(int, shown);
    m_server->enqueue(ScriptedAnswer::body(200, pdf(4), "application/pdf"));
    Shown f(new BookViewer(request(*m_server, QStringLiteral("36"), QStringLiteral("tok")), page,
        std::make_shared<BookCache>()));
    QVERIFY(f.settled());
    QCOMPARE(f.viewer->status(), BookViewer::Status::Shown);
    QCOMPARE(f.viewer->document()->pageCount(), 4);
    QCOMPARE(f.viewer->view()->currentPage(), shown);
    QVERIFY(f.viewer->view()->isVisible());

    // The book's id goes into the path and the token into the header. With value_or a missing
    // header turns into an empty value, so the comparison fails cleanly.
    const RecordedRequest &sent = m_server->requests().front();
    QCOMPARE(sent.method, QByteArray("GET"));
    QCOMPARE(sent.target, QByteArray("/api/books/36"));
    QCOMPARE(sent.header("Authorization").value_or(QByteArray()), QByteArray("Bearer tok"));
}

void TestBookViewer::failureIsShownInPlace_data()
{
    QTest::addColumn<ScriptedAnswer>("answer");
    QTest::addColumn<QString>("text");
    // The sentence shown whenever the answer brings no message of its own. Only the 401 row
    // carries an `error` text, and that one is shown word for word.
    const QString plain = QStringLiteral("教材暂时无法打开，请稍后再试。");
    QTest::newRow("session expired") << ScriptedAnswer::body(401, R"({"error":"登录已失效，请重新登录"})")
                                     << QStringLiteral("登录已失效，请重新登录");
    QTest::newRow("error without text") << ScriptedAnswer::body(403, "{}") << plain;
    QTest::newRow("proxy page") << ScriptedAnswer::body(502, "<html>bad gateway</html>", "text/html")
                                << plain;
    // Status 200, the right content type and a PDF-like beginning are not enough; the document has
    // to open too.
    QTest::newRow("not a PDF") << ScriptedAnswer::body(200, "%PDF-nonsense", "application/pdf") << plain;
    // Announces 5000 bytes, sends at most 200 of them and drops the connection, so the transfer
    // ends short although its status was 200.
    ScriptedAnswer cut = ScriptedAnswer::body(200, pdf(2).left(200), "application/pdf");
    cut.contentLength = 5000;
    cut.ending = ScriptedAnswer::Ending::Drop;
    QTest::newRow("cut off") << cut << plain;
}

void TestBookViewer::failureIsShownInPlace()
{
    QFETCH(ScriptedAnswer, answer);
    QFETCH(QString, text);
    m_server->enqueue(answer);
    Shown f(new BookViewer(
        request(*m_server, QStringLiteral("35"), QStringLiteral("tok")), 1, std::make_shared<BookCache>()));
    QVERIFY(f.settled());
    QCOMPARE(f.viewer->status(), BookViewer::Status::Failed);
    auto *shown = f.viewer->findChild<QLabel *>(QStringLiteral("book-error"));
    QCOMPARE(shown->text(), text);
    QVERIFY(shown->isVisible());
    // The error takes the place of the pages, so the view has to be hidden and not just empty.
    QVERIFY(!f.viewer->view()->isVisible());
}

void TestBookViewer::saysItIsLoading()
{
    m_server->enqueue(ScriptedAnswer::silence());
    Shown f(new BookViewer(
        request(*m_server, QStringLiteral("35"), QStringLiteral("tok")), 1, std::make_shared<BookCache>()));
    // Waiting for the request to reach the server puts the checks below in the middle of the
    // fetch, not before it has begun.
    QTRY_COMPARE(int(m_server->requests().size()), 1);
    auto *loading = f.viewer->findChild<QLabel *>(QStringLiteral("book-loading"));
    QCOMPARE(loading->text(), QStringLiteral("正在打开教材…"));
    QVERIFY(loading->isVisible());
    QCOMPARE(f.viewer->status(), BookViewer::Status::Loading);
}

void TestBookViewer::cachedPerSignIn()
{
    const QByteArray document = pdf(2);
    // A handler answers however many requests come, so a needless fetch shows up in the request
    // count and not as an answer that fails to arrive.
    m_server->setHandler(
        [&](const RecordedRequest &) { return ScriptedAnswer::body(200, document, "application/pdf"); });
    auto cache = std::make_shared<BookCache>();
    // Built, then shown, as the gateway pushes it; the cached document opens before it is on screen.
    const auto open = [&](const QString &book, const QString &token) {
        Shown f(new BookViewer(request(*m_server, book, token), 2, cache));
        return f.settled() && f.viewer->status() == BookViewer::Status::Shown
            && f.viewer->view()->currentPage() == 1;
    };
    QVERIFY(open(QStringLiteral("35"), QStringLiteral("first")));
    QVERIFY(open(QStringLiteral("35"), QStringLiteral("first")));
    // The second opening added no request. The two below add one each, for a new token and for
    // another book, which makes three.
    QCOMPARE(int(m_server->requests().size()), 1);
    // A new sign-in, or the other book, is fetched again.
    QVERIFY(open(QStringLiteral("35"), QStringLiteral("second")));
    QVERIFY(open(QStringLiteral("36"), QStringLiteral("second")));
    QCOMPARE(int(m_server->requests().size()), 3);
    QCOMPARE(m_server->requests().back().header("Authorization").value_or(QByteArray()),
        QByteArray("Bearer second"));
}

void TestBookViewer::closingWhileFetchingIsSafe()
{
    m_server->enqueue(ScriptedAnswer::silence());
    auto cache = std::make_shared<BookCache>();
    {
        // The scope ends while the request still waits for its answer, which destroys the viewer
        // in mid-fetch.
        Shown f(new BookViewer(request(*m_server, QStringLiteral("35"), QStringLiteral("tok")), 1, cache));
        QTRY_COMPARE(int(m_server->requests().size()), 1);
    }
    // The connection closes with the viewer, so an abandoned fetch does not go on in the
    // background. This takes a few turns of the event loop, hence the retry.
    QTRY_COMPARE(m_server->openConnections(), 0);
    QVERIFY(!cache->find(QStringLiteral("book-35tok")));
}

// The viewer is a page pushed over the study page: Esc leaves it as the back arrow does,
// wherever the focus is on it.
void TestBookViewer::escapeGoesBack()
{
    m_server->enqueue(ScriptedAnswer::body(200, pdf(2), "application/pdf"));
    Shown f(new BookViewer(
        request(*m_server, QStringLiteral("35"), QStringLiteral("tok")), 1, std::make_shared<BookCache>()));
    QVERIFY(f.settled());
    // Keyboard focus needs an active window, so the activation is waited for before any setFocus
    // below.
    f.viewer->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.viewer.get()));
    QSignalSpy back(f.viewer.get(), &BookViewer::backRequested);
    auto *arrow = f.viewer->findChild<QToolButton *>(QStringLiteral("book-back"));
    auto *field = f.viewer->findChild<QSpinBox *>(QStringLiteral("book-go-to"));
    // The casts give the list one element type. A page view, a button and a spin box could each
    // handle Esc in their own way, so all three are tried.
    for (QWidget *focus : { static_cast<QWidget *>(f.viewer->view()), static_cast<QWidget *>(arrow),
             static_cast<QWidget *>(field) }) {
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_Escape);
    }
    // Exactly one signal for each press: a key handled both by the child and by the viewer would
    // count twice.
    QCOMPARE(back.size(), 3);
    QTest::mouseClick(arrow, Qt::LeftButton);
    QCOMPARE(back.size(), 4);
}

namespace {

// An unknown name gives null, and the callers use the result unchecked, so `key` has to be the
// object name of a button in the viewer.
QPushButton *button(BookViewer &viewer, const char *key)
{
    return viewer.findChild<QPushButton *>(QString::fromLatin1(key));
}

QString shownPage(BookViewer &viewer)
{
    return viewer.findChild<QLabel *>(QStringLiteral("book-page"))->text();
}

} // namespace

// Each step as the learner takes it, then where the book is: the page from 1 and what the
// controls say. Going to the last pages, which cannot scroll to the top, still names them.
void TestBookViewer::pagesAndZoom_data()
{
    // A step is either the object name of a button to click or "go N", which types N into the page
    // field. The last row runs from page 2: zooming in stays there, next moves to 3 and fit-width
    // stays on 3.
    QTest::addColumn<int>("opened");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("page");
    QTest::newRow("next") << 1 << QStringList { "book-next" } << 2;
    QTest::newRow("next twice from the middle") << 2 << QStringList { "book-next", "book-next" } << 4;
    QTest::newRow("previous") << 3 << QStringList { "book-previous" } << 2;
    QTest::newRow("go to the last") << 1 << QStringList { "go 5" } << 5;
    QTest::newRow("go to the middle") << 1 << QStringList { "go 3" } << 3;
    QTest::newRow("go back to the first") << 4 << QStringList { "go 1" } << 1;
    QTest::newRow("zoom in keeps the page") << 3 << QStringList { "book-zoom-in", "book-zoom-in" } << 3;
    QTest::newRow("zoom out keeps the page") << 2 << QStringList { "book-zoom-out" } << 2;
    QTest::newRow("zoomed in, then next")
        << 2 << QStringList { "book-zoom-in", "book-next", "book-fit-width" } << 3;
}

void TestBookViewer::pagesAndZoom()
{
    QFETCH(int, opened);
    QFETCH(QStringList, steps);
    QFETCH(int, page);
    m_server->enqueue(ScriptedAnswer::body(200, pdf(5), "application/pdf"));
    Shown f(new BookViewer(request(*m_server, QStringLiteral("36"), QStringLiteral("tok")), opened,
        std::make_shared<BookCache>()));
    QVERIFY(f.settled());
    BookViewer &viewer = *f.viewer;
    // The label and the field have to agree with the opening page before any step, so a later
    // mismatch can be put down to the steps.
    QCOMPARE(shownPage(viewer), pageText(opened, 5));
    auto *field = viewer.findChild<QSpinBox *>(QStringLiteral("book-go-to"));
    QCOMPARE(field->value(), opened);
    for (const QString &step : steps) {
        if (step.startsWith(QStringLiteral("go "))) {
            field->setFocus();
            // Selecting everything makes the typed number replace the old one; without it a 5
            // would be added to the 1 already there. For "go 5" mid(3) leaves "5", and Return
            // commits it.
            field->selectAll();
            QTest::keyClicks(field, step.mid(3));
            QTest::keyClick(field, Qt::Key_Return);
        } else {
            QPushButton *pressed = button(viewer, qPrintable(step));
            // A click on a disabled button does nothing, so this names the step that could not be
            // taken before the page check fails for it.
            QVERIFY2(pressed->isEnabled(), qPrintable(step));
            QTest::mouseClick(pressed, Qt::LeftButton);
        }
    }
    QCOMPARE(viewer.view()->currentPage(), page - 1);
    QCOMPARE(shownPage(viewer), pageText(page, 5));
    QCOMPARE(field->value(), page);
    QCOMPARE(button(viewer, "book-previous")->isEnabled(), page > 1);
    QCOMPARE(button(viewer, "book-next")->isEnabled(), page < 5);
    // The page asked for is on screen: its top, or as much as the scrolling allows.
    const QRect geometry = viewer.view()->pageGeometry(page - 1);
    QScrollBar *scroll = viewer.view()->verticalScrollBar();
    // A page near the end cannot reach the top of the viewport. If its top were at 2000 and the
    // scroll bar ended at 1700, the value would be 1700, while currentPage() still names the page
    // that was asked for.
    QCOMPARE(scroll->value(), std::min(geometry.top(), scroll->maximum()));
}

void TestBookViewer::zoomStaysWithinItsLimits()
{
    m_server->enqueue(ScriptedAnswer::body(200, pdf(2), "application/pdf"));
    Shown f(new BookViewer(
        request(*m_server, QStringLiteral("35"), QStringLiteral("tok")), 1, std::make_shared<BookCache>()));
    QVERIFY(f.settled());
    BookPageView *view = f.viewer->view();
    auto *zoom = f.viewer->findChild<QLabel *>(QStringLiteral("book-zoom"));
    // The fitted scale depends on the window and the page width, so it is read here and used as
    // the base for the comparisons below.
    const qreal fitted = view->scale();
    QVERIFY(view->fitsWidth());
    QCOMPARE(zoom->text(), QStringLiteral("%1%").arg(std::lround(fitted * 100)));

    QTest::mouseClick(button(*f.viewer, "book-zoom-in"), Qt::LeftButton);
    QVERIFY(!view->fitsWidth());
    // One press multiplies the scale by `step` and leaves fit-to-width; the small tolerance allows
    // for rounding.
    QVERIFY(qAbs(view->scale() - fitted * BookPageView::step) < 0.01);
    QCOMPARE(zoom->text(), QStringLiteral("%1%").arg(std::lround(view->scale() * 100)));

    // The loop ends when the button turns itself off at the limit. The cap of 20 presses keeps a
    // button that never does so from hanging the test, and the check after the loop then fails.
    for (int press = 0; press < 20 && button(*f.viewer, "book-zoom-out")->isEnabled(); ++press)
        QTest::mouseClick(button(*f.viewer, "book-zoom-out"), Qt::LeftButton);
    QVERIFY(!button(*f.viewer, "book-zoom-out")->isEnabled());
    QVERIFY(qAbs(view->scale() - BookPageView::smallest) < 0.01);
    QCOMPARE(zoom->text(), QStringLiteral("25%"));
    for (int press = 0; press < 20 && button(*f.viewer, "book-zoom-in")->isEnabled(); ++press)
        QTest::mouseClick(button(*f.viewer, "book-zoom-in"), Qt::LeftButton);
    QVERIFY(!button(*f.viewer, "book-zoom-in")->isEnabled());
    QCOMPARE(zoom->text(), QStringLiteral("400%"));

    // Fit-width has to return from the largest zoom to the scale the viewer opened with, whatever
    // was pressed in between.
    QTest::mouseClick(button(*f.viewer, "book-fit-width"), Qt::LeftButton);
    QVERIFY(view->fitsWidth());
    QVERIFY(qAbs(view->scale() - fitted) < 0.01);
}

// The highlight is drawn where the view says the pages are; the picture is the judge:
// white page inside, grey around it.
void TestBookViewer::pagesAreWhereTheViewDrawsThem_data()
{
    QTest::addColumn<int>("zoomSteps"); // positive in, negative out
    QTest::addColumn<int>("page"); // from 0
    QTest::newRow("fit width") << 0 << 1;
    QTest::newRow("zoomed out") << -2 << 2;
    QTest::newRow("zoomed in") << 1 << 1;
}

void TestBookViewer::pagesAreWhereTheViewDrawsThem()
{
    QFETCH(int, zoomSteps);
    QFETCH(int, page);
    m_server->enqueue(ScriptedAnswer::body(200, pdf(4), "application/pdf"));
    Shown f(new BookViewer(request(*m_server, QStringLiteral("35"), QStringLiteral("tok")), page + 1,
        std::make_shared<BookCache>()));
    QVERIFY(f.settled());
    BookPageView *view = f.viewer->view();
    // The sign gives the direction and the size the number of presses, so -2 zooms out twice.
    for (int step = 0; step < std::abs(zoomSteps); ++step)
        zoomSteps > 0 ? view->zoomIn() : view->zoomOut();
    // A little of what is above the page in sight too.
    view->verticalScrollBar()->setValue(view->pageGeometry(page).top() - 10);
    // Page geometry is in the coordinates of the whole scrolled document; subtracting the scroll
    // values turns it into viewport coordinates, which the grabbed picture uses. A page top at 500
    // with the bar at 490 lands at 10.
    const QRect onScreen = view->pageGeometry(page).translated(
        -view->horizontalScrollBar()->value(), -view->verticalScrollBar()->value());
    const QImage shot = view->viewport()->grab().toImage();
    const auto white
        = [&](QPoint at) { return shot.rect().contains(at) && QColor(shot.pixel(at)) == QColor(Qt::white); };
    // Corners of the page drawn white, one pixel outside them not; blank spots of the
    // test pages (they carry one line of text near the top left).
    const QPoint inside[] = { onScreen.topLeft() + QPoint(1, 1), onScreen.topRight() + QPoint(-1, 1),
        onScreen.bottomLeft() + QPoint(1, -1) };
    // With the left edge at 100 the sample is taken at 98, so pixel 99, right at the border, is
    // not judged.
    const QPoint outside[] = { onScreen.topLeft() + QPoint(-2, 1), onScreen.topRight() + QPoint(2, 1),
        onScreen.topLeft() + QPoint(1, -2) };
    for (const QPoint &at : inside) {
        // A zoomed page can reach beyond the viewport. white() is false for a point off the
        // picture, so such corners have to be skipped or they would count as failures.
        if (shot.rect().contains(at))
            QVERIFY2(white(at), qPrintable(QStringLiteral("not white at %1,%2").arg(at.x()).arg(at.y())));
    }
    for (const QPoint &at : outside) {
        if (shot.rect().contains(at))
            QVERIFY2(!white(at), qPrintable(QStringLiteral("white at %1,%2").arg(at.x()).arg(at.y())));
    }
}

void TestBookViewer::hitExcerpts_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("text");
    // `around` is the number of characters kept on each side of the match. An ellipsis marks only
    // a side where something was cut.
    QTest::addColumn<int>("around");
    QTest::addColumn<QString>("excerpt");
    QTest::newRow("short line whole") << "一指禅推法"
                                      << "推法" << 4 << "一指禅推法";
    // The match stands after four characters. Two are kept on each side, 丙丁 and 戊己, and since text
    // is left over at both ends there are two ellipses.
    QTest::newRow("cut both sides") << "甲乙丙丁推法戊己庚辛"
                                    << "推法" << 2 << "…丙丁推法戊己…";
    QTest::newRow("cut after only") << "推法戊己庚辛"
                                    << "推法" << 2 << "推法戊己…";
    // The break and the two spaces after it fold into a single space, and the result is short
    // enough to be kept whole.
    QTest::newRow("spaces and breaks folded") << "推法\n  要领"
                                              << "推法" << 8 << "推法 要领";
    // The match ignores case but the excerpt keeps the line's own spelling. The three characters
    // after it are a space, b and a.
    QTest::newRow("case ignored") << "Tuina basics"
                                  << "TUINA" << 3 << "Tuina ba…";
    // A line without the text comes back as it is, with no ellipsis.
    QTest::newRow("not in the line") << "拿法"
                                     << "推法" << 2 << "拿法";
}

void TestBookViewer::hitExcerpts()
{
    QFETCH(QString, line);
    QFETCH(QString, text);
    QFETCH(int, around);
    QFETCH(QString, excerpt);
    QCOMPARE(hitExcerpt(line.replace(QStringLiteral("\\n"), QStringLiteral("\n")), text, around), excerpt);
}

// The field searches the open book: hits listed by page with their line, the count shown,
// Enter, Shift+Enter, the buttons and the list moving through them, the current hit drawn
// apart from the cited passage and scrolled into sight; a blank field stops.
void TestBookViewer::searchListsHitsByPageAndMovesThroughThem()
{
    m_server->enqueue(ScriptedAnswer::body(200, pdfOfLines(searchedBook()), "application/pdf"));
    Shown f(new BookViewer(
        request(*m_server, QStringLiteral("35"), QStringLiteral("tok")), 2, std::make_shared<BookCache>()));
    // Set before the document has loaded, so the viewer has to keep the passage and mark it once
    // the pages are there. It is the first line of page 2, which also carries the first hit.
    f.viewer->setPassage(QStringLiteral("第 2 页"));
    QVERIFY(f.settled());
    auto *field = f.viewer->findChild<QLineEdit *>(QStringLiteral("book-search"));
    auto *hits = f.viewer->findChild<QListWidget *>(QStringLiteral("book-hits"));
    auto *count = f.viewer->findChild<QLabel *>(QStringLiteral("book-search-count"));
    QVERIFY(field && hits && count);
    QVERIFY(!field->placeholderText().isEmpty());
    QVERIFY(!hits->isVisible());
    BookSearch &search = f.viewer->search();
    BookPageView *view = f.viewer->view();

    field->setText(QStringLiteral("推法"));
    QTest::keyClick(field, Qt::Key_Return);
    // The search goes on over several turns of the event loop, so the list is complete only once
    // searching() is false.
    QTRY_VERIFY(!search.searching());
    QCOMPARE(hits->count(), 3);
    QVERIFY(hits->isVisible());
    const QStringList pages { QStringLiteral("第 2 页  "), QStringLiteral("第 5 页  "),
        QStringLiteral("第 5 页  ") };
    for (int row = 0; row < 3; ++row) {
        const QString entry = hits->item(row)->text();
        QVERIFY2(entry.startsWith(pages[row]) && entry.contains(QStringLiteral("推法")), qPrintable(entry));
    }
    QVERIFY2(hits->item(0)->text().contains(QStringLiteral("一指禅推法的要领")),
        qPrintable(hits->item(0)->text()));
    // The first hit becomes current by itself. The label counts it from 1, while foundPage() and
    // the list row count from 0, so hit 1 on page 2 reads as page 1, row 0.
    QCOMPARE(count->text(), QStringLiteral("第 1 / 3 处"));
    QCOMPARE(view->foundPage(), 1);
    QCOMPARE(hits->currentRow(), 0);

    // The hit and the cited passage share the page, each in its own colour.
    // The colour most of a mark shows: its fill over the white page, between the strokes of the text.
    const auto colourAt = [view](const QRectF &place) {
        const QImage shot = view->viewport()->grab().toImage();
        // Counts how often each colour occurs inside the mark. The fill covers more pixels than
        // the thin strokes, so the largest count is the fill. The bounds are inclusive because
        // QRect's bottom() and right() are the last pixels inside.
        std::map<QRgb, int> counts;
        const QRect inside = place.toRect();
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                ++counts[shot.pixel(x, y)];
        return QColor(std::max_element(counts.begin(), counts.end(), [](auto &a, auto &b) {
            return a.second < b.second;
        })->first);
    };
    QCOMPARE(view->highlightOnScreen().size(), 1);
    const QColor found = colourAt(view->foundOnScreen().front());
    const QColor cited = colourAt(view->highlightOnScreen().front());
    // White has equal red and blue, so a lead of 60 shows that both places really are filled with
    // a warm colour.
    QVERIFY2(found.red() > found.blue() + 60 && cited.red() > cited.blue() + 60,
        qPrintable(found.name() + u' ' + cited.name()));
    // Orange against the passage's yellow.
    QVERIFY2(found.green() + 30 < cited.green(), qPrintable(found.name() + u' ' + cited.name()));

    // True only when the whole first rectangle of the current hit lies inside the viewport, not
    // just a part of it.
    const auto inSight = [view] {
        const QList<QRectF> shown = view->foundOnScreen();
        return !shown.isEmpty() && view->viewport()->rect().contains(shown.front().toRect());
    };
    // Return on unchanged text moves on instead of searching anew. The current index goes from 0
    // to 1 here, back to 0 with Shift, round to 2 with the previous button, and to 1 again through
    // the list.
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(count->text(), QStringLiteral("第 2 / 3 处"));
    QCOMPARE(view->foundPage(), 4);
    QVERIFY(inSight());
    QCOMPARE(view->currentPage(), 4);
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(search.current(), 0);
    QVERIFY(inSight());
    QTest::mouseClick(
        f.viewer->findChild<QPushButton *>(QStringLiteral("book-search-previous")), Qt::LeftButton);
    QCOMPARE(search.current(), 2); // round from the first to the last
    // Choosing a row moves the search too, so the list, the count and the current hit stay in
    // step.
    hits->setCurrentRow(1);
    QCOMPARE(search.current(), 1);
    QCOMPARE(count->text(), QStringLiteral("第 2 / 3 处"));

    field->clear();
    field->setText(QStringLiteral("没有的词"));
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_COMPARE(count->text(), QStringLiteral("未找到"));
    QVERIFY(!hits->isVisible());
    // With no hit there is no current page either, which the view reports as -1.
    QCOMPARE(view->foundPage(), -1);
    // Emptying the field is enough to end the search: no Return is pressed, and the count and the
    // text are checked at once, without waiting.
    field->clear();
    QCOMPARE(count->text(), QString());
    QVERIFY(search.text().isEmpty());
}

// A search over many pages lets the event loop run between them, and a newer search or
// the search's end drops the one still running.
void TestBookViewer::searchYieldsToTheWindow()
{
    // Each of the 120 pages carries both words once, so a full search for either gives exactly one
    // hit a page.
    std::vector<QStringList> pages(120, { QStringLiteral("推法"), QStringLiteral("拿法") });
    const std::unique_ptr<BookDocument> book = BookDocument::open(pdfOfLines(pages));
    QVERIFY(book);
    // Given zero milliseconds, start() is expected back long before it has been through all the
    // pages; the checks after it pin that down. The book is declared first and so outlives the
    // search that reads it.
    auto search = std::make_unique<BookSearch>(std::chrono::milliseconds(0));
    search->start(*book, QStringLiteral("推法"));
    QVERIFY(search->searching());
    QVERIFY(search->hits().size() < pages.size());
    bool turned = false;
    // This timer can fire only if the event loop gets a turn. The search still running afterwards
    // shows that the turn came in the middle of it.
    QTimer::singleShot(0, [&turned] { turned = true; });
    QTRY_VERIFY(turned);
    QVERIFY(search->searching());

    // Started over the running search. Hits left from the first word would push the count above
    // 120 or show 推法 as an excerpt; the last hit is on index 119.
    search->start(*book, QStringLiteral("拿法"));
    QTRY_VERIFY_WITH_TIMEOUT(!search->searching(), 20000);
    QCOMPARE(search->hits().size(), pages.size());
    QCOMPARE(search->hits().back().page, int(pages.size()) - 1);
    for (const BookHit &hit : search->hits())
        QVERIFY2(hit.excerpt == QStringLiteral("拿法"), qPrintable(hit.excerpt));

    // Gone while it searches: its turns end without it.
    search->start(*book, QStringLiteral("推法"));
    search.reset();
    bool later = false;
    // The 20 milliseconds give any turn still queued by the destroyed search time to come up, so a
    // use of the dead object would show here.
    QTimer::singleShot(20, [&later] { later = true; });
    QTRY_VERIFY(later);
}

QTEST_MAIN(TestBookViewer)
#include "test_book_viewer.moc"
