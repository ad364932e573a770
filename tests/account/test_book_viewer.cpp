#include "app/account/book_source.h"
#include "app/account/book_viewer.h"
#include "app/core/json.h"
#include "tests/support/scripted_http_server.h"

#include <QBuffer>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPdfWriter>
#include <QToolButton>
#include <QtTest>

#include <memory>

Q_DECLARE_METATYPE(ScriptedAnswer)

namespace {

// A small PDF document of `pages` numbered pages.
QByteArray pdf(int pages)
{
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&bytes);
        writer.setResolution(72);
        QPainter painter(&writer);
        for (int page = 1; page <= pages; ++page) {
            if (page > 1)
                writer.newPage();
            painter.drawText(QPointF(72, 72), QStringLiteral("第 %1 页").arg(page));
        }
    }
    return bytes.data();
}

BookRequest request(const ScriptedHttpServer &server, const QString &book, const QString &token)
{
    return BookRequest { server.baseUrl(), book, token };
}

struct Shown {
    explicit Shown(BookViewer *made)
        : viewer(made)
    {
        viewer->resize(800, 600);
        viewer->show();
    }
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

private:
    std::unique_ptr<ScriptedHttpServer> m_server;
};

void TestBookViewer::title_data()
{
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
    QCOMPARE(f.viewer->view()->pageNavigator()->currentPage(), shown);
    QVERIFY(f.viewer->view()->isVisible());

    const RecordedRequest &sent = m_server->requests().front();
    QCOMPARE(sent.method, QByteArray("GET"));
    QCOMPARE(sent.target, QByteArray("/api/books/36"));
    QCOMPARE(sent.header("Authorization").value_or(QByteArray()), QByteArray("Bearer tok"));
}

void TestBookViewer::failureIsShownInPlace_data()
{
    QTest::addColumn<ScriptedAnswer>("answer");
    QTest::addColumn<QString>("text");
    const QString plain = QStringLiteral("教材暂时无法打开，请稍后再试。");
    QTest::newRow("session expired") << ScriptedAnswer::body(401, R"({"error":"登录已失效，请重新登录"})")
                                     << QStringLiteral("登录已失效，请重新登录");
    QTest::newRow("error without text") << ScriptedAnswer::body(403, "{}") << plain;
    QTest::newRow("proxy page") << ScriptedAnswer::body(502, "<html>bad gateway</html>", "text/html")
                                << plain;
    QTest::newRow("not a PDF") << ScriptedAnswer::body(200, "%PDF-nonsense", "application/pdf") << plain;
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
    QVERIFY(!f.viewer->view()->isVisible());
}

void TestBookViewer::saysItIsLoading()
{
    m_server->enqueue(ScriptedAnswer::silence());
    Shown f(new BookViewer(
        request(*m_server, QStringLiteral("35"), QStringLiteral("tok")), 1, std::make_shared<BookCache>()));
    QTRY_COMPARE(int(m_server->requests().size()), 1);
    auto *loading = f.viewer->findChild<QLabel *>(QStringLiteral("book-loading"));
    QCOMPARE(loading->text(), QStringLiteral("正在打开教材…"));
    QVERIFY(loading->isVisible());
    QCOMPARE(f.viewer->status(), BookViewer::Status::Loading);
}

void TestBookViewer::cachedPerSignIn()
{
    const QByteArray document = pdf(2);
    m_server->setHandler(
        [&](const RecordedRequest &) { return ScriptedAnswer::body(200, document, "application/pdf"); });
    auto cache = std::make_shared<BookCache>();
    // Built, then shown, as the gateway pushes it; the cached document opens before it is on screen.
    const auto open = [&](const QString &book, const QString &token) {
        Shown f(new BookViewer(request(*m_server, book, token), 2, cache));
        return f.settled() && f.viewer->status() == BookViewer::Status::Shown
            && f.viewer->view()->pageNavigator()->currentPage() == 1;
    };
    QVERIFY(open(QStringLiteral("35"), QStringLiteral("first")));
    QVERIFY(open(QStringLiteral("35"), QStringLiteral("first")));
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
        Shown f(new BookViewer(request(*m_server, QStringLiteral("35"), QStringLiteral("tok")), 1, cache));
        QTRY_COMPARE(int(m_server->requests().size()), 1);
    }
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
    f.viewer->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.viewer.get()));
    QSignalSpy back(f.viewer.get(), &BookViewer::backRequested);
    auto *arrow = f.viewer->findChild<QToolButton *>(QStringLiteral("book-back"));
    for (QWidget *focus : { static_cast<QWidget *>(f.viewer->view()), static_cast<QWidget *>(arrow) }) {
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_Escape);
    }
    QCOMPARE(back.size(), 2);
    QTest::mouseClick(arrow, Qt::LeftButton);
    QCOMPARE(back.size(), 3);
}

QTEST_MAIN(TestBookViewer)
#include "test_book_viewer.moc"
