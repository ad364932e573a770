/*
 * Runs the cloud client against a local scripted HTTP server and checks what it sends and how each
 * kind of answer or break is classified. A test queues an answer or sets a handler, makes a call,
 * and reads the outcome as a kind: ok, cloud, type, format, timeout or connection. Where something
 * must happen during a call, the call is started as a pending task and the test waits for the
 * server's requestReceived signal before acting. The server records requests, so tests can also
 * prove that none was sent.
 */
#include "app/core/failures.h"
#include "app/net/cloud_client.h"
#include "tests/support/call_outcome.h"
#include "tests/support/scripted_http_server.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// Lets QtTest carry a ScriptedAnswer as a data column and fetch it again by type.
Q_DECLARE_METATYPE(ScriptedAnswer)

namespace {

using namespace std::chrono_literals;

// QtTest stores a bare string literal in a row as a QString, which would not match a QByteArray
// column; wrapping it here gives the right type.
QByteArray utf8(const char *text)
{
    return QByteArray(text);
}

} // namespace

class TestCloudClient final : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls init and cleanup around each test function and each data row, so request counts
    // and queued answers start from nothing. The checks for exactly one request depend on that.
    void init() { m_server = std::make_unique<ScriptedHttpServer>(); }
    void cleanup() { m_server.reset(); }

    void requestHeadersAndBody_data();
    void requestHeadersAndBody();
    void tokenIsReadPerCall();
    void answers_data();
    void answers();
    void answerArrivesInPieces();
    void wholeAnswerHasOneLimit_data();
    void wholeAnswerHasOneLimit();
    void brokenConnections_data();
    void brokenConnections();
    void connectionRefused();
    void closeFailsCallsInFlightAndLater();
    void destroyingTheClientDuringACall();
    void overlappingCalls();

private:
    // The client is returned as a temporary and so built directly in the caller's variable, with
    // no copy or move. Ten seconds is enough to keep the limit out of tests that are not about it.
    [[nodiscard]] CloudClient client(std::chrono::milliseconds limit = 10s) const
    {
        return CloudClient(m_server->baseUrl(), limit);
    }

    std::unique_ptr<ScriptedHttpServer> m_server;
};

void TestCloudClient::requestHeadersAndBody_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("token"); // empty: signed out
    QTest::addColumn<bool>("hasBody");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("sentBody");

    // A GET is expected to carry a Content-Type too, without the charset that a POST adds.
    QTest::newRow("GET signed out") << "/api/me" << QString() << false << QByteArray() << utf8("GET")
                                    << utf8("application/json") << QByteArray();
    QTest::newRow("GET signed in, query kept")
        << "/api/admin/billing?userId=0f0e-1&page=2"
        << "tok-1" << false << QByteArray() << utf8("GET") << utf8("application/json") << QByteArray();
    QTest::newRow("POST empty object") << "/api/auth/logout"
                                       << "tok-2" << true << utf8("{}") << utf8("POST")
                                       << utf8("application/json; charset=utf-8") << utf8("{}");
    // The body is parsed and written out again, so the spaces in the input are gone from the
    // expected bytes while the Chinese text stays as plain UTF-8.
    QTest::newRow("POST compact UTF-8")
        << "/api/teach" << QString() << true << utf8(R"({ "question" : "肩颈推拿？", "history": [] })")
        << utf8("POST") << utf8("application/json; charset=utf-8")
        << utf8(R"({"question":"肩颈推拿？","history":[]})");
}

void TestCloudClient::requestHeadersAndBody()
{
    QFETCH(QString, path);
    QFETCH(QString, token);
    QFETCH(bool, hasBody);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, sentBody);

    m_server->enqueue(ScriptedAnswer::body(200, "{}"));
    CloudClient cloud = client();
    if (!token.isEmpty())
        cloud.setToken(token);
    // Whether a body is passed decides the method: nullopt gives a GET, and even an empty object
    // gives a POST.
    const CallOutcome outcome
        = outcomeOf(cloud.call(path, hasBody ? std::optional<Json>(parseJson(body)) : std::nullopt));
    QCOMPARE(outcome.kind, QStringLiteral("ok"));

    QCOMPARE(m_server->requests().size(), std::size_t { 1 });
    const RecordedRequest &request = m_server->requests().front();
    QCOMPARE(request.method, method);
    QCOMPARE(request.target, path.toUtf8());
    QCOMPARE(request.header("Content-Type"), std::optional(contentType));
    // The header lookup gives an optional, so the signed-out rows require the header to be absent,
    // not merely empty.
    QCOMPARE(request.header("Authorization"),
        token.isEmpty() ? std::nullopt : std::optional(QByteArray("Bearer " + token.toUtf8())));
    QCOMPARE(request.body, sentBody);
}

void TestCloudClient::tokenIsReadPerCall()
{
    // A handler serves all three calls, where a queue would need an answer for each.
    m_server->setHandler([](const RecordedRequest &) { return ScriptedAnswer::body(200, "{}"); });
    CloudClient cloud = client();
    QCOMPARE(outcomeOf(cloud.call(QStringLiteral("/api/me"))).kind, QStringLiteral("ok"));
    cloud.setToken(QStringLiteral("after-login"));
    QCOMPARE(outcomeOf(cloud.call(QStringLiteral("/api/me"))).kind, QStringLiteral("ok"));
    // Clearing the token has to remove the header again; the third request is checked for that.
    cloud.setToken(std::nullopt);
    QCOMPARE(outcomeOf(cloud.call(QStringLiteral("/api/me"))).kind, QStringLiteral("ok"));

    const auto &requests = m_server->requests();
    QCOMPARE(requests.size(), std::size_t { 3 });
    QCOMPARE(requests[0].header("Authorization"), std::nullopt);
    QCOMPARE(requests[1].header("Authorization"), std::optional(utf8("Bearer after-login")));
    QCOMPARE(requests[2].header("Authorization"), std::nullopt);
}

void TestCloudClient::answers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message"); // for cloud failures

    const QString unavailable = QStringLiteral("服务暂时不可用");
    QTest::newRow("200 object") << 200 << utf8(R"({"id":"u1","name":"李"})") << "ok" << QString();
    QTest::newRow("200 with error field still succeeds")
        << 200 << utf8(R"({"error":"x"})") << "ok" << QString();
    // 200 is the one status here that succeeds. A 201 is a cloud failure, carrying the server's
    // error text if there is one and the general message otherwise.
    QTest::newRow("201 object") << 201 << utf8(R"({"ok":true})") << "cloud" << unavailable;
    QTest::newRow("201 with error text") << 201 << utf8(R"({"error":"已创建"})") << "cloud"
                                         << "已创建";
    QTest::newRow("400 error text") << 400 << utf8(R"({"error":"用户名或密码错误"})") << "cloud"
                                    << "用户名或密码错误";
    // Qt reports these statuses as errors of its own; they are still answers.
    for (const int status : { 403, 404, 405, 407, 409, 410, 416, 422, 429, 501 })
        QTest::addRow("%d error text", status) << status << utf8(R"({"error":"拒绝"})") << "cloud"
                                               << "拒绝";
    // A missing or null error falls back to the general message; a number, in the row after next,
    // is a wrong type and not a message.
    QTest::newRow("401 error missing") << 401 << utf8("{}") << "cloud" << unavailable;
    QTest::newRow("503 error null") << 503 << utf8(R"({"error":null})") << "cloud" << unavailable;
    QTest::newRow("500 error number") << 500 << utf8(R"({"error":42})") << "type" << QString();
    // A body that is not JSON gives "format" and not "cloud", although the status already says the
    // call failed; the empty body below is treated alike.
    QTest::newRow("500 HTML page") << 500 << utf8("<html><body>Bad gateway</body></html>") << "format"
                                   << QString();
    QTest::newRow("502 empty body") << 502 << QByteArray() << "format" << QString();
    // Valid JSON that is not an object is a "type" failure, even with status 200.
    QTest::newRow("200 array") << 200 << utf8("[]") << "type" << QString();
    QTest::newRow("200 null") << 200 << utf8("null") << "type" << QString();
    // The byte 0xFF cannot occur in UTF-8, so the text is refused although its JSON structure is
    // sound.
    QTest::newRow("200 malformed UTF-8") << 200 << QByteArray("{\"a\":\"\xff\"}") << "format" << QString();
    QTest::newRow("200 trailing text") << 200 << utf8(R"({"a":1} x)") << "format" << QString();
    // Copying or printing such a value would overflow the stack.
    QTest::newRow("200 nested 100 000 deep")
        << 200 << "{\"a\":" + QByteArray(100'000, '[') + QByteArray(100'000, ']') + "}"
        << "format" << QString();
    // This number is 2 to the power of 63, one more than the largest signed 64-bit integer,
    // 9223372036854775807.
    QTest::newRow("200 integer above the 64-bit range")
        << 200 << utf8(R"({"page":9223372036854775808})") << "format" << QString();
}

void TestCloudClient::answers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, kind);
    QFETCH(QString, message);

    m_server->enqueue(ScriptedAnswer::body(status, body));
    CloudClient cloud = client();
    const CallOutcome outcome = outcomeOf(cloud.call(QStringLiteral("/api/me")));
    QCOMPARE(outcome.kind, kind);
    // Message and status are compared for cloud failures only; for the other failures the kind
    // alone is checked.
    if (kind == QStringLiteral("ok"))
        QCOMPARE(dumpJson(outcome.value), dumpJson(parseJson(body)));
    if (kind == QStringLiteral("cloud")) {
        QCOMPARE(outcome.message, message);
        QCOMPARE(outcome.status, status);
    }
}

void TestCloudClient::answerArrivesInPieces()
{
    // Scripted pieces, then pieces pushed while the call waits.
    ScriptedAnswer scripted = ScriptedAnswer::headThenSilence();
    // The first piece ends inside a string, so parsing it before the second arrives 50 ms later
    // would fail.
    scripted.chunks = { { R"({"text":"推)" }, { R"(拿"})", 50ms } };
    scripted.ending = ScriptedAnswer::Ending::Finish;
    m_server->enqueue(scripted);
    // Queued answers are used in order: the scripted one serves /a, this open-ended one serves /b
    // and is filled by the pushes below.
    m_server->enqueue(ScriptedAnswer::headThenSilence());
    CloudClient cloud = client();
    QCOMPARE(dumpJson(outcomeOf(cloud.call(QStringLiteral("/a"))).value), QByteArray(R"({"text":"推拿"})"));

    // The spy exists before the call starts, so the signal cannot be missed.
    QSignalSpy received(m_server.get(), &ScriptedHttpServer::requestReceived);
    QCoro::Task<CallOutcome> pending = settleCall(cloud.call(QStringLiteral("/b")));
    QVERIFY(received.wait());
    // The signal's first argument identifies the request, and push and finish use it to address
    // the right connection.
    const int request = received.front().front().toInt();
    // The pieces `{"n"` and `:2}` make up one object; finish() then ends the answer so that the
    // call can return.
    m_server->push(request, R"({"n")");
    m_server->push(request, ":2}");
    m_server->finish(request);
    QCOMPARE(dumpJson(QCoro::waitFor(std::move(pending)).value), QByteArray(R"({"n":2})"));
}

void TestCloudClient::wholeAnswerHasOneLimit_data()
{
    QTest::addColumn<ScriptedAnswer>("answer");

    QTest::newRow("no answer at all") << ScriptedAnswer::silence();
    QTest::newRow("head, then silence") << ScriptedAnswer::headThenSilence();
    // Bytes keep coming, so only a limit on the whole answer ends the call.
    ScriptedAnswer trickle = ScriptedAnswer::headThenSilence();
    // Spaces are legal between JSON tokens, so the body is never complete and never wrong. With
    // one every 100 ms, a limit on idle time alone would never fire.
    trickle.chunks.push_back({ "{\"a\":" });
    trickle.repeat = ScriptedChunk { " ", 100ms };
    QTest::newRow("body trickles forever") << trickle;
}

void TestCloudClient::wholeAnswerHasOneLimit()
{
    QFETCH(ScriptedAnswer, answer);

    m_server->enqueue(answer);
    CloudClient cloud = client(1s);
    QElapsedTimer clock;
    clock.start();
    const CallOutcome outcome = outcomeOf(cloud.call(QStringLiteral("/api/teach"), Json::object()));
    QCOMPARE(outcome.kind, QStringLiteral("timeout"));
    QCOMPARE(outcome.message, QStringLiteral("请求超时，请稍后再试"));
    // The floor lies 100 ms below the one-second limit, which leaves room for an imprecise timer.
    QVERIFY2(clock.elapsed() >= 900, "the limit ended the call early");
    // The abandoned request does not keep its connection.
    QTRY_COMPARE(m_server->openConnections(), 0);
}

void TestCloudClient::brokenConnections_data()
{
    QTest::addColumn<ScriptedAnswer>("answer");

    ScriptedAnswer cut = ScriptedAnswer::body(200, R"({"a":)");
    // Five bytes are sent where the header promises 100, so the client can tell that the body was
    // cut short.
    cut.contentLength = 100;
    cut.ending = ScriptedAnswer::Ending::Drop;
    QTest::newRow("closed mid-body") << cut;
    // No chunked case: Qt 6.4 may take a chunked body cut off by the peer as complete.
    ScriptedAnswer nothing;
    // Raw framing with no chunks means that not even a status line is sent.
    nothing.framing = ScriptedAnswer::Framing::Raw;
    QTest::newRow("closed without an answer") << nothing;
}

void TestCloudClient::brokenConnections()
{
    QFETCH(ScriptedAnswer, answer);

    // The handler gives the same answer however often it is asked, so a request repeated on a new
    // connection meets the same break and not an empty queue.
    m_server->setHandler([answer](const RecordedRequest &) { return answer; });
    CloudClient cloud = client();
    const CallOutcome outcome = outcomeOf(cloud.call(QStringLiteral("/api/me")));
    QCOMPARE(outcome.kind, QStringLiteral("connection"));
    QVERIFY(!outcome.message.isEmpty());
}

void TestCloudClient::connectionRefused()
{
    // Listening briefly makes the system pick a free port. Once the listener is closed nobody
    // accepts there, and the connection is refused.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();

    CloudClient cloud(QStringLiteral("http://127.0.0.1:%1").arg(port), 10s);
    QCOMPARE(outcomeOf(cloud.call(QStringLiteral("/api/me"))).kind, QStringLiteral("connection"));
}

void TestCloudClient::closeFailsCallsInFlightAndLater()
{
    m_server->enqueue(ScriptedAnswer::silence());
    CloudClient cloud = client();
    QSignalSpy received(m_server.get(), &ScriptedHttpServer::requestReceived);
    QCoro::Task<CallOutcome> pending = settleCall(cloud.call(QStringLiteral("/api/teach"), Json::object()));
    // Makes sure that the request has reached the server, so close() hits a call in flight and not
    // one still being set up.
    QVERIFY(received.wait());

    cloud.close();
    QCOMPARE(QCoro::waitFor(std::move(pending)).kind, QStringLiteral("connection"));
    QCOMPARE(outcomeOf(cloud.call(QStringLiteral("/api/me"))).kind, QStringLiteral("connection"));
    // Still one request: the call made after close() failed without reaching the server.
    QCOMPARE(m_server->requests().size(), std::size_t { 1 });
    QTRY_COMPARE(m_server->openConnections(), 0);
}

void TestCloudClient::destroyingTheClientDuringACall()
{
    m_server->enqueue(ScriptedAnswer::silence());
    // Held by pointer so that the client can be destroyed while the call's task lives on in this
    // function.
    auto cloud = std::make_unique<CloudClient>(m_server->baseUrl(), 10s);
    QSignalSpy received(m_server.get(), &ScriptedHttpServer::requestReceived);
    QCoro::Task<CallOutcome> pending = settleCall(cloud->call(QStringLiteral("/api/me")));
    QVERIFY(received.wait());

    // The pending task must still finish, with a connection failure, although the client it came
    // from is gone.
    cloud.reset();
    QCOMPARE(QCoro::waitFor(std::move(pending)).kind, QStringLiteral("connection"));
}

void TestCloudClient::overlappingCalls()
{
    // The first answer comes late; the second call is not queued behind it.
    ScriptedAnswer slow = ScriptedAnswer::body(200, R"({"n":1})");
    // Only the first chunk is delayed, which gives the second call a second in which to overtake.
    slow.chunks.front().delay = 1s;
    // Answers are picked by path, so the result does not depend on which request arrives first.
    m_server->setHandler([slow](const RecordedRequest &request) {
        return request.target == "/slow" ? slow : ScriptedAnswer::body(200, R"({"n":2})");
    });
    CloudClient cloud = client();
    QCoro::Task<CallOutcome> first = settleCall(cloud.call(QStringLiteral("/slow")));
    const CallOutcome second = outcomeOf(cloud.call(QStringLiteral("/fast")));
    QCOMPARE(dumpJson(second.value), QByteArray(R"({"n":2})"));
    // The first call must still be waiting here; had the client queued its calls, it would already
    // have finished.
    QVERIFY(!first.isReady());
    QCOMPARE(dumpJson(QCoro::waitFor(std::move(first)).value), QByteArray(R"({"n":1})"));
}

// Sockets and timers need an event loop but no window system, so a core application is enough.
QTEST_GUILESS_MAIN(TestCloudClient)
#include "test_cloud_client.moc"
