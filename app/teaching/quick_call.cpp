/*
 * Runs one quick answer over HTTP and turns its event stream into a QuickAnswer. answer waits for
 * the response head, checks status and content type, then leaves the body to _readEvents, which
 * feeds each chunk to a reader and each event to handleEvent. Progress and delta texts go out
 * through the callbacks along the way; only the done event yields a result, and a stream that
 * stops before it ends in an exception.
 */
#include "app/teaching/quick_call.h"

#include "app/core/failures.h"
#include "app/net/event_stream.h"

#include <QNetworkAccessManager>

#include <utility>

namespace {

// Every failure of the exchange ends as this text (see CloudTeachingService::quick).
HttpMessages quickMessages()
{
    const QString lost = QStringLiteral("快问连接中断或超时，未保存半截回答。");
    return { lost, lost };
}

HttpLimits httpLimits(const QuickLimits &limits)
{
    return { .whole = limits.whole, .head = limits.headers, .silence = limits.silence };
}

void call(const TextCallback &callback, const QString &text)
{
    // An unset callback is skipped, so a caller may leave either one out.
    if (callback)
        callback(text);
}

// Handles one event; the done event gives the answer.
std::optional<QuickAnswer> handleEvent(
    const StreamEvent &event, const TextCallback &onProgress, const TextCallback &onDelta)
{
    // An empty result tells the caller to keep reading. Events with other names are passed over,
    // and an error event leaves by exception with the text it carries or a default one.
    if (event.name == u"progress")
        call(onProgress, requireText(event.data, "text"));
    else if (event.name == u"delta")
        call(onDelta, requireText(event.data, "text"));
    else if (event.name == u"done")
        return QuickAnswer::fromJson(event.data);
    else if (event.name == u"error")
        throw TeachingFailure(optionalText(event.data, "error").value_or(QStringLiteral("快问未完成")));
    return std::nullopt;
}

CloudFailure refused(const QByteArray &body, int status)
{
    const Json answer = parseJson(body);
    return CloudFailure(optionalText(answer, "error").value_or(QStringLiteral("快问暂不可用")), status);
}

TeachingFailure notAnEventStream()
{
    return TeachingFailure(QStringLiteral("快问服务返回格式不正确"));
}

TeachingFailure endedEarly()
{
    return TeachingFailure(QStringLiteral("连接中断，快问未完成，未保存半截回答。"));
}

} // namespace

// m_exchange is constructed from *m_client, so m_client must stay declared before it: members are
// initialised in declaration order, not in the order written here.
QuickCall::QuickCall(
    std::unique_ptr<QNetworkAccessManager> client, const HttpRequest &request, QuickLimits limits)
    : m_client(std::move(client))
    , m_exchange(*m_client, request, httpLimits(limits), quickMessages())
{
}

QuickCall::~QuickCall()
{
    // Closes the exchange while its client still exists. The client is then released from the
    // unique_ptr, so the event loop deletes it later instead of the member's destructor now.
    close();
    // The client may be inside a signal of its reply.
    m_client.release()->deleteLater();
}

QCoro::Task<QuickAnswer> QuickCall::answer(TextCallback onProgress, TextCallback onDelta)
{
    auto heading = m_exchange.head();
    co_await heading;
    // The body of a refused request is read before throwing because it may hold the message to
    // show.
    if (m_exchange.status() != 200) {
        auto reading = m_exchange.body();
        const QByteArray body = co_await reading;
        throw refused(body, m_exchange.status());
    }
    if (!m_exchange.header("Content-Type").contains("text/event-stream"))
        throw notAnEventStream();
    auto events = _readEvents(std::move(onProgress), std::move(onDelta));
    co_return co_await events;
}

QCoro::Task<QuickAnswer> QuickCall::_readEvents(TextCallback onProgress, TextCallback onDelta)
{
    // The reader lives across all chunks, since chunk borders need not match event borders.
    EventStreamReader reader;
    for (;;) {
        auto reading = m_exchange.next();
        const std::optional<QByteArray> chunk = co_await reading;
        // Having no further chunk is a failure even when text has already arrived: a complete
        // answer would have returned at its done event.
        if (!chunk) {
            reader.finish();
            throw endedEarly();
        }
        const qint64 linesBefore = reader.lineCount();
        reader.feed(*chunk);
        // One chunk may complete several events or none, so the reader is drained before more data
        // is awaited.
        while (auto event = reader.next()) {
            if (auto answer = handleEvent(*event, onProgress, onDelta))
                co_return std::move(*answer);
            m_exchange.check(); // a callback may have cancelled
        }
        // Silence counts from the last complete line, whatever it held.
        if (reader.lineCount() != linesBefore)
            m_exchange.progressed();
    }
}
