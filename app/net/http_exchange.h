#pragma once

#include "app/core/one_shot.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

// One request of the app. Every request goes out over TLS that also trusts the
// build's extra CA, with the bearer header when there is a token.
struct HttpRequest final {
    QString url;
    std::optional<QString> token; // "Bearer " + token; no header without one
    QByteArray contentType; // no header when empty
    std::optional<QByteArray> body; // a POST with a body, a GET without
    bool followRedirects = true; // otherwise a redirect is an answer like any other
};

// What one exchange may take. A time limit that runs out ends it with a time-out failure.
struct HttpLimits final {
    std::chrono::milliseconds whole; // from sending to the end of the body
    // From sending until the connection (with TLS) is made and the request goes out.
    std::optional<std::chrono::milliseconds> connect = {};
    std::optional<std::chrono::milliseconds> head = {}; // from sending to the status and headers
    std::optional<std::chrono::milliseconds> silence = {}; // from the head on, between marks of progress
    // Bytes; a longer body, or a longer announced length, is refused when the body is
    // read, so that a caller judges the status first.
    std::optional<qint64> bodyCap = {};
};

// What the learner reads when an exchange fails; each caller words it for its screen.
struct HttpMessages final {
    QString connection; // ConnectionFailure: no whole answer arrived, or the exchange was closed
    QString timeout; // TimeoutFailure: a time limit ran out
    QString tooLarge = {}; // FormatFailure: the body passed the cap
};

// The transport failed: no status, or a connection, proxy or protocol error.
// Qt also reports most statuses other than 2xx as errors of its own; those
// answers arrived whole and are judged by their status and body.
[[nodiscard]] bool isTransportFailure(const QNetworkReply &reply);

// One request and its answer, read whole or piece by piece. Sent on construction;
// the limits run from then. Reading resumes from the event loop, never inside a
// signal of the reply, so a reader may close or drop the exchange at any step.
class HttpExchange final {
public:
    HttpExchange(
        QNetworkAccessManager &network, const HttpRequest &request, HttpLimits limits, HttpMessages messages);
    HttpExchange(const HttpExchange &) = delete;
    HttpExchange &operator=(const HttpExchange &) = delete;
    ~HttpExchange();

    // Ends the exchange from outside: reading fails with the connection failure.
    void close();
    // Throws the failure that ended the exchange, if it has ended.
    void check() const;
    // Restarts the silence limit: the reader saw the answer move on.
    void progressed();

    // Waits for the status and headers.
    QCoro::Task<> head();
    [[nodiscard]] int status() const;
    [[nodiscard]] QByteArray header(const QByteArray &name) const;
    // The rest of the body, once it has arrived whole.
    QCoro::Task<QByteArray> body();
    // The next piece of the body, or none at the end of a body that arrived whole.
    QCoro::Task<std::optional<QByteArray>> next();

private:
    enum class State { open, closed, timedOut, tooLarge };

    // Resumes from the event loop at the next signal of the reply or a limit.
    [[nodiscard]] OneShot<> _nextWake();
    void _end(State state);
    void _checkCap(qint64 bytes);
    void _checkAnnouncedLength();
    [[nodiscard]] bool _hasHead() const;

    QPointer<QNetworkReply> m_reply;
    HttpLimits m_limits;
    HttpMessages m_messages;
    QTimer m_wholeTimer;
    QTimer m_connectTimer;
    QTimer m_headTimer;
    QTimer m_silenceTimer;
    State m_state = State::open;
    qint64 m_received = 0; // body bytes handed out by next()
    OneShot<> m_wake;
    QObject m_receiver; // the signals of the reply and the timers reach the exchange only while it lives
};

struct HttpAnswer final {
    int status = 0;
    QByteArray body;
};

// Sends the request and reads the whole answer, whatever its status.
QCoro::Task<HttpAnswer> exchange(
    QNetworkAccessManager &network, HttpRequest request, HttpLimits limits, HttpMessages messages);
