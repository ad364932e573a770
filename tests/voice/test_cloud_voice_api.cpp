/*
 * Checks what CloudVoiceApi sends and how it sorts the answers into results and kinds of failure.
 * Each test has its own scripted server, where it queues answers that are served in order, and a
 * CloudClient pointed at it. A call posts JSON to a path ending in the operation's name; outcomeOf
 * waits for it and flattens the result or failure into a CallOutcome that can be compared field by
 * field. What was sent is read back from the server's recorded requests.
 */
#include "app/core/failures.h"
#include "app/net/cloud_client.h"
#include "app/voice/cloud_voice_api.h"
#include "tests/support/call_outcome.h"
#include "tests/support/scripted_http_server.h"

#include <QTest>

// Lets a scripted answer be a column of a test table. The macro must stand at global scope,
// outside the namespace below.
Q_DECLARE_METATYPE(ScriptedAnswer)

namespace {

using namespace std::chrono_literals;

// A JSON object of exactly `size` bytes.
QByteArray objectOfSize(qsizetype size)
{
    // The frame is 11 bytes long and index 9 lies between the two empty quotes, so the filler
    // becomes the text. A size of 15 inserts 4 letters and gives {"text":"aaaa"}; size must not be
    // below 11.
    const QByteArray frame = R"({"text":""})";
    QByteArray body = frame;
    body.insert(9, QByteArray(size - frame.size(), 'a'));
    return body;
}

// Serves as the request for each operation here, since the scripted answers do not depend on what
// is sent.
Json prepareBody()
{
    return Json { { "answer", { { "text", "推拿" } } }, { "revealAnswer", false } };
}

} // namespace

class TestCloudVoiceApi final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sendsOnePostWithTheBearerHeader()
    {
        ScriptedHttpServer server;
        server.enqueue(ScriptedAnswer::body(200, R"({"parts":2,"sourceId":{"k":1}})"));
        server.enqueue(ScriptedAnswer::body(200, R"({"parts":1})"));
        CloudClient cloud(server.baseUrl());
        CloudVoiceApi speech(cloud);

        const CallOutcome withoutToken = outcomeOf(speech.call(QStringLiteral("prepare"), prepareBody()));
        QCOMPARE(withoutToken.kind, QStringLiteral("ok"));
        QCOMPARE(dumpJson(withoutToken.value), R"({"parts":2,"sourceId":{"k":1}})");
        // Set after the first call and on the client, not on speech: the second call must pick it
        // up.
        cloud.setToken(QStringLiteral("abc"));
        QCOMPARE(
            outcomeOf(speech.call(QStringLiteral("synthesize"), prepareBody())).kind, QStringLiteral("ok"));

        const RecordedRequest &first = server.requests().at(0);
        QCOMPARE(first.method, "POST");
        QCOMPARE(first.target, "/api/speech/prepare");
        QCOMPARE(first.header("Content-Type"), "application/json; charset=utf-8");
        QVERIFY(parseJson(first.body) == prepareBody());
        // Sent even without a token: "Bearer " and nothing after it.
        QCOMPARE(first.header("Authorization"), "Bearer");
        QCOMPARE(server.requests().at(1).target, "/api/speech/synthesize");
        QCOMPARE(server.requests().at(1).header("Authorization"), "Bearer abc");
    }

    void answers_data()
    {
        // An empty message means that the text is not compared. Status is 0 where the failure
        // carries no HTTP status, and also for a success.
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("status");
        QTest::newRow("500 with an error text")
            << ScriptedAnswer::body(500, R"({"error":"语音合成失败","cost":{"estimatedYuan":0.01}})")
            << "voice"
            << "语音合成失败" << 500;
        // Without a usable error text the failure gets a general message but keeps the HTTP
        // status; the next row does the same for an error that is an object.
        QTest::newRow("500 with an empty object") << ScriptedAnswer::body(500, "{}") << "voice"
                                                  << "语音暂不可用" << 500;
        QTest::newRow("an error that is not text")
            << ScriptedAnswer::body(400, R"({"error":{"code":1}})") << "voice"
            << "语音暂不可用" << 400;
        // A body that is not JSON counts as a format failure, whatever the status says, so the 502
        // is not passed on.
        QTest::newRow("502 with an HTML page")
            << ScriptedAnswer::body(502, "<html><body>Bad Gateway</body></html>", "text/html") << "format"
            << "" << 0;
        // Valid JSON, but the answer has to be an object.
        QTest::newRow("200 with an array") << ScriptedAnswer::body(200, "[1]") << "type"
                                           << "" << 0;
        // The cap itself is still allowed; the next row shows that a single byte more is refused.
        QTest::newRow("exactly 12 MiB")
            << ScriptedAnswer::body(200, objectOfSize(CloudVoiceApi::answerCap)) << "ok"
            << "" << 0;
        QTest::newRow("one byte more")
            << ScriptedAnswer::body(200, objectOfSize(CloudVoiceApi::answerCap + 1)) << "input"
            << "语音返回内容过大" << 0;
        // With chunked framing no length is known beforehand, so the excess can only be found by
        // counting the bytes as they arrive.
        ScriptedAnswer chunked = ScriptedAnswer::body(200, objectOfSize(CloudVoiceApi::answerCap + 1));
        chunked.framing = ScriptedAnswer::Framing::Chunked;
        QTest::newRow("one byte more, no length announced") << chunked << "input"
                                                            << "语音返回内容过大" << 0;
        QTest::newRow("a head too late") << ScriptedAnswer::silence() << "timeout"
                                         << "" << 0;
    }
    void answers()
    {
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QFETCH(int, status);
        ScriptedHttpServer server;
        server.enqueue(answer);
        CloudClient cloud(server.baseUrl());
        // The short limit for the head ends the silent row after half a second, while 30 seconds
        // leave room for the bodies of 12 MiB.
        CloudVoiceApi speech(cloud, VoiceCallLimits { .head = 500ms, .whole = 30s });
        const CallOutcome outcome = outcomeOf(speech.call(QStringLiteral("transcribe"), prepareBody()));
        QCOMPARE(outcome.kind, kind);
        if (!message.isEmpty())
            QCOMPARE(outcome.message, message);
        QCOMPARE(outcome.status, status);
        // A voice failure also hands over the raw body, which these rows send as their first
        // chunk.
        if (kind == u"voice")
            QCOMPARE(outcome.body, server.requests().empty() ? QByteArray() : answer.chunks.at(0).bytes);
    }

    void aRedirectIsNotFollowed()
    {
        ScriptedHttpServer server;
        ScriptedAnswer moved = ScriptedAnswer::body(302, "{}");
        moved.headers.append(std::pair<QByteArray, QByteArray>("Location", "/api/speech/elsewhere"));
        server.enqueue(moved);
        // Bait: if the redirect were followed, this answer would turn the outcome into a success
        // and a second request would be recorded.
        server.enqueue(ScriptedAnswer::body(200, R"({"text":"followed"})"));
        CloudClient cloud(server.baseUrl());
        CloudVoiceApi speech(cloud);
        const CallOutcome outcome = outcomeOf(speech.call(QStringLiteral("transcribe"), prepareBody()));
        QCOMPARE(outcome.kind, QStringLiteral("voice"));
        QCOMPARE(outcome.status, 302);
        QCOMPARE(outcome.message, QStringLiteral("语音暂不可用"));
        QCOMPARE(server.requests().size(), std::size_t(1));
    }

    void cancelEndsTheCallInProgress()
    {
        ScriptedHttpServer server;
        // The head arrives but the body does not, which keeps the call open until it is cancelled.
        server.enqueue(ScriptedAnswer::headThenSilence());
        CloudClient cloud(server.baseUrl());
        CloudVoiceApi speech(cloud);
        auto call = settleCall(speech.call(QStringLiteral("synthesize"), prepareBody()));
        // Cancelling before the request has reached the server would not test a call in progress,
        // so both the request and its connection are awaited first.
        QTRY_COMPARE(server.requests().size(), std::size_t(1));
        QTRY_COMPARE(server.openConnections(), 1);
        speech.cancel();
        // The cancelled call must end with a failure of its own instead of waiting on.
        QCOMPARE(QCoro::waitFor(call).kind, QStringLiteral("connection"));
        // Seen from the server's side: the cancel has to close the connection, not just give up on
        // the answer.
        QTRY_COMPARE(server.openConnections(), 0);
        // The next call has its own client.
        server.enqueue(ScriptedAnswer::body(200, "{}"));
        QCOMPARE(outcomeOf(speech.call(QStringLiteral("prepare"), prepareBody())).kind, QStringLiteral("ok"));
    }
};

// No widgets are used, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(TestCloudVoiceApi)
#include "test_cloud_voice_api.moc"
