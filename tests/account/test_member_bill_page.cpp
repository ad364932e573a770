/*
 * Shows a MemberBillPage against a local scripted HTTP server and checks its texts, cards, buttons
 * and requests. Answers are JSON built by the helpers here; a handler computes them from the
 * requested page, or a queue gives them out in request order. Loading is asynchronous, so tests
 * wait for a text, a card count or a received request before they check the rest. Requests count
 * pages from 0 while the visible text counts from 1.
 */
#include "app/account/member_bill.h"
#include "app/account/member_bill_page.h"
#include "app/net/cloud_client.h"
#include "tests/support/accessible_names.h"
#include "tests/support/scripted_http_server.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

const QString memberId = QStringLiteral("0f0e0d0c-0000-4000-8000-00000000abcd");

// One bill record. Parameters are Json so that a row can pass a number, a text or null for the
// same field; a null amount is shown as zero.
Json item(Json created, Json kind, Json state, Json estimated = 25000, Json pending = nullptr)
{
    return Json { { "created", std::move(created) }, { "kind", std::move(kind) },
        { "state", std::move(state) }, { "estimatedMicros", std::move(estimated) },
        { "pendingMicros", std::move(pending) } };
}

// The body of one answer. `total` is the size of the whole bill and is independent of how many
// items are passed. The default summary is what itemLines() later sees as ¥1.500000 and ¥0.000000.
QByteArray answer(
    qint64 total, Json items, Json summary = { { "estimatedMicros", 1500000 }, { "pendingMicros", nullptr } })
{
    return QByteArray::fromStdString(
        Json { { "summary", std::move(summary) }, { "items", std::move(items) }, { "total", total } }.dump());
}

// The records of one page of a bill of `total` records.
QByteArray pageOf(qint64 total, int page)
{
    Json items = Json::array();
    // The first index is page times page size. For 51 records page 1 starts at 50 and holds one
    // record; a page past the end gives an empty list with the same total. Widening to qint64
    // comes before the multiplication, so the product is not computed as an int.
    for (qint64 index = qint64(page) * bill::pageSize;
         index < total && items.size() < std::size_t(bill::pageSize); ++index)
        items.push_back(item(1'700'000'000'000 + index * 1000, "quick", "completed"));
    return answer(total, std::move(items));
}

int pageFromTarget(const QByteArray &target)
{
    // Skips the six characters of "&page=" and reads the rest, which works only while page is the
    // last parameter. Text that is not a number reads as page 0.
    return target.mid(target.lastIndexOf("&page=") + 6).toInt();
}

} // namespace

class TestMemberBillPage final : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // The server comes first because the client needs its address.
        m_server = std::make_unique<ScriptedHttpServer>();
        m_client = std::make_unique<CloudClient>(m_server->baseUrl());
        m_client->setToken(QStringLiteral("admin-token"));
    }

    void cleanup()
    {
        // Taken down in reverse: the page was given a reference to the client, and the client
        // talks to the server.
        m_page.reset();
        m_client.reset();
        m_server.reset();
    }

    // Screen readers speak a Chinese name for every control.
    void everyControlIsNamed()
    {
        // With 51 records a second page exists, so the walk meets the form with its next button
        // enabled.
        m_server->setHandler([](const RecordedRequest &request) {
            return ScriptedAnswer::body(200, pageOf(51, pageFromTarget(request.target)));
        });
        open(memberId);
        // The count text appears once the answer is in, so the names are checked on a loaded page.
        QTRY_COMPARE(label("bill-count")->text(), QStringLiteral("共 51 条 · 第 1 页"));
        const accessibleNames::Walk walk = accessibleNames::walk(*m_page);
        QVERIFY2(walk.controls >= 3, qPrintable(QString::number(walk.controls)));
        QVERIFY2(walk.unnamed.isEmpty(), qPrintable(walk.unnamed.join(u'\n')));
    }

    // 50 and 51 lie on either side of a full page: 50 records leave nothing to turn to, and one
    // more enables the next button.
    void pageButtons_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("nextClicks");
        QTest::addColumn<bool>("previous");
        QTest::addColumn<bool>("next");
        QTest::addColumn<QString>("count");
        QTest::newRow("50 records, page 1")
            << qint64(50) << 0 << false << false << QStringLiteral("共 50 条 · 第 1 页");
        QTest::newRow("51 records, page 1")
            << qint64(51) << 0 << false << true << QStringLiteral("共 51 条 · 第 1 页");
        QTest::newRow("51 records, page 2")
            << qint64(51) << 1 << true << false << QStringLiteral("共 51 条 · 第 2 页");
        QTest::newRow("no records") << qint64(0) << 0 << false << false
                                    << QStringLiteral("共 0 条 · 第 1 页");
    }

    void pageButtons()
    {
        QFETCH(qint64, total);
        QFETCH(int, nextClicks);
        m_server->setHandler([total](const RecordedRequest &request) {
            return ScriptedAnswer::body(200, pageOf(total, pageFromTarget(request.target)));
        });
        open(memberId);
        QTRY_COMPARE(label("bill-count")->text(), QStringLiteral("共 %1 条 · 第 1 页").arg(total));
        for (int click = 0; click < nextClicks; ++click) {
            QTest::mouseClick(button("bill-next"), Qt::LeftButton);
            // Waits for each page to arrive before the next click, since the buttons are disabled
            // while a page loads and a click would be lost.
            QTRY_COMPARE(m_page->bill().page(), click + 1);
        }

        // QTEST compares with the column of that name in the current row, so no QFETCH is needed
        // for it.
        QTEST(label("bill-count")->text(), "count");
        QTEST(button("bill-previous")->isEnabled(), "previous");
        QTEST(button("bill-next")->isEnabled(), "next");
        QVERIFY(button("bill-refresh")->isEnabled());
        // Cards expected on the page reached: for 51 records after one click, min(50, 51 - 50) is
        // 1; for no records it is 0.
        QCOMPARE(
            qint64(cards().size()), std::min<qint64>(bill::pageSize, total - nextClicks * bill::pageSize));
        QCOMPARE(label("bill-empty")->isVisible(), total == 0);
        QCOMPARE(
            m_server->requests().back().target.endsWith("&page=" + QByteArray::number(nextClicks)), true);
    }

    void emptyBill()
    {
        // The null estimate and the pending value 7 check two things in one line: null shows as
        // zero, and seven millionths keep all six decimals.
        m_server->enqueue(ScriptedAnswer::body(
            200, answer(0, Json::array(), { { "estimatedMicros", nullptr }, { "pendingMicros", 7 } })));
        open(memberId);
        QTRY_VERIFY(label("bill-empty")->isVisible());
        QCOMPARE(label("bill-empty")->text(), QStringLiteral("暂无使用记录"));
        QCOMPARE(label("bill-summary")->text(), QStringLiteral("已知估算 ¥0.000000 · 待核算 ¥0.000007"));
        QVERIFY(cards().isEmpty());
    }

    void itemLines_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        // Time 0 is midnight UTC, shown as 08:00 because Beijing is eight hours ahead. 25000
        // micros are ¥0.025000.
        QTest::newRow("the first instant, in Beijing time")
            << QByteArray::fromStdString(item(0, "quick", "completed").dump())
            << QStringLiteral("1970-01-01 08:00:00 · 快问 · 完成")
            << QStringLiteral("用量估算 ¥0.025000 · 待核算 ¥0.000000");
        // 22:13:20 UTC on the 14th becomes 06:13:20 on the 15th, and the trailing 999 ms are
        // dropped, not rounded up. Large amounts get no thousands separators.
        QTest::newRow("known labels, across midnight")
            << QByteArray::fromStdString(
                   item(1'700'000'000'999, "tts", "interrupted", nullptr, 1234567890).dump())
            << QStringLiteral("2023-11-15 06:13:20 · 回答朗读 · 中断")
            << QStringLiteral("用量估算 ¥0.000000 · 待核算 ¥1234.567890");
        // 86,400,000 ms is exactly one day. Texts without a known label are shown unchanged.
        QTest::newRow("unknown kind and state as they come")
            << QByteArray::fromStdString(item(86'400'000, "video", "queued", 1).dump())
            << QStringLiteral("1970-01-02 08:00:00 · video · queued")
            << QStringLiteral("用量估算 ¥0.000001 · 待核算 ¥0.000000");
    }

    void itemLines()
    {
        // The record travels through the table as bytes and is parsed again below. Inside this
        // function the local name hides the item() helper.
        QFETCH(QByteArray, item);
        m_server->enqueue(ScriptedAnswer::body(200, answer(1, Json::array({ Json::parse(item) }))));
        open(memberId);
        QTRY_COMPARE(cards().size(), 1);
        // The checks below rely on the date line being the card's first label and the amounts its
        // second.
        const QList<QLabel *> lines = cards().front()->findChildren<QLabel *>();
        QCOMPARE(lines.size(), 2);
        QTEST(lines[0]->text(), "first");
        QTEST(lines[1]->text(), "second");
        QCOMPARE(label("bill-summary")->text(), QStringLiteral("已知估算 ¥1.500000 · 待核算 ¥0.000000"));
    }

    void memberIdIsEncoded()
    {
        m_server->enqueue(ScriptedAnswer::body(200, pageOf(0, 0)));
        // Must exist before open(), which leads to the request the test waits for.
        QSignalSpy received(m_server.get(), &ScriptedHttpServer::requestReceived);
        open(QStringLiteral("a b&c/中"));
        QVERIFY(received.wait());
        const RecordedRequest &request = m_server->requests().front();
        QCOMPARE(request.method, QByteArray("GET"));
        // The space, & and / must be escaped, or the & would end the userId value early. 中 becomes
        // its three UTF-8 bytes, E4 B8 AD.
        QCOMPARE(request.target, QByteArray("/api/admin/billing?userId=a%20b%26c%2F%E4%B8%AD&page=0"));
        QCOMPARE(request.header("Authorization").value_or(QByteArray()), QByteArray("Bearer admin-token"));
    }

    // While the next page loads the last one stays, with its number; a failure keeps it too.
    void previousPageStaysWhileNextLoads()
    {
        m_server->enqueue(ScriptedAnswer::body(200, pageOf(120, 0)));
        // The second request gets a head and no body, which holds the page in its loading state
        // until the test supplies the rest.
        m_server->enqueue(ScriptedAnswer::headThenSilence());
        m_server->enqueue(ScriptedAnswer::body(403, R"({"error":"需要管理员权限"})"));
        open(memberId);
        QTRY_COMPARE(cards().size(), 50);

        // Created after the first page is in, so it counts only the request made by the click.
        QSignalSpy received(m_server.get(), &ScriptedHttpServer::requestReceived);
        QTest::mouseClick(button("bill-next"), Qt::LeftButton);
        QVERIFY(received.wait());
        QVERIFY(m_page->findChild<QProgressBar *>(QStringLiteral("bill-progress"))->isVisible());
        QCOMPARE(label("bill-count")->text(), QStringLiteral("共 120 条 · 第 1 页"));
        QCOMPARE(cards().size(), 50);
        for (const char *key : { "bill-previous", "bill-next", "bill-refresh" })
            QVERIFY(!button(key)->isEnabled());
        QTest::mouseClick(button("bill-refresh"), Qt::LeftButton); // disabled: no second request
        // Requests are numbered from 0, so 1 is the held answer; finishing it completes the load.
        m_server->push(1, pageOf(120, 1));
        m_server->finish(1);
        QTRY_COMPARE(label("bill-count")->text(), QStringLiteral("共 120 条 · 第 2 页"));
        QVERIFY(!m_page->findChild<QProgressBar *>(QStringLiteral("bill-progress"))->isVisible());

        QTest::mouseClick(button("bill-next"), Qt::LeftButton);
        QTRY_VERIFY(label("bill-error")->isVisible());
        QCOMPARE(label("bill-error")->text(), QStringLiteral("需要管理员权限"));
        QCOMPARE(label("bill-count")->text(), QStringLiteral("共 120 条 · 第 2 页"));
        QCOMPARE(cards().size(), 50);
        // 120 records make three pages. The failed load leaves page 2 in place, so the button for
        // page 3 can be tried again.
        QVERIFY(button("bill-next")->isEnabled());
        // First page, second page and the refused third; the click on the disabled refresh button
        // added none.
        QCOMPARE(int(m_server->requests().size()), 3);
    }

    // A page closed while its answer was on the way, then shown and refreshed: the
    // late answer for the older request must not replace the newer page.
    void lateAnswerIsDropped()
    {
        m_server->enqueue(ScriptedAnswer::body(200, pageOf(120, 0)));
        m_server->enqueue(ScriptedAnswer::headThenSilence());
        m_server->enqueue(ScriptedAnswer::body(200, pageOf(121, 0)));
        open(memberId);
        QTRY_COMPARE(cards().size(), 50);

        QSignalSpy received(m_server.get(), &ScriptedHttpServer::requestReceived);
        // Started directly on the bill, keeping the task, so the test can later wait for this
        // particular load to end.
        QCoro::Task<> late = m_page->bill().load(1);
        QVERIFY(received.wait());
        m_page->close();
        m_page->show();
        QTest::mouseClick(button("bill-refresh"), Qt::LeftButton);
        QTRY_COMPARE(label("bill-count")->text(), QStringLiteral("共 121 条 · 第 1 页"));

        // Both the total 999 and page 1 differ from what is shown, so either would be noticed if
        // the late answer were taken over.
        m_server->push(1, pageOf(999, 1));
        m_server->finish(1);
        // Without this wait the checks below could run before the late answer had been handled,
        // and would pass without proving anything.
        QCoro::waitFor(late);
        QCOMPARE(m_page->bill().page(), 0);
        QCOMPARE(m_page->bill().total(), qint64(121));
        QCOMPARE(label("bill-count")->text(), QStringLiteral("共 121 条 · 第 1 页"));
        QVERIFY(button("bill-next")->isEnabled());
    }

private:
    void open(const QString &id)
    {
        // Returns before the bill has arrived; callers wait for whatever they need from it.
        m_page = std::make_unique<MemberBillPage>(*m_client, id, QStringLiteral("学员小林"));
        m_page->resize(900, 700);
        m_page->show();
        QCOMPARE(m_page->findChild<QLabel *>(QStringLiteral("bill-title"))->text(),
            QStringLiteral("学员小林 · 使用账单"));
    }

    [[nodiscard]] QLabel *label(const char *key) const
    {
        auto *found = m_page->findChild<QLabel *>(QString::fromLatin1(key));
        // A mistyped object name stops a debug build here and not later at a null pointer.
        Q_ASSERT(found);
        return found;
    }
    [[nodiscard]] QPushButton *button(const char *key) const
    {
        auto *found = m_page->findChild<QPushButton *>(QString::fromLatin1(key));
        Q_ASSERT(found);
        return found;
    }
    [[nodiscard]] QList<QWidget *> cards() const
    {
        // Cards share one object name and are looked up anew on each call, so the count follows
        // the page now shown.
        return m_page->findChildren<QWidget *>(QStringLiteral("bill-item"));
    }

    std::unique_ptr<ScriptedHttpServer> m_server;
    std::unique_ptr<CloudClient> m_client;
    std::unique_ptr<MemberBillPage> m_page;
};

QTEST_MAIN(TestMemberBillPage)
#include "test_member_bill_page.moc"
