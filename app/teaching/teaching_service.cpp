/*
 * Turns a question and its history into a JSON request for the teaching path, in one of two ways.
 * teach sends full recent turns through the shared cloud client and parses the reply as a lesson.
 * quick sends a shortened history through a QuickCall with its own HTTP client, which the running
 * coroutine owns and the service sees only through a weak pointer. cancel and the destructor use
 * that pointer, so they affect quick answers and not lessons.
 */
#include "app/teaching/teaching_service.h"

#include "app/core/failures.h"
#include "app/core/request_id.h"
#include "app/net/cloud_client.h"
#include "app/teaching/quick_call.h"

#include <QNetworkAccessManager>
#include <QStringList>

#include <algorithm>
#include <span>

namespace {

const QString teachPath = QStringLiteral("/api/teach");

// The span points into `history`, which must outlive it; the turns keep their order. The count is
// clamped because asking a span for more than it holds is undefined: 2 turns with a count of 6
// give 2.
std::span<const StudyTurn> lastTurns(const std::vector<StudyTurn> &history, std::size_t count)
{
    return std::span(history).last(std::min(count, history.size()));
}

// At most `count` UTF-16 units, without leaving half of a surrogate pair behind.
QString firstUnits(const QString &text, qsizetype count)
{
    // For "a😀b" and a count of 2 the cut would fall inside the emoji's pair, so it moves back to 1
    // and leaves "a".
    qsizetype units = std::min(count, text.size());
    if (units > 0 && units < text.size() && text[units - 1].isHighSurrogate() && text[units].isLowSurrogate())
        --units;
    return text.left(units);
}

// Counts a surrogate pair as one, unlike firstUnits: "a😀b" with a count of 2 gives "a😀", three
// UTF-16 units. An unpaired surrogate counts as one point.
QString firstCodePoints(const QString &text, qsizetype count)
{
    qsizetype units = 0;
    for (qsizetype points = 0; points < count && units < text.size(); ++points) {
        const bool pair
            = text[units].isHighSurrogate() && units + 1 < text.size() && text[units + 1].isLowSurrogate();
        units += pair ? 2 : 1;
    }
    return text.left(units);
}

// A lesson becomes its section bodies, one after another on separate lines; a turn that is neither
// kind gives an empty string.
QString answerText(const StudyTurn &turn)
{
    if (const QuickAnswer *quick = turn.asQuick())
        return quick->text;
    QStringList bodies;
    if (const Lesson *lesson = turn.asLesson()) {
        for (const Json &section : lesson->sections())
            bodies << requireText(section, "body");
    }
    return bodies.join(u'\n');
}

// The short form keeps a quick request small.
Json shortTurn(const StudyTurn &turn)
{
    return Json { { "question", toStd(firstUnits(turn.question, 400)) },
        { "lesson", Json { { "text", toStd(firstCodePoints(answerText(turn), 700)) } } } };
}

// Up to six turns go out in full, whereas quickBody sends two shortened ones and adds a
// responseMode.
Json thoughtBody(const QString &question, const QString &mode, const std::vector<StudyTurn> &history)
{
    Json turns = Json::array();
    for (const StudyTurn &turn : lastTurns(history, 6))
        turns.push_back(turn.toJson());
    return Json { { "requestId", toStd(newRequestId()) }, { "question", toStd(question) },
        { "mode", toStd(mode) }, { "history", std::move(turns) } };
}

Json quickBody(const QString &question, const QString &mode, const std::vector<StudyTurn> &history)
{
    Json turns = Json::array();
    for (const StudyTurn &turn : lastTurns(history, 2))
        turns.push_back(shortTurn(turn));
    return Json { { "requestId", toStd(newRequestId()) }, { "responseMode", toStd(responseMode::quick) },
        { "question", toStd(question) }, { "mode", toStd(mode) }, { "history", std::move(turns) } };
}

// The token as it is now; "Bearer " alone without one.
HttpRequest quickRequest(const CloudClient &cloud, const Json &body)
{
    return { cloud.baseUrl() + teachPath, cloud.token().value_or(QString()),
        "application/json; charset=utf-8", dumpJson(body) };
}

} // namespace

CloudTeachingService::CloudTeachingService(
    CloudClient &cloud, HttpClientFactory clientFactory, QuickLimits limits)
    : m_cloud(cloud)
    , m_clientFactory(
          clientFactory ? std::move(clientFactory) : [] { return std::make_unique<QNetworkAccessManager>(); })
    , m_limits(limits)
{
}

CloudTeachingService::~CloudTeachingService()
{
    cancel();
}

QCoro::Task<Lesson> CloudTeachingService::teach(
    QString question, QString mode, std::vector<StudyTurn> history, TextCallback onProgress)
{
    if (onProgress)
        onProgress(QStringLiteral("正在梳理知识并核对讲解…"));
    const Json body = thoughtBody(question, mode, history);
    CloudClient &cloud = m_cloud;
    // From here on `this` may be gone: only locals are used.
    const Json answer = co_await cloud.call(teachPath, body);
    co_return Lesson::fromJson(answer);
}

QCoro::Task<QuickAnswer> CloudTeachingService::quick(QString question, QString mode,
    std::vector<StudyTurn> history, TextCallback onProgress, TextCallback onDelta)
{
    // Each call gets its own client, so closing it disturbs no other request.
    const auto call = std::make_shared<QuickCall>(
        m_clientFactory(), quickRequest(m_cloud, quickBody(question, mode, history)), m_limits);
    // Replaces any earlier pointer, so cancel reaches the most recent quick answer.
    m_current = call;
    // From here on `this` may be gone: the call is held here, the service only watches it.
    try {
        co_return co_await call->answer(std::move(onProgress), std::move(onDelta));
    } catch (const TeachingFailure &) {
        // Must come before the catch-all, so that a failure with its own message keeps it.
        throw;
    } catch (...) {
        // A half-received answer is never returned; whatever broke, the learner sees one message.
        throw TeachingFailure(QStringLiteral("快问连接中断或超时，未保存半截回答。"));
    }
}

void CloudTeachingService::cancel()
{
    // The lock yields null before the first quick answer and after the last one has ended, so
    // cancel may be called at any time.
    if (const auto call = m_current.lock())
        call->close();
}
