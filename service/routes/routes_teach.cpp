// "/api/teach": a lesson in thought mode, an event stream in quick mode. Every request is metered.
#include "service/accounts/accounts.h"
#include "service/accounts/usage.h"
#include "service/core/crypto.h"
#include "service/core/service_failure.h"
#include "service/core/text.h"
#include "service/http/json_body.h"
#include "service/http/router.h"
#include "service/routes/quick_stream.h"
#include "service/routes/routes.h"
#include "service/teaching/corpus.h"
#include "service/teaching/lessons.h"
#include "service/teaching/teaching_material.h"

#include <chrono>
#include <thread>

namespace {

// Measured with text::length, not in bytes. The refusal in readTeachRequest spells the number out,
// so change both together.
constexpr std::size_t longestQuestion = 4000;
// Reserved while an answer is being made, so parallel requests count against the allowance.
constexpr std::int64_t thoughtReserveMicros = 20000;
// Smaller than the reserve for a lesson; the handler takes it before the stream starts.
constexpr std::int64_t quickReserveMicros = 5000;

// A request body after checking. readTeachRequest either fills in every field or throws, so the
// code that answers does no checks of its own.
struct TeachRequest {
    std::string requestId;
    bool quick = false;
    std::string question;
    std::string mode;
    std::vector<std::string> earlierQuestions;
};

// A missing or null history is an empty one, while any other value that is not an array is a 400.
// The order of the turns is kept.
std::vector<std::string> earlierQuestions(const Json &body)
{
    std::vector<std::string> questions;
    const auto history = body.find("history");
    if (history == body.end() || history->is_null())
        return questions;
    if (!history->is_array())
        throw ServiceFailure(400, "学习记录格式不正确");
    // Only the questions steer retrieval; the rest of a turn is the app's business.
    for (const Json &turn : *history) {
        // A turn without a text question is skipped and doesn't fail the request. The contains()
        // test must stay in front: reading a missing key of a const JSON object with [] is
        // undefined behaviour.
        if (turn.is_object() && turn.contains("question") && turn["question"].is_string())
            questions.push_back(turn["question"].get<std::string>());
    }
    return questions;
}

TeachRequest readTeachRequest(const Json &body)
{
    TeachRequest request;
    request.requestId = http::requestId(body);
    // Without "responseMode" the request is answered as a lesson. The value is checked before it
    // is reduced to a flag; otherwise a misspelt mode would silently become "thought".
    const std::string responseMode
        = http::optionalText(body, "responseMode", "回答模式不正确").value_or("thought");
    if (responseMode != "quick" && responseMode != "thought")
        throw ServiceFailure(400, "回答模式不正确");
    request.quick = responseMode == "quick";
    request.question = http::requireText(body, "question", "问题不能为空");
    // A question made of nothing but white space gets the same reply as a missing one.
    if (text::isBlank(request.question))
        throw ServiceFailure(400, "问题不能为空");
    // Exactly 4000 is accepted; 4001 is refused.
    if (text::length(request.question) > longestQuestion)
        throw ServiceFailure(400, "问题不能超过4000字");
    request.mode
        = http::optionalText(body, "mode", "教学模式不正确").value_or(std::string(teachingMode::explain));
    // The default passes through this check as well, so teachingMode::explain has to be among the
    // known modes.
    if (!teachingMode::known(request.mode))
        throw ServiceFailure(400, "教学模式不正确");
    request.earlierQuestions = earlierQuestions(body);
    return request;
}

void answerWithLesson(
    ServiceContext &context, const User &user, const TeachRequest &request, httplib::Response &response)
{
    // Opened outside the try, so a refusal by begin leaves no record for the catch block to
    // settle.
    const std::int64_t record = context.usage.begin(user, "thought", request.requestId, thoughtReserveMicros);
    // Measured before the try because both outcomes are priced from it.
    const std::size_t input = text::length(request.question);
    try {
        // A lesson takes a moment; answering instantly would hide the app's waiting states.
        if (context.lessonDelay)
            std::this_thread::sleep_for(std::chrono::milliseconds(300 + crypto::randomBelow(501)));
        const Json lesson
            = buildLesson(context.corpus, request.question, request.mode, request.earlierQuestions);
        // Replaces the reserve with an estimate from the lengths of the question and of the
        // lesson's "data" as JSON text. A lesson without "data" makes at() throw, and the record
        // then ends as failed.
        context.usage.finish(
            record, "completed", estimateMicros("thought", input, text::length(lesson.at("data").dump())));
        http::sendJson(response, lesson);
    } catch (...) {
        // Unlike failed speech calls, which settle at zero, a failed lesson is settled at the
        // estimate for its question with an output length of 0.
        context.usage.finish(record, "failed", estimateMicros("thought", input, 0));
        throw;
    }
}

} // namespace

void addTeachRoutes(http::Router &router, ServiceContext &context)
{
    router.post("/api/teach",
        [&context](const httplib::Request &request, const std::string &content, httplib::Response &response) {
            const Session session = context.accounts.activeSession(http::bearerToken(request));
            // The body is checked in full before either branch opens a usage record, so a
            // malformed request reserves nothing.
            const TeachRequest teach = readTeachRequest(http::readObject(content));
            if (!teach.quick) {
                answerWithLesson(context, session.user, teach, response);
                return;
            }
            // The record is not finished in this handler. Its id goes into the job together with
            // context.usage, which is what settling it takes.
            const std::int64_t record
                = context.usage.begin(session.user, "quick", teach.requestId, quickReserveMicros);
            startQuickStream(response,
                QuickJob { context.corpus, context.usage, record, teach.question, teach.mode,
                    teach.earlierQuestions });
        });
}
