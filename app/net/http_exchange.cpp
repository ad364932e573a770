/*
 * Runs one HTTP request over Qt's network classes and lets a coroutine read the answer under time
 * and size limits. The constructor sends the request, and signals of the reply then do little more
 * than give m_wake; the reader wakes, looks at the state and the reply again, and either returns,
 * throws or waits once more. Time limits, the size cap and close() all end in _end(), which
 * records the reason that check() later turns into an exception. head() should be awaited before
 * body() or next(), because it stops the head limit and starts the silence limit.
 */
#include "app/net/http_exchange.h"

#include "app/core/failures.h"
#include "app/net/tls.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <utility>

namespace {

constexpr qint64 streamedReadBuffer = 1 << 20;

// The default range covers connection and proxy errors, so a closed connection gives true, while
// the error Qt sets for a 404 lies above it and gives false. The cases listed before it are
// exceptions to that range on either side.
bool isTransportError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ProxyAuthenticationRequiredError: // Qt's name for status 407
        return false;
    case QNetworkReply::ContentReSendError: // the request could not be sent again
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolFailure:
        return true;
    default:
        return error > QNetworkReply::NoError && error <= QNetworkReply::UnknownProxyError;
    }
}

QNetworkRequest networkRequest(const HttpRequest &request)
{
    QNetworkRequest result { QUrl(request.url) };
    result.setSslConfiguration(trustedSslConfiguration());
    if (!request.contentType.isEmpty())
        result.setRawHeader("Content-Type", request.contentType);
    // An empty token still sends the header; only an absent one leaves it out.
    if (request.token)
        result.setRawHeader("Authorization", "Bearer " + request.token->toUtf8());
    if (!request.followRedirects)
        result.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return result;
}

} // namespace

bool isTransportFailure(const QNetworkReply &reply)
{
    // A status alone is not enough: a reply that breaks off after a 200 head keeps that status and
    // is told apart by its error.
    return !reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()
        || isTransportError(reply.error());
}

HttpExchange::HttpExchange(
    QNetworkAccessManager &network, const HttpRequest &request, HttpLimits limits, HttpMessages messages)
    : m_limits(limits)
    , m_messages(std::move(messages))
{
    const std::pair<QTimer *, std::optional<std::chrono::milliseconds>> timers[]
        = { { &m_wholeTimer, m_limits.whole }, { &m_connectTimer, m_limits.connect },
              { &m_headTimer, m_limits.head }, { &m_silenceTimer, m_limits.silence } };
    for (const auto &[timer, interval] : timers) {
        timer->setSingleShot(true);
        if (interval)
            timer->setInterval(*interval);
        // m_receiver is the context object and the last member declared, so it is destroyed first
        // and cuts these connections before the timers and m_wake go.
        QObject::connect(timer, &QTimer::timeout, &m_receiver, [this] { _end(State::timedOut); });
    }

    const QNetworkRequest sent = networkRequest(request);
    // An empty body that is present still makes a POST. The manager owns the reply, so m_reply is
    // a QPointer that turns null if the manager deletes it.
    m_reply = request.body ? network.post(sent, *request.body) : network.get(sent);
    const auto wake = [this] { m_wake.give(); };
    QObject::connect(m_reply, &QNetworkReply::metaDataChanged, &m_receiver, wake);
    QObject::connect(m_reply, &QNetworkReply::readyRead, &m_receiver, wake);
    QObject::connect(m_reply, &QNetworkReply::finished, &m_receiver, wake);
    // The manager may go with its replies while a reader waits.
    QObject::connect(m_reply, &QObject::destroyed, &m_receiver, wake);
    // Connected: TLS is up, or the request went out on a connection that already was.
    const auto connected = [this] { m_connectTimer.stop(); };
    QObject::connect(m_reply, &QNetworkReply::encrypted, &m_receiver, connected);
    QObject::connect(m_reply, &QNetworkReply::requestSent, &m_receiver, connected);
    QObject::connect(m_reply, &QNetworkReply::metaDataChanged, &m_receiver, connected);
    m_wholeTimer.start();
    if (m_limits.connect)
        m_connectTimer.start();
    if (m_limits.head)
        m_headTimer.start();
}

HttpExchange::~HttpExchange()
{
    if (!m_reply)
        return;
    // Must precede abort(), which emits finished at once and would otherwise call back into an
    // exchange being destroyed.
    QObject::disconnect(m_reply, nullptr, &m_receiver, nullptr);
    if (!m_reply->isFinished())
        m_reply->abort();
    m_reply->deleteLater();
}

void HttpExchange::close()
{
    // The first ending wins: closing after a time-out still reports the time-out.
    if (m_state == State::open)
        _end(State::closed);
}

void HttpExchange::_end(State state)
{
    // Set before abort(), whose finished signal also wakes the reader; readers call check() before
    // they test for a finished reply, so they see this reason and not a plain connection failure.
    m_state = state;
    m_wholeTimer.stop();
    m_connectTimer.stop();
    m_headTimer.stop();
    m_silenceTimer.stop();
    m_wake.give();
    if (m_reply && !m_reply->isFinished())
        m_reply->abort();
}

void HttpExchange::check() const
{
    switch (m_state) {
    case State::open:
        return;
    case State::closed:
        throw ConnectionFailure(m_messages.connection);
    case State::timedOut:
        throw TimeoutFailure(m_messages.timeout);
    case State::tooLarge:
        throw FormatFailure(m_messages.tooLarge);
    }
}

void HttpExchange::progressed()
{
    // Neither body() nor next() calls this, so a caller that sets a silence limit restarts it
    // after whatever it counts as progress.
    if (m_limits.silence && m_state == State::open)
        m_silenceTimer.start();
}

void HttpExchange::_checkCap(qint64 bytes)
{
    // A body of exactly the cap passes. Past it, _end() sets the state and check() throws the
    // matching failure.
    if (m_limits.bodyCap && bytes > *m_limits.bodyCap) {
        _end(State::tooLarge);
        check();
    }
}

// Before any of the body is taken: a body announced too long is refused unread.
void HttpExchange::_checkAnnouncedLength()
{
    if (!m_reply || m_received > 0 || m_state != State::open)
        return;
    // Without a Content-Length header nothing is refused here, and only the bytes that really
    // arrive are counted.
    const QVariant announced = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (announced.isValid())
        _checkCap(announced.toLongLong());
}

OneShot<> HttpExchange::_nextWake()
{
    // Every reader checks the reply again after each wake, so a fresh one-shot
    // per wait misses nothing: signals only come while the reader waits.
    m_wake = OneShot<>();
    return m_wake;
}

bool HttpExchange::_hasHead() const
{
    return m_reply && m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

QCoro::Task<> HttpExchange::head()
{
    while (!_hasHead()) {
        check();
        if (!m_reply || m_reply->isFinished())
            throw ConnectionFailure(m_messages.connection);
        auto woken = _nextWake();
        co_await woken;
    }
    // The loop ends as soon as a status exists, even on an exchange already closed or timed out,
    // so the state is checked again.
    check();
    m_connectTimer.stop();
    m_headTimer.stop();
    progressed();
}

int HttpExchange::status() const
{
    return m_reply ? m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
}

QByteArray HttpExchange::header(const QByteArray &name) const
{
    return m_reply ? m_reply->rawHeader(name) : QByteArray();
}

QCoro::Task<QByteArray> HttpExchange::body()
{
    _checkAnnouncedLength();
    for (;;) {
        check();
        if (!m_reply)
            throw ConnectionFailure(m_messages.connection);
        // Counts pieces already taken as well: with a cap of 1000, 600 bytes handed out and 500
        // waiting make 1100, which is refused before the body is complete.
        _checkCap(m_received + m_reply->bytesAvailable());
        if (m_reply->isFinished())
            break;
        auto woken = _nextWake();
        co_await woken;
    }
    if (isTransportFailure(*m_reply))
        throw ConnectionFailure(m_messages.connection);
    co_return m_reply->readAll();
}

QCoro::Task<std::optional<QByteArray>> HttpExchange::next()
{
    _checkAnnouncedLength();
    for (;;) {
        check();
        if (!m_reply)
            throw ConnectionFailure(m_messages.connection);
        // Read piece by piece, a large body must not pile up in the reply faster than it
        // is taken: Qt stops reading the socket while this much waits. A whole body()
        // keeps the unbounded buffer, since it is read only once the reply has finished.
        if (m_reply->readBufferSize() == 0)
            m_reply->setReadBufferSize(streamedReadBuffer);
        QByteArray piece = m_reply->readAll();
        if (!piece.isEmpty()) {
            // Counted before the check, so the piece that crosses the cap is dropped and never
            // reaches the caller.
            m_received += piece.size();
            _checkCap(m_received);
            co_return std::optional<QByteArray>(std::move(piece));
        }
        // Tested only after an empty read, so bytes still buffered in a finished reply are handed
        // out before the end or the failure is reported.
        if (m_reply->isFinished()) {
            if (isTransportFailure(*m_reply))
                throw ConnectionFailure(m_messages.connection);
            co_return std::nullopt;
        }
        auto woken = _nextWake();
        co_await woken;
    }
}

// Named before co_await (GCC 12 and temporaries in a co_await expression).
QCoro::Task<HttpAnswer> exchange(
    QNetworkAccessManager &network, HttpRequest request, HttpLimits limits, HttpMessages messages)
{
    HttpExchange call(network, request, limits, std::move(messages));
    auto heading = call.head();
    co_await heading;
    auto reading = call.body();
    QByteArray body = co_await reading;
    co_return HttpAnswer { call.status(), std::move(body) };
}
