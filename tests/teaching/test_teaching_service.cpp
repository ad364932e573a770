/*
 * Runs the cloud teaching service against a scripted HTTP server and checks both directions: the
 * exact bytes of the request, and the answer, failure, progress and deltas that come back. A test
 * queues a scripted answer, starts teach() or quick(), and hands the task to settle(), which turns
 * success or failure into a comparable Outcome. The answer is queued first because a task starts
 * running before anything awaits it. Data tables cover request bodies, outcomes and time limits,
 * while the cancel and destruction tests step through a stream that is held open.
 */
#include "app/core/failures.h"
#include "app/core/request_id.h"
#include "app/net/cloud_client.h"
#include "app/teaching/teaching_service.h"
#include "tests/support/scripted_http_server.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QtTest>

#include <qcoro/qcorotask.h>

using namespace std::chrono_literals;

// Lets the data tables carry these two types as columns for QFETCH.
Q_DECLARE_METATYPE(ScriptedAnswer)
Q_DECLARE_METATYPE(QuickLimits)

namespace {

// Timeouts, dropped connections, cancelling and unreadable stream data are all expected to end in
// this one message.
const QString connectionLost = QStringLiteral("快问连接中断或超时，未保存半截回答。");

// Both sections and the quiz cite e1, the one evidence entry, so the lesson passes the evidence
// check. The unknown key "extra" and the key order matter too: the lesson row compares the parsed
// and dumped answer with this text byte for byte.
const QByteArray lessonJson
    = R"({"data":{"title":"一指禅推法","sections":[{"heading":"要领","body":"沉肩垂肘","kind":"fact","evidence_ids":["e1"]},)"
      R"({"heading":"比喻","body":"像钟摆","kind":"analogy","evidence_ids":["e1"]}],)"
      R"("quiz":{"question":"要领？","answer":"沉肩","evidence_ids":["e1"]},"extra":1},)"
      R"("evidence":[{"id":"e1","text":"原文","document":"book36_p10-20.pdf","fragmentPage":2}]})";
// Serves both as the data of a done event and as the expected result, so the quick answer must
// give back its fields, cost included, in this order.
const QByteArray doneJson = R"({"type":"quick","title":"标题","text":"完整回答","cost":{"yuan":1}})";

// The blank line at the end is what completes an event. The data has to be a single line, because
// a line feed inside it would end the data field early.
QByteArray sse(const QByteArray &name, const QByteArray &data)
{
    return "event: " + name + "\ndata: " + data + "\n\n";
}

// An event-stream answer: one chunk per piece, each after `gap`.
ScriptedAnswer stream(const QByteArrayList &pieces,
    ScriptedAnswer::Ending ending = ScriptedAnswer::Ending::Finish, std::chrono::milliseconds gap = 0ms)
{
    // With HoldOpen the connection stays up after the last piece, so the test decides how the
    // stream ends; the default closes it in the regular way.
    ScriptedAnswer answer;
    answer.headers.append({ QByteArray("Content-Type"), QByteArray("text/event-stream; charset=utf-8") });
    answer.framing = ScriptedAnswer::Framing::Chunked;
    answer.ending = ending;
    for (const QByteArray &piece : pieces)
        answer.chunks.push_back({ piece, gap });
    return answer;
}

// The fixed title is the one fullTurns() writes into its expected JSON, so the two have to change
// together.
StudyTurn quickTurn(const QString &question, const QString &text)
{
    QuickAnswer answer;
    answer.title = QStringLiteral("标题");
    answer.text = text;
    return StudyTurn { question, teachingMode::explain, std::make_shared<QuickAnswer>(answer) };
}

// Numbering starts at 1, so the number in a question is its position in the history and shows
// which turns were sent.
std::vector<StudyTurn> numberedTurns(int count)
{
    std::vector<StudyTurn> turns;
    for (int i = 1; i <= count; ++i)
        turns.push_back(quickTurn(QStringLiteral("问题%1").arg(i), QStringLiteral("回答%1").arg(i)));
    return turns;
}

// The history a teach request should carry for turns `from` to `to`, both included. arg() fills
// both %1 marks with the same number, so fullTurns(4, 9) gives six objects, from 问题4 with 回答4 to
// 问题9 with 回答9.
QByteArray fullTurns(int from, int to)
{
    QByteArrayList turns;
    for (int i = from; i <= to; ++i)
        turns << QStringLiteral(R"({"question":"问题%1","mode":"讲解","responseMode":"quick",)"
                                R"("lesson":{"type":"quick","title":"标题","text":"回答%1"}})")
                     .arg(i)
                     .toUtf8();
    return '[' + turns.join(',') + ']';
}

// One comparable form for success and failure. The status stays 0 except for a cloud failure,
// which brings its HTTP status.
struct Outcome {
    QString result; // the answer's JSON, or the failure's message
    QString kind; // "answer", "cloud", "teaching" or "other"
    int status = 0;
};

// QCoro 0.8's waitFor never returns when the task fails, and it needs a default-constructible
// result: the outcome is settled inside a coroutine that cannot fail.
template<typename T> QCoro::Task<Outcome> outcomeOf(QCoro::Task<T> task)
{
    // Handlers are tried from the top, so the general Failure stands last and takes just what the
    // two specific ones let through.
    try {
        const T answer = co_await std::move(task);
        co_return Outcome { QString::fromUtf8(dumpJson(answer.toJson())), QStringLiteral("answer") };
    } catch (const CloudFailure &failure) {
        co_return Outcome { failure.message(), QStringLiteral("cloud"), failure.status() };
    } catch (const TeachingFailure &failure) {
        co_return Outcome { failure.message(), QStringLiteral("teaching") };
    } catch (const Failure &failure) {
        co_return Outcome { failure.message(), QStringLiteral("other") };
    }
}

// Consumes the task and runs an event loop until its outcome is there, so network events and
// timers go on meanwhile.
template<typename T> Outcome settle(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(outcomeOf(std::move(task)));
}

// The scripted service and a signed-in teaching service in front of it.
struct Fixture {
    // Members are built in the order they are declared below: the client needs the server's
    // address and the service needs the client. Reordering the fields would break this.
    explicit Fixture(QuickLimits limits = {})
        : service(cloud, {}, limits)
    {
        cloud.setToken(QStringLiteral("tok"));
    }

    // Returns the running task without waiting for it. The callbacks write into this fixture, so
    // it must outlive the task.
    QCoro::Task<QuickAnswer> quick(std::vector<StudyTurn> history = {})
    {
        return service.quick(
            QStringLiteral("推拿是什么？"), teachingMode::explain, std::move(history),
            [this](const QString &text) { progress << text; },
            [this](const QString &text) { deltas << text; });
    }

    ScriptedHttpServer server;
    CloudClient cloud { server.baseUrl() };
    CloudTeachingService service;
    QStringList progress;
    QStringList deltas;
};

} // namespace

class TestTeachingService : public QObject {
    Q_OBJECT

private slots:
    void requestIds();
    void requestBodies_data();
    void requestBodies();
    void teachOutcomes_data();
    void teachOutcomes();
    void quickOutcomes_data();
    void quickOutcomes();
    void timeLimits_data();
    void timeLimits();
    void cancelMidStream();
    void cancelReachesOnlyTheNewest();
    void serviceDestroyedMidStream();
};

void TestTeachingService::requestIds()
{
    // Stricter than a random UUID in general: the fourth group has to begin with 8, where the
    // standard also allows 9, a and b.
    const QRegularExpression shape(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-8[0-9a-f]{3}-[0-9a-f]{12}$"));
    QSet<QString> ids;
    QSet<QChar> digits;
    // Four hyphens and two fixed digits leave 30 drawn digits per id, so 300 ids give 9000 draws.
    // That is enough for a missing hex digit to mean a faulty draw and not bad luck.
    for (int i = 0; i < 300; ++i) {
        const QString id = newRequestId();
        QVERIFY2(shape.match(id).hasMatch(), qPrintable(id));
        QCOMPARE(id.size(), 36);
        // The third group starts at 8 + 1 + 4 + 1 = 14, and the fourth five places later, at 19.
        QCOMPARE(id[14], u'4');
        QCOMPARE(id[19], u'8');
        ids.insert(id);
        for (QChar digit : id)
            digits.insert(digit);
    }
    QCOMPARE(ids.size(), 300);
    QCOMPARE(digits.size(), 17); // the hyphen and every hex digit: all 16 are drawn, not only some
}

void TestTeachingService::requestBodies_data()
{
    QTest::addColumn<bool>("quick");
    QTest::addColumn<int>("turns"); // numbered quick turns, or -1 for the long-text turns
    QTest::addColumn<QByteArray>("expected"); // %ID% stands for the request id

    // The bodies are compared as bytes, so key order and the lack of spaces are part of the
    // expectation. A thought request has no responseMode, while a quick one names it right after
    // the id.
    const QByteArray thoughtHead
        = R"({"requestId":"%ID%","question":"推拿是什么？","mode":"讲解","history":)";
    const QByteArray quickHead
        = R"({"requestId":"%ID%","responseMode":"quick","question":"推拿是什么？","mode":"讲解","history":)";
    QTest::newRow("thought, no history") << false << 0 << thoughtHead + "[]}";
    // Teach sends the last six turns with their whole lesson; turns 1 to 3 are dropped.
    QTest::newRow("thought, 9 turns send 4 to 9") << false << 9 << thoughtHead + fullTurns(4, 9) + '}';
    QTest::newRow("quick, no history") << true << 0 << quickHead + "[]}";
    // Quick sends the last two turns, cut down to the question and the lesson's text, without mode
    // or title.
    QTest::newRow("quick, 5 turns send 4 and 5") << true << 5
                                                 << quickHead
            + R"([{"question":"问题4","lesson":{"text":"回答4"}},{"question":"问题5","lesson":{"text":"回答5"}}]})";
    // 400 units would split the pair at the end of the question: it is left out whole.
    // 700 code points of the lesson text: 8 + line feed + 691 characters outside the BMP.
    const QByteArray longQuestion = QByteArray(399, 'q');
    // The section bodies are joined by a line feed and their headings are left out. The line feed
    // is written escaped below, as it appears inside a JSON string.
    QByteArray lessonText = QByteArray("沉肩垂肘").repeated(2) + "\n" + QByteArray("😀").repeated(691);
    QTest::newRow("quick, cuts at 400 units and 700 code points")
        << true << -1
        << quickHead + R"([{"question":")" + QByteArray(400, 'p') + R"(","lesson":{"text":")"
            + QByteArray("回").repeated(700) + R"("}},{"question":")" + longQuestion
            + R"(","lesson":{"text":")" + lessonText.replace("\n", "\\n") + R"("}}]})";
}

void TestTeachingService::requestBodies()
{
    QFETCH(bool, quick);
    QFETCH(int, turns);
    QFETCH(QByteArray, expected);

    // The row marked -1 starts from an empty history and gets its two long turns below.
    std::vector<StudyTurn> history = numberedTurns(std::max(turns, 0));
    if (turns < 0) {
        // 1000 units of each: the question should arrive as 400 and the text as 700. 0x56DE is the
        // character 回 of the expected body.
        history.push_back(quickTurn(QString(1000, u'p'), QString(1000, QChar(0x56DE))));
        Json lesson = Json::parse(lessonJson.toStdString());
        lesson["data"]["sections"][0]["body"] = "沉肩垂肘沉肩垂肘";
        lesson["data"]["sections"][1]["body"] = QByteArray("😀").repeated(700).toStdString();
        // 399 letters and a surrogate pair make 401 units. A cut at 400 would keep half the pair,
        // so 399 are expected.
        history.push_back(StudyTurn { QString(399, u'q') + QStringLiteral("😀"), teachingMode::review,
            std::make_shared<Lesson>(Lesson::fromJson(lesson)) });
    }

    Fixture fixture;
    // Each kind of request gets the answer it can read, an event stream for quick and plain JSON
    // for teach, so that a failure here points to the request.
    const Outcome outcome = [&] {
        if (quick) {
            fixture.server.enqueue(stream({ sse("done", doneJson) }));
            return settle(fixture.quick(history));
        }
        fixture.server.enqueue(ScriptedAnswer::body(200, lessonJson));
        return settle(
            fixture.service.teach(QStringLiteral("推拿是什么？"), teachingMode::explain, history, {}));
    }();
    QCOMPARE(outcome.kind, QStringLiteral("answer"));

    QCOMPARE(fixture.server.requests().size(), 1u);
    const RecordedRequest &request = fixture.server.requests()[0];
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.target, QByteArray("/api/teach"));
    QVERIFY(request.header("Content-Type").value_or("").startsWith("application/json"));
    QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok"));
    // The id is new for each request, so it is read from the body and put into the expectation.
    // The text before it, {"requestId":", is 14 bytes long.
    const QByteArray id = request.body.mid(14, 36);
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f-]{36}$")).match(QString::fromLatin1(id)).hasMatch());
    QCOMPARE(request.body, expected.replace("%ID%", id));
}

void TestTeachingService::teachOutcomes_data()
{
    QTest::addColumn<ScriptedAnswer>("answer");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("status");

    QTest::newRow("lesson") << ScriptedAnswer::body(200, lessonJson) << "answer"
                            << QString::fromUtf8(lessonJson) << 0;
    QByteArray unbacked = lessonJson;
    // The trailing },{ occurs just after the first section, so the second section and the quiz
    // keep citing e1. No evidence entry has the id e2.
    unbacked.replace(R"("evidence_ids":["e1"]},{)", R"("evidence_ids":["e2"]},{)");
    QTest::newRow("section cites missing evidence") << ScriptedAnswer::body(200, unbacked) << "other"
                                                    << QStringLiteral("教学内容缺少可核对的教材依据") << 0;
    QTest::newRow("error status") << ScriptedAnswer::body(429, R"({"error":"今日额度已用完"})") << "cloud"
                                  << QStringLiteral("今日额度已用完") << 429;
    // Wrapped, the page came back as a negative number.
    QByteArray pageAboveRange = lessonJson;
    // This is 2^63, one more than a signed 64-bit integer can hold.
    pageAboveRange.replace(R"("fragmentPage":2)", R"("fragmentPage":9223372036854775808)");
    QTest::newRow("evidence page above the 64-bit range")
        << ScriptedAnswer::body(200, pageAboveRange) << "other" << QStringLiteral("数据不是有效的 JSON") << 0;
}

void TestTeachingService::teachOutcomes()
{
    QFETCH(ScriptedAnswer, answer);
    QFETCH(QString, kind);
    QFETCH(QString, result);
    QFETCH(int, status);

    Fixture fixture;
    fixture.server.enqueue(answer);
    QStringList progress;
    const Outcome outcome = settle(fixture.service.teach(QStringLiteral("推拿是什么？"),
        teachingMode::explain, {}, [&](const QString &text) { progress << text; }));
    // The progress text comes exactly once, before the outcome is known, so the failing rows
    // expect it as well.
    QCOMPARE(progress, QStringList { QStringLiteral("正在梳理知识并核对讲解…") });
    QCOMPARE(outcome.result, result);
    QCOMPARE(outcome.kind, kind);
    QCOMPARE(outcome.status, status);
}

void TestTeachingService::quickOutcomes_data()
{
    QTest::addColumn<ScriptedAnswer>("answer");
    QTest::addColumn<QStringList>("progress");
    QTest::addColumn<QStringList>("deltas");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("status");

    const QByteArray progress = sse("progress", R"({"text":"检索教材"})");
    const QByteArray delta = sse("delta", R"({"text":"推拿"})");
    const QStringList noText;
    // Traces what the parser must pass over: a comment line, an event without a name, an unknown
    // event whose text has the wrong type, and a delta after done. The real delta is split after 9
    // bytes, inside its name ("event: de" and "lta"), so lines have to be put together across
    // chunks.
    QTest::newRow("one delta then done")
        << stream({ ": keep-alive\n", "data: {}\n\n", progress, delta.left(9), delta.mid(9),
               sse("other", R"({"text":1})"), sse("done", doneJson), sse("delta", R"({"text":"晚了"})") })
        << QStringList { "检索教材" } << QStringList { "推拿" } << "answer" << QString::fromUtf8(doneJson)
        << 0;
    QTest::newRow("error status with error") << ScriptedAnswer::body(503, R"({"error":"服务繁忙"})") << noText
                                             << noText << "cloud" << QStringLiteral("服务繁忙") << 503;
    // Without an error text in the body a fixed message is used, but the HTTP status is still
    // kept.
    QTest::newRow("401 without error") << ScriptedAnswer::body(401, "{}") << noText << noText << "cloud"
                                       << QStringLiteral("快问暂不可用") << 401;
    // The body cannot be read as JSON, so the outcome is a teaching failure and the 502 is not
    // passed on.
    QTest::newRow("error status with a page that is not JSON")
        << ScriptedAnswer::body(502, "<html>bad gateway</html>", "text/html") << noText << noText
        << "teaching" << connectionLost << 0;
    // The body itself is a complete done event; the content type alone makes the answer fail.
    QTest::newRow("wrong content type")
        << ScriptedAnswer::body(200, sse("done", doneJson)) << noText << noText << "teaching"
        << QStringLiteral("快问服务返回格式不正确") << 0;
    // Deltas are handed on as they arrive, so one already delivered stays with the caller although
    // the answer fails.
    QTest::newRow("stream ends before done")
        << stream({ delta }) << noText << QStringList { "推拿" } << "teaching"
        << QStringLiteral("连接中断，快问未完成，未保存半截回答。") << 0;
    // Qt 6.4 does not always report a chunked body cut off between chunks, so the cut falls in the head.
    ScriptedAnswer cutHead;
    cutHead.framing = ScriptedAnswer::Framing::Raw;
    cutHead.ending = ScriptedAnswer::Ending::Drop;
    // One line end and no blank line: the head is never complete when the connection drops.
    cutHead.chunks.push_back({ "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n" });
    QTest::newRow("connection dropped in the head")
        << cutHead << noText << noText << "teaching" << connectionLost << 0;
    QTest::newRow("error event with text")
        << stream({ delta, sse("error", R"({"error":"问题超出教材范围"})") }) << noText
        << QStringList { "推拿" } << "teaching" << QStringLiteral("问题超出教材范围") << 0;
    QTest::newRow("error event without text") << stream({ sse("error", "{}") }) << noText << noText
                                              << "teaching" << QStringLiteral("快问未完成") << 0;
    QTest::newRow("error event with null") << stream({ sse("error", R"({"error":null})") }) << noText
                                           << noText << "teaching" << QStringLiteral("快问未完成") << 0;
    // Two spaces count as no text, so a done event alone does not make an answer.
    QTest::newRow("done with blank text")
        << stream({ sse("done", R"({"type":"quick","title":"标题","text":"  "})") }) << noText << noText
        << "teaching" << connectionLost << 0;
    QTest::newRow("delta text of the wrong type")
        << stream({ sse("delta", R"({"text":5})") }) << noText << noText << "teaching" << connectionLost << 0;
    QTest::newRow("data not JSON") << stream({ sse("delta", "not json") }) << noText << noText << "teaching"
                                   << connectionLost << 0;
    // Deep, yet under the size cap: copying the answer would overflow the stack.
    const QByteArray deepCost = QByteArray(64'000, '[') + QByteArray(64'000, ']');
    // The 128 000 brackets and the short text around them stay below the 131 072 bytes of data in
    // the next row, so this row ends at the nesting and not at the length.
    QTest::newRow("done with a cost nested 64 000 deep") << stream(
        { sse("done", R"({"type":"quick","title":"标题","text":"完整回答","cost":)" + deepCost + "}") })
                                                         << noText << noText << "teaching" << connectionLost
                                                         << 0;
    // No blank line follows, so the event never completes. The length is still reported, and not
    // the message for a stream that ends before done.
    QTest::newRow("answer too long") << stream({ "data: " + QByteArray(131072, 'x') + "\n" }) << noText
                                     << noText << "teaching" << QStringLiteral("快问返回内容过长") << 0;
}

void TestTeachingService::quickOutcomes()
{
    QFETCH(ScriptedAnswer, answer);
    QFETCH(QStringList, progress);
    QFETCH(QStringList, deltas);
    QFETCH(QString, kind);
    QFETCH(QString, result);
    QFETCH(int, status);

    Fixture fixture;
    // Qt sends a request again once when the connection closes before an answer.
    fixture.server.setHandler([answer](const RecordedRequest &) { return answer; });
    // The fixture's default limits apply here; the time limits have their own table.
    const Outcome outcome = settle(fixture.quick());
    QCOMPARE(fixture.progress, progress);
    QCOMPARE(fixture.deltas, deltas);
    QCOMPARE(outcome.result, result);
    QCOMPARE(outcome.kind, kind);
    QCOMPARE(outcome.status, status);
    // Whatever the outcome, the quick answer's own client is closed.
    QTRY_COMPARE(fixture.server.openConnections(), 0);
}

void TestTeachingService::timeLimits_data()
{
    QTest::addColumn<ScriptedAnswer>("answer");
    // The three values are, in order, the limit for the whole request, for the headers to arrive,
    // and for silence between lines.
    QTest::addColumn<QuickLimits>("limits");
    QTest::addColumn<QString>("result");

    const QByteArray delta = sse("delta", R"({"text":"推拿"})");
    QTest::newRow("no headers") << ScriptedAnswer::silence() << QuickLimits { 60s, 300ms, 60s }
                                << connectionLost;
    QTest::newRow("silent stream") << stream({ delta }, ScriptedAnswer::Ending::HoldOpen)
                                   << QuickLimits { 60s, 60s, 300ms } << connectionLost;
    // Five pieces 150 ms apart take about 750 ms, longer than the 400 ms limit, yet no single gap
    // reaches it. From the delta to done it is 600 ms, so the comment lines have to count as
    // activity.
    QTest::newRow("each line restarts the silence limit") << stream(
        { delta, ": a\n", ": b\n", ": c\n", sse("done", doneJson) }, ScriptedAnswer::Ending::Finish,
        150ms) << QuickLimits { 60s, 60s, 400ms } << QString::fromUtf8(doneJson);
    ScriptedAnswer chatty = stream({ delta }, ScriptedAnswer::Ending::HoldOpen);
    // A line every 50 ms keeps the stream lively, so just the 600 ms limit on the whole request
    // can end it.
    chatty.repeat = ScriptedChunk { ": ping\n", 50ms };
    QTest::newRow("whole request") << chatty << QuickLimits { 600ms, 60s, 60s } << connectionLost;
}

void TestTeachingService::timeLimits()
{
    QFETCH(ScriptedAnswer, answer);
    QFETCH(QuickLimits, limits);
    QFETCH(QString, result);

    Fixture fixture(limits);
    fixture.server.enqueue(answer);
    QElapsedTimer clock;
    clock.start();
    const Outcome outcome = settle(fixture.quick());
    QCOMPARE(outcome.result, result);
    // Only the limit under test is short; the others would take a minute.
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    QTRY_COMPARE(fixture.server.openConnections(), 0);
}

void TestTeachingService::cancelMidStream()
{
    Fixture fixture;
    fixture.server.enqueue(stream({ sse("delta", R"({"text":"推拿"})") }, ScriptedAnswer::Ending::HoldOpen));
    QCoro::Task<QuickAnswer> task = fixture.quick();
    // Waiting for the delta makes sure that the cancel hits a stream already being read, not a
    // request still on its way.
    QTRY_COMPARE(fixture.deltas, QStringList { "推拿" });
    fixture.service.cancel();
    const Outcome outcome = settle(std::move(task));
    QCOMPARE(outcome.result, connectionLost);
    QTRY_COMPARE(fixture.server.openConnections(), 0);
}

void TestTeachingService::cancelReachesOnlyTheNewest()
{
    Fixture fixture;
    const QByteArray delta = sse("delta", R"({"text":"推拿"})");
    fixture.server.enqueue(stream({ delta }, ScriptedAnswer::Ending::HoldOpen));
    fixture.server.enqueue(stream({ delta }, ScriptedAnswer::Ending::HoldOpen));
    QCoro::Task<QuickAnswer> older = fixture.quick();
    // The newer request starts after the older one has its delta, which fixes their order on the
    // server. Both write to the same list, so a size of 2 below means that each stream is running.
    QTRY_COMPARE(fixture.deltas.size(), 1);
    QCoro::Task<QuickAnswer> newer = fixture.quick();
    QTRY_COMPARE(fixture.deltas.size(), 2);

    fixture.service.cancel();
    QCOMPARE(settle(std::move(newer)).result, connectionLost);
    // Index 0 is the older request. Its stream was left open by the cancel, so the done event
    // still reaches it and completes its answer.
    fixture.server.push(0, sse("done", doneJson));
    QCOMPARE(settle(std::move(older)).result, QString::fromUtf8(doneJson));
}

void TestTeachingService::serviceDestroyedMidStream()
{
    // Built by hand because the fixture holds its service by value and could not destroy it early.
    // The server and the client outlive the service here.
    ScriptedHttpServer server;
    CloudClient cloud(server.baseUrl());
    server.enqueue(stream({ sse("delta", R"({"text":"推拿"})") }, ScriptedAnswer::Ending::HoldOpen));
    auto service = std::make_unique<CloudTeachingService>(cloud);
    QStringList deltas;
    QCoro::Task<QuickAnswer> task = service->quick(QStringLiteral("推拿是什么？"), teachingMode::explain, {},
        {}, [&](const QString &text) { deltas << text; });
    QTRY_COMPARE(deltas.size(), 1);
    // The owner cancels and goes; the running answer must not touch it afterwards.
    service->cancel();
    // The task is still unfinished at this point. It has to reach its outcome below from what it
    // holds itself, without the service object.
    service.reset();
    QCOMPARE(settle(std::move(task)).result, connectionLost);
    QTRY_COMPARE(server.openConnections(), 0);
}

// Runs on a QCoreApplication: the event loop is needed for network and timers, but no display is.
QTEST_GUILESS_MAIN(TestTeachingService)
#include "test_teaching_service.moc"
