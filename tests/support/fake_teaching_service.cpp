/*
 * Stands in for the teaching service by turning each question into a request that waits for the
 * test's script. teach and quick both go through open, which records the request and may end it at
 * once with a planned answer, and then await outcome. succeed, fail and cancel mark a request as
 * ended before the shared ended signal wakes the waiting coroutines, which return the answer or
 * rethrow the failure.
 */
#include "tests/support/fake_teaching_service.h"

#include "app/core/failures.h"

#include <QTimer>

#include <coroutine>

#include <utility>

namespace {

// Resumes the awaiting coroutine from the event loop after the script's next `ended`. Not
// qCoro(signal): QCoro 0.8 reads its awaiter after resuming, and a stopped question's whole
// chain of callers finishes inside that resumption and frees it.
struct NextEnd {
    FakeTeaching *script;

    [[nodiscard]] bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) const
    {
        // The lambda needs the connection that connect returns only after the lambda is made, so
        // both share it through a pointer.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(script, &FakeTeaching::ended, script, [connection, waiter] {
            // Disconnecting first makes this wait fire once. A second ended before the timer runs
            // would otherwise resume the same coroutine twice.
            QObject::disconnect(*connection);
            QTimer::singleShot(0, [waiter] { waiter.resume(); });
        });
    }
    void await_resume() const noexcept { }
};

// Waits on the script, which the coroutine keeps alive, never on the service.
QCoro::Task<AnswerPointer> outcome(std::shared_ptr<FakeTeaching> script, std::shared_ptr<FakeRequest> request)
{
    // The signal does not say which request ended, so each waiter wakes, checks its own request
    // and waits again if another one ended. A planned answer skips the loop, and the coroutine
    // does not suspend here.
    while (!request->ended)
        co_await NextEnd { script.get() };
    if (request->failure)
        std::rethrow_exception(request->failure);
    co_return request->answer;
}

} // namespace

void FakeTeaching::succeed(std::size_t index, AnswerPointer answer)
{
    // An index outside the list throws std::out_of_range instead of touching a wrong request.
    // Index 0 is the oldest request.
    FakeRequest &request = *requests.at(index);
    request.ended = true;
    request.answer = std::move(answer);
    Q_EMIT ended();
}

void FakeTeaching::fail(std::size_t index, std::exception_ptr failure)
{
    FakeRequest &request = *requests.at(index);
    request.ended = true;
    request.failure = std::move(failure);
    Q_EMIT ended();
}

FakeTeachingService::FakeTeachingService(std::shared_ptr<FakeTeaching> script)
    : m_script(std::move(script))
{
}

std::shared_ptr<FakeRequest> FakeTeachingService::open(bool quick, QString question, QString mode,
    std::vector<StudyTurn> history, TextCallback onProgress, TextCallback onDelta)
{
    // The last three values are ended, answer and failure: a new request is running and has
    // neither result.
    auto request = std::make_shared<FakeRequest>(FakeRequest { quick, std::move(question), std::move(mode),
        std::move(history), std::move(onProgress), std::move(onDelta), false, nullptr, nullptr });
    m_script->requests.push_back(request);
    // Each planned answer serves one request and is then removed, whether the request is quick or
    // a lesson, so the plan must follow the order of the calls.
    if (!m_script->planned.empty()) {
        request->ended = true;
        request->answer = m_script->planned.front();
        m_script->planned.pop_front();
    }
    return request;
}

QCoro::Task<Lesson> FakeTeachingService::teach(
    QString question, QString mode, std::vector<StudyTurn> history, TextCallback onProgress)
{
    auto request
        = open(false, std::move(question), std::move(mode), std::move(history), std::move(onProgress), {});
    const AnswerPointer answer = co_await outcome(m_script, request);
    // The answer must be of the type this call returns. A quick answer scripted for a lesson
    // throws std::bad_cast here, and a null answer cannot be dereferenced.
    co_return dynamic_cast<const Lesson &>(*answer);
}

QCoro::Task<QuickAnswer> FakeTeachingService::quick(QString question, QString mode,
    std::vector<StudyTurn> history, TextCallback onProgress, TextCallback onDelta)
{
    auto request = open(true, std::move(question), std::move(mode), std::move(history), std::move(onProgress),
        std::move(onDelta));
    const AnswerPointer answer = co_await outcome(m_script, request);
    co_return dynamic_cast<const QuickAnswer &>(*answer);
}

void FakeTeachingService::cancel()
{
    // Counted even when no quick request is running. Lessons are passed over and keep waiting.
    ++m_script->cancels;
    for (auto request = m_script->requests.rbegin(); request != m_script->requests.rend(); ++request) {
        if ((*request)->quick && !(*request)->ended) {
            // Turns the reverse position into a forward index: with three requests, the newest is
            // 3 - 0 - 1 = 2.
            m_script->fail(std::size_t(m_script->requests.rend() - request) - 1,
                std::make_exception_ptr(
                    TeachingFailure(QStringLiteral("快问连接中断或超时，未保存半截回答。"))));
            return;
        }
    }
}

namespace fakeAnswers {

AnswerPointer quick(const QString &text, const QString &title)
{
    return std::make_shared<const QuickAnswer>(QuickAnswer::fromJson(
        Json { { "type", "quick" }, { "title", toStd(title) }, { "text", toStd(text) } }));
}

AnswerPointer lesson(const QString &title)
{
    // The section and the quiz cite e1, the id of the single evidence item passed to parse below.
    const Json data { { "title", toStd(title) },
        { "sections",
            Json::array({ { { "heading", "要领" }, { "body", "揉法要带动皮下组织一起运动。" },
                { "kind", "fact" }, { "evidence_ids", Json::array({ "e1" }) } } }) },
        { "quiz",
            { { "question", "揉法的要领是什么？" }, { "answer", "带动皮下组织。" },
                { "evidence_ids", Json::array({ "e1" }) } } } };
    return std::make_shared<const Lesson>(Lesson::parse(data,
        { Evidence {
            QStringLiteral("e1"), QStringLiteral("揉法……"), QStringLiteral("book35_p101-140.pdf"), 3 } }));
}

} // namespace fakeAnswers
