/*
 * Streams a quick answer as server-sent events through a small state machine that the HTTP library
 * drives. Each call of the content provider runs one step: a progress event, then composing the
 * whole answer, then one delta per piece, then the done event with text and cost. The usage record
 * is settled once, by whichever comes first: completion, a failure, or the release of the
 * response.
 */
#include "service/routes/quick_stream.h"

#include "service/accounts/usage.h"
#include "service/core/crypto.h"
#include "service/core/ordered_json.h"
#include "service/core/text.h"
#include "service/teaching/quick_answer.h"

#include <chrono>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Exactly this type: the HTTP library compresses any other text/* answer, which would hold
// the events back until the end.
const std::string eventStreamType = "text/event-stream";

// Both ends are included, and toMs must not be below fromMs: pause(20, 50) draws from 31 values.
void pause(std::uint32_t fromMs, std::uint32_t toMs)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(fromMs + crypto::randomBelow(toMs - fromMs + 1)));
}

// Pieces of 2 to 6 characters, as a model would produce them.
std::vector<std::string> pieces(const std::string &answer)
{
    // Cutting whole characters rather than bytes keeps a multi-byte character from being split
    // between two events.
    const std::u32string characters = text::decode(answer);
    std::vector<std::string> result;
    for (std::size_t at = 0; at < characters.size();) {
        const std::size_t size = 2 + crypto::randomBelow(5);
        // substr stops at the end, so the last piece may be shorter: 7 characters with drawn sizes
        // 4 and 5 give pieces of 4 and 3.
        result.push_back(text::encode(std::u32string_view(characters).substr(at, size)));
        at += size;
    }
    return result;
}

class QuickStream final {
public:
    explicit QuickStream(QuickJob job)
        : m_job(std::move(job))
    {
    }

    // One step per call of the content provider; false ends the stream as broken.
    bool step(httplib::DataSink &sink)
    {
        switch (m_phase) {
        case Phase::Searching:
            m_phase = Phase::Composing;
            return send(sink, "progress", Json { { "text", "正在检索教材…" } });
        case Phase::Composing:
            return compose(sink);
        case Phase::Answering:
            pause(20, 50);
            // The phase changes before the last piece is sent: with 3 pieces, m_next is 2 here and
            // the following step closes. compose refuses an empty list, so the index is in range.
            if (m_next + 1 == m_pieces.size())
                m_phase = Phase::Closing;
            return send(sink, "delta", Json { { "text", m_pieces[m_next++] } });
        case Phase::Closing:
            return finish(sink);
        }
        return false;
    }

    // Called once the response is gone, however it ended.
    void release() { settle("interrupted"); }

private:
    enum class Phase { Searching, Composing, Answering, Closing };

    bool send(httplib::DataSink &sink, const std::string &name, const Json &data)
    {
        // dump() without indentation escapes line breaks inside strings, so the data stays on one
        // line as the event form needs.
        const std::string event = streamEvent(name, data.dump());
        return sink.write(event.data(), event.size());
    }

    // The answer is composed whole before its first piece goes out. By then status 200 has been
    // sent, so a failure can only be told as an event, after which done() ends the stream.
    bool compose(httplib::DataSink &sink)
    {
        try {
            m_answer = buildQuickAnswer(m_job.corpus, m_job.question, m_job.mode, m_job.earlierQuestions);
            m_pieces = pieces(m_answer.text);
            if (m_pieces.empty())
                throw std::runtime_error("empty quick answer");
        } catch (const std::exception &failure) {
            std::cerr << "quick answer failed: " << failure.what() << '\n';
            settle("failed");
            const bool written = send(sink, "error", Json { { "error", "快问暂时出错，请稍后再试" } });
            sink.done();
            return written;
        }
        pause(150, 300);
        m_phase = Phase::Answering;
        return send(sink, "progress", Json { { "text", "正在组织回答…" } });
    }

    bool finish(httplib::DataSink &sink)
    {
        const std::size_t input = text::length(m_job.question);
        const std::size_t output = text::length(m_answer.text);
        const std::int64_t estimated = estimateMicros("quick", input, output);
        const Json cost { { "estimatedMicros", estimated }, { "inputCharacters", input },
            { "outputCharacters", output } };
        const bool written = send(sink, "done",
            Json { { "type", "quick" }, { "title", m_answer.title }, { "text", m_answer.text },
                { "cost", cost } });
        // The record counts as completed only if the done event could be written; the estimate is
        // stored either way.
        settle(written ? "completed" : "interrupted", estimated);
        sink.done();
        return written;
    }

    void settle(const std::string &state, std::int64_t estimatedMicros = 0)
    {
        std::lock_guard lock(m_mutex);
        // The first outcome stands: release() also runs after a normal end, and its "interrupted"
        // must not overwrite "completed" or "failed".
        if (m_settled)
            return;
        m_settled = true;
        // The library may call release() from the response's destructor, where an escaping
        // exception would end the process, so a failure is only logged. m_settled is already set,
        // so nothing tries again.
        try {
            m_job.usage.finish(m_job.record, state, estimatedMicros);
        } catch (const std::exception &failure) {
            std::cerr << "usage record not settled: " << failure.what() << '\n';
        }
    }

    // Holds references to the corpus and the usage ledger, which must outlive the stream.
    QuickJob m_job;
    Phase m_phase = Phase::Searching;
    QuickText m_answer;
    std::vector<std::string> m_pieces;
    std::size_t m_next = 0;
    std::mutex m_mutex;
    bool m_settled = false;
};

} // namespace

std::string streamEvent(const std::string &name, const std::string &jsonData)
{
    return "event: " + name + "\ndata: " + jsonData + "\n\n";
}

void startQuickStream(httplib::Response &response, QuickJob job)
{
    // The stream outlives this function: both callbacks share it, and it goes when the response
    // drops them.
    auto stream = std::make_shared<QuickStream>(std::move(job));
    response.status = 200;
    response.set_header("Cache-Control", "no-cache");
    response.set_chunked_content_provider(
        eventStreamType, [stream](std::size_t, httplib::DataSink &sink) { return stream->step(sink); },
        [stream](bool) { stream->release(); });
}
