/*
 * Sends one request per row to a scripted server and checks that a body of exactly 1000 bytes
 * arrives whole while a larger one is refused with the too-large message. A row reads the body
 * either at once through exchange() or piece by piece through HttpExchange, so the cap is checked
 * on both paths. Both end as a coroutine task whose failure text and gathered body the test
 * compares.
 */
#include "app/core/failures.h"
#include "app/net/http_exchange.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/task_failure.h"

#include <QNetworkAccessManager>
#include <QtTest>

Q_DECLARE_METATYPE(ScriptedAnswer)

namespace {

using namespace std::chrono_literals;

constexpr qint64 cap = 1000;

// The three texts differ, so a call that ran into the time limit cannot pass for one refused over
// the cap.
HttpMessages messages()
{
    return { QStringLiteral("连接中断"), QStringLiteral("超时"), QStringLiteral("内容过大") };
}

// A limit long enough that only a cap that fails to hold lets the time run out.
HttpLimits cappedLimits()
{
    return { .whole = 10s, .bodyCap = cap };
}

QCoro::Task<QByteArray> readWhole(QNetworkAccessManager &network, HttpRequest request)
{
    auto fetching = exchange(network, std::move(request), cappedLimits(), messages());
    const HttpAnswer answer = co_await fetching;
    co_return answer.body;
}

// head() is awaited before the first next(). Only an empty optional ends the loop, an empty piece
// does not; a failure leaves through co_await and the pieces gathered so far are dropped.
QCoro::Task<QByteArray> readInPieces(QNetworkAccessManager &network, HttpRequest request)
{
    HttpExchange call(network, request, cappedLimits(), messages());
    auto heading = call.head();
    co_await heading;
    QByteArray body;
    for (;;) {
        auto reading = call.next();
        const std::optional<QByteArray> piece = co_await reading;
        if (!piece)
            co_return body;
        body += *piece;
    }
}

ScriptedAnswer endless(ScriptedAnswer::Framing framing)
{
    ScriptedAnswer answer;
    answer.framing = framing;
    answer.ending = ScriptedAnswer::Ending::HoldOpen;
    // Copies of 100 bytes pass the cap with the eleventh, long before the 10 s limit.
    answer.repeat = ScriptedChunk { QByteArray(100, 'x'), 5ms };
    return answer;
}

} // namespace

class TestHttpExchange final : public QObject {
    Q_OBJECT

private slots:
    void bodyCap_data();
    void bodyCap();
};

void TestHttpExchange::bodyCap_data()
{
    QTest::addColumn<ScriptedAnswer>("answer");
    QTest::addColumn<bool>("inPieces");
    QTest::addColumn<bool>("refused");

    const ScriptedAnswer atCap = ScriptedAnswer::body(200, QByteArray(cap, 'x'));
    QTest::newRow("length at the cap") << atCap << false << false;
    QTest::newRow("length at the cap, in pieces") << atCap << true << false;
    ScriptedAnswer chunkedAtCap = endless(ScriptedAnswer::Framing::Chunked);
    // Without the reset and the Finish ending, more bytes would follow the two halves or the body
    // would never end.
    chunkedAtCap.repeat.reset();
    chunkedAtCap.ending = ScriptedAnswer::Ending::Finish;
    chunkedAtCap.chunks = { { QByteArray(cap / 2, 'x') }, { QByteArray(cap / 2, 'x'), 20ms } };
    QTest::newRow("chunked at the cap, in pieces") << chunkedAtCap << true << false;
    // Refused from the head: the promised body never comes.
    ScriptedAnswer announced = ScriptedAnswer::body(200, "{}");
    announced.contentLength = cap + 1;
    announced.ending = ScriptedAnswer::Ending::HoldOpen;
    QTest::newRow("length announced over the cap") << announced << false << true;
    // No length to judge by: refused while the body grows.
    QTest::newRow("chunked without end") << endless(ScriptedAnswer::Framing::Chunked) << false << true;
    QTest::newRow("chunked without end, in pieces")
        << endless(ScriptedAnswer::Framing::Chunked) << true << true;
    QTest::newRow("until closed, without end") << endless(ScriptedAnswer::Framing::Close) << false << true;
}

void TestHttpExchange::bodyCap()
{
    QFETCH(ScriptedAnswer, answer);
    QFETCH(bool, inPieces);
    QFETCH(bool, refused);

    ScriptedHttpServer server;
    server.enqueue(answer);
    QNetworkAccessManager network;
    const HttpRequest request { server.baseUrl() + QStringLiteral("/book"), std::nullopt, {}, std::nullopt };
    QByteArray body;
    // The coroutine reaches its captures through the lambda object, so that object must outlive
    // the task; as a named local it does.
    auto reading = [&]() -> QCoro::Task<> {
        auto task = inPieces ? readInPieces(network, request) : readWhole(network, request);
        body = co_await task;
    };
    const QString failure = taskFailure::messageOf<FormatFailure>(reading());
    // The failure text is expected to be empty when the task ends without a failure.
    QCOMPARE(failure, refused ? messages().tooLarge : QString());
    if (!refused)
        QCOMPARE(body, QByteArray(cap, 'x'));
    else // a refused body does not keep its connection
        QTRY_COMPARE(server.openConnections(), 0);
}

QTEST_GUILESS_MAIN(TestHttpExchange)
#include "test_http_exchange.moc"
