// "/api/speech/…": read-aloud (prepare an answer, then synthesise it part by part) and dictation
// (transcribe a recording). Synthesis and recognition are metered; preparing is not.
#include "service/accounts/accounts.h"
#include "service/accounts/usage.h"
#include "service/core/base64.h"
#include "service/core/service_failure.h"
#include "service/core/text.h"
#include "service/http/json_body.h"
#include "service/http/router.h"
#include "service/routes/routes.h"
#include "service/speech/prepared_sources.h"
#include "service/speech/recogniser.h"
#include "service/speech/speech_parts.h"
#include "service/speech/synthesiser.h"
#include "service/speech/wav.h"

#include <functional>

namespace {

// A minute of recording is about 2.6 MB of Base64 text.
constexpr std::size_t speechBodyBytes = http::largestBodyBytes;
// Rough prices, in micro-yuan: per character read aloud and per second of recording.
constexpr std::int64_t speakingMicrosPerCharacter = 20;
// Multiplied by the sample count before dividing by the sample rate, so parts of a second are
// charged too.
constexpr std::int64_t listeningMicrosPerSecond = 300;

const std::string unknownPart = "朗读段落编号不正确";
const std::string badAudio = "录音数据格式不正确";

// Absent and null mean no. Anything else that is not a boolean, such as the text "true", is a 400
// and not a guess.
bool revealAnswer(const Json &body)
{
    const auto found = body.find("revealAnswer");
    if (found == body.end() || found->is_null())
        return false;
    if (!found->is_boolean())
        throw ServiceFailure(400, "是否朗读答案须为true或false");
    return found->get<bool>();
}

// {"estimatedYuan", "pendingYuan"} of a settled call: nothing is pending any more.
Json cost(std::int64_t estimatedMicros)
{
    // A yuan is 1e6 micro-yuan: 20 characters read aloud cost 400 micro-yuan, which is sent as
    // 0.0004.
    return Json { { "estimatedYuan", static_cast<double>(estimatedMicros) / 1e6 }, { "pendingYuan", 0.0 } };
}

// Reserves the price, does the work and settles: the whole price when it is done, nothing when it fails.
Json metered(ServiceContext &context, const User &user, std::string_view kind, const std::string &requestId,
    std::int64_t priceMicros, const std::function<Json()> &work)
{
    // Stands outside the try on purpose: when begin throws there is no record yet, so there is
    // nothing to settle.
    const std::int64_t record = context.usage.begin(user, kind, requestId, priceMicros);
    try {
        Json answer = work();
        context.usage.finish(record, "completed", priceMicros);
        // The cost is added to what `work` returned, so `work` must return a JSON object.
        answer["cost"] = cost(priceMicros);
        return answer;
    } catch (...) {
        // Catches everything, not just ServiceFailure, so the reservation is released whatever
        // `work` throws. The exception then goes on to the caller unchanged.
        context.usage.finish(record, "failed", 0);
        throw;
    }
}

void addPrepare(http::Router &router, ServiceContext &context)
{
    router.post(
        "/api/speech/prepare",
        [&context](const httplib::Request &request, const std::string &content, httplib::Response &response) {
            const Session session = context.accounts.activeSession(http::bearerToken(request));
            const Json body = http::readObject(content);
            const auto answer = body.find("answer");
            // A missing answer is passed on as null, which speechParts refuses with the same 400
            // as any other answer that is not an object.
            std::vector<std::string> parts
                = speechParts(answer == body.end() ? Json() : *answer, revealAnswer(body));
            // Counted before the next line moves the parts away.
            const std::size_t count = parts.size();
            // Filed under the session's user, and addSynthesize looks it up under its own
            // session's user, so an id is of no use to another account.
            const std::string sourceId = context.speechSources.keep(session.user.id, std::move(parts));
            http::sendJson(response, Json { { "parts", count }, { "sourceId", sourceId } });
        },
        speechBodyBytes);
}

void addSynthesize(http::Router &router, ServiceContext &context)
{
    router.post(
        "/api/speech/synthesize",
        [&context](const httplib::Request &request, const std::string &content, httplib::Response &response) {
            const Session session = context.accounts.activeSession(http::bearerToken(request));
            const Json body = http::readObject(content);
            const std::string requestId = http::requestId(body);
            const std::string sourceId = http::requireText(body, "sourceId", "朗读内容已过期，请重新朗读");
            const auto index = body.find("part");
            // Only the type is tested here; a negative or too large index is refused by
            // PreparedSources::part with the same message.
            if (index == body.end() || !index->is_number_integer())
                throw ServiceFailure(400, unknownPart);
            // The parts were fixed when the answer was prepared, with or without its quiz answer.
            static_cast<void>(revealAnswer(body));
            // Fetched before metered() opens a record, so an expired source or a wrong index is
            // never charged.
            const std::string part
                = context.speechSources.part(session.user.id, sourceId, index->get<std::int64_t>());
            // The price follows from the text alone, so it is known before any sound is made: a
            // length of 100 costs 2000 micro-yuan.
            const std::int64_t price
                = speakingMicrosPerCharacter * static_cast<std::int64_t>(text::length(part));
            // The lambda holds `part` by reference, which works because metered() calls it before
            // returning. Storing the work for later would leave that reference dangling.
            http::sendJson(
                response, metered(context, session.user, "tts", requestId, price, [&context, &part] {
                    const Synthesiser::Speech speech = context.synthesiser.speak(part);
                    return Json { { "audio",
                        base64::encode(wav::fromSamples(speech.samples, speech.sampleRate)) } };
                }));
        },
        speechBodyBytes);
}

void addTranscribe(http::Router &router, ServiceContext &context)
{
    router.post(
        "/api/speech/transcribe",
        [&context](const httplib::Request &request, const std::string &content, httplib::Response &response) {
            const Session session = context.accounts.activeSession(http::bearerToken(request));
            const Json body = http::readObject(content);
            const std::string requestId = http::requestId(body);
            // Decoding and reading the samples both come before metered(), so a recording that is
            // refused opens no usage record.
            const std::optional<std::string> file
                = base64::decode(http::requireText(body, "audio", badAudio));
            if (!file)
                throw ServiceFailure(400, badAudio);
            const std::vector<std::int16_t> samples = wav::speechSamples(*file);
            const auto count = static_cast<std::int64_t>(samples.size());
            // Adding the rate less one rounds the price up to a whole micro-yuan. At 16000 samples
            // a second, 16000 samples cost 300, 16001 cost 301 and a single sample costs 1, while
            // an empty recording costs 0.
            const std::int64_t price
                = (count * listeningMicrosPerSecond + wav::speechSampleRate - 1) / wav::speechSampleRate;
            http::sendJson(
                response, metered(context, session.user, "asr", requestId, price, [&context, &samples] {
                    return Json { { "text", context.recogniser.recognise(samples) } };
                }));
        },
        speechBodyBytes);
}

} // namespace

// `context` is captured by reference in all three handlers, so it must live as long as the router
// does.
void addSpeechRoutes(http::Router &router, ServiceContext &context)
{
    addPrepare(router, context);
    addSynthesize(router, context);
    addTranscribe(router, context);
}
