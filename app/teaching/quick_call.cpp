#include "app/teaching/quick_call.h"

#include "app/net/event_stream.h"
#include "app/core/failures.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <utility>

namespace {

ConnectionFailure connectionBroken()
{
    return ConnectionFailure(QStringLiteral("快问连接中断"));
}

// The transport failed; errors that Qt derives from an HTTP status do not count.
bool isBroken(const QNetworkReply &reply)
{
    const QNetworkReply::NetworkError error = reply.error();
    return (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)
        || error == QNetworkReply::ProtocolUnknownError || error == QNetworkReply::ProtocolFailure;
}

void call(const TextCallback &callback, const QString &text)
{
    if (callback)
        callback(text);
}

// Handles one event; the done event gives the answer.
std::optional<QuickAnswer> handleEvent(
    const StreamEvent &event, const TextCallback &onProgress, const TextCallback &onDelta)
{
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

} // namespace

void StreamWaker::wake()
{
    if (m_posted)
        return;
    m_posted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_posted = false;
            if (auto waiting = std::exchange(m_waiting, {}))
                waiting.resume();
        },
        Qt::QueuedConnection);
}

QuickCall::QuickCall(std::unique_ptr<QNetworkAccessManager> client, QuickLimits limits)
    : m_client(std::move(client))
    , m_waker(std::make_unique<StreamWaker>())
    , m_limits(limits)
{
    for (QTimer *timer : { &m_wholeTimer, &m_headTimer, &m_silenceTimer }) {
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, m_waker.get(), [this] { close(); });
    }
    m_wholeTimer.setInterval(m_limits.whole);
    m_headTimer.setInterval(m_limits.headers);
    m_silenceTimer.setInterval(m_limits.silence);
}

QuickCall::~QuickCall()
{
    close();
    // A wake may still be queued, and the client may be inside a signal of its reply.
    m_waker.release()->deleteLater();
    m_client.release()->deleteLater();
}

void QuickCall::close()
{
    m_closed = true;
    m_wholeTimer.stop();
    m_headTimer.stop();
    m_silenceTimer.stop();
    m_waker->wake();
    if (m_reply && !m_reply->isFinished())
        m_reply->abort();
}

void QuickCall::_throwIfClosed() const
{
    if (m_closed)
        throw connectionBroken();
}

QCoro::Task<QuickAnswer> QuickCall::answer(
    QNetworkRequest request, QByteArray body, TextCallback onProgress, TextCallback onDelta)
{
    m_wholeTimer.start();
    m_reply = m_client->post(request, body);
    StreamWaker *waker = m_waker.get();
    QObject::connect(m_reply, &QNetworkReply::metaDataChanged, waker, &StreamWaker::wake);
    QObject::connect(m_reply, &QNetworkReply::readyRead, waker, &StreamWaker::wake);
    QObject::connect(m_reply, &QNetworkReply::finished, waker, &StreamWaker::wake);

    co_await _waitForHead();
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200) {
        const Json answer = parseJson(co_await _readWhole());
        throw CloudFailure(optionalText(answer, "error").value_or(QStringLiteral("快问暂不可用")), status);
    }
    if (!m_reply->rawHeader("Content-Type").contains("text/event-stream"))
        throw TeachingFailure(QStringLiteral("快问服务返回格式不正确"));
    co_return co_await _readEvents(std::move(onProgress), std::move(onDelta));
}

QCoro::Task<> QuickCall::_waitForHead()
{
    m_headTimer.start();
    while (!m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        _throwIfClosed();
        if (m_reply->isFinished())
            throw connectionBroken();
        co_await m_waker->next();
    }
    m_headTimer.stop();
}

QCoro::Task<QByteArray> QuickCall::_readWhole()
{
    while (!m_reply->isFinished()) {
        _throwIfClosed();
        co_await m_waker->next();
    }
    _throwIfClosed();
    if (isBroken(*m_reply))
        throw connectionBroken();
    co_return m_reply->readAll();
}

QCoro::Task<QuickAnswer> QuickCall::_readEvents(TextCallback onProgress, TextCallback onDelta)
{
    EventStreamReader reader;
    m_silenceTimer.start();
    for (;;) {
        _throwIfClosed();
        const QByteArray chunk = m_reply->readAll();
        if (!chunk.isEmpty()) {
            const qint64 linesBefore = reader.lineCount();
            reader.feed(chunk);
            while (auto event = reader.next()) {
                if (auto answer = handleEvent(*event, onProgress, onDelta))
                    co_return std::move(*answer);
                _throwIfClosed(); // a callback may have cancelled
            }
            if (reader.lineCount() != linesBefore)
                m_silenceTimer.start();
            continue;
        }
        if (m_reply->isFinished()) {
            if (isBroken(*m_reply))
                throw connectionBroken();
            reader.finish();
            throw TeachingFailure(QStringLiteral("连接中断，快问未完成，未保存半截回答。"));
        }
        co_await m_waker->next();
    }
}
