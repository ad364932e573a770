#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

// One request as the server received it.
struct RecordedRequest {
    QByteArray method;
    QByteArray target; // path and query as sent
    HeaderList headers; // in order, names as sent
    QByteArray body;

    // The first header with this name (case-insensitive), or none.
    [[nodiscard]] std::optional<QByteArray> header(QByteArrayView name) const;
};

// One piece of an answer, written after its delay.
struct ScriptedChunk {
    QByteArray bytes;
    std::chrono::milliseconds delay { 0 };
};

// How the server answers one request.
struct ScriptedAnswer {
    enum class Framing {
        Length, // Content-Length (the chunks' total unless contentLength is set)
        Chunked, // Transfer-Encoding: chunked, one HTTP chunk per piece
        Close, // no length; the body ends when the connection closes
        Raw, // no head at all: the pieces are written verbatim
    };
    enum class Ending {
        Finish, // complete the answer (close the connection for Close and Raw)
        HoldOpen, // write nothing more and keep the connection open
        Drop, // close the connection without completing the answer
    };

    int status = 200;
    HeaderList headers; // besides the framing header the server adds
    std::vector<ScriptedChunk> chunks;
    Framing framing = Framing::Length;
    Ending ending = Ending::Finish;
    std::optional<qint64> contentLength; // Length framing: announce more than is sent
    bool silent = false; // read the request and never answer
    // After the chunks, keep writing this piece every `delay` until the peer goes away.
    std::optional<ScriptedChunk> repeat;

    // A complete answer with a Content-Type header and one body piece.
    [[nodiscard]] static ScriptedAnswer body(
        int status, QByteArray bytes, QByteArray contentType = "application/json");
    // Never answers: for time-outs.
    [[nodiscard]] static ScriptedAnswer silence();
    // Sends the head of a chunked answer, then nothing.
    [[nodiscard]] static ScriptedAnswer headThenSilence(int status = 200);
};

// A small HTTP/1.1 server on 127.0.0.1 that records each request and answers
// from a script. Requests take the queued answers in order; when the queue is
// empty the handler answers, and without a handler a 500 JSON answer.
class ScriptedHttpServer final : public QObject {
    Q_OBJECT
public:
    explicit ScriptedHttpServer(QObject *parent = nullptr); // listens on a random port
    ~ScriptedHttpServer() override;

    [[nodiscard]] quint16 port() const;
    // "http://127.0.0.1:<port>", no trailing slash.
    [[nodiscard]] QString baseUrl() const;

    void enqueue(ScriptedAnswer answer);
    void setHandler(std::function<ScriptedAnswer(const RecordedRequest &)> handler);

    [[nodiscard]] const std::vector<RecordedRequest> &requests() const { return m_requests; }
    [[nodiscard]] int openConnections() const;

    // Live control of an answer held open (Ending::HoldOpen), by request index:
    // write one more body piece framed like the answer, complete it, or cut it off.
    void push(int request, const QByteArray &bytes);
    void finish(int request);
    void drop(int request);

signals:
    void requestReceived(int index);
    void connectionClosed();

private:
    class Connection;
    friend class Connection;

    void _accept();
    int _record(RecordedRequest request);
    [[nodiscard]] ScriptedAnswer _answerFor(const RecordedRequest &request);
    [[nodiscard]] Connection *_connectionOf(int request) const;

    QTcpServer m_server;
    std::vector<RecordedRequest> m_requests;
    std::deque<ScriptedAnswer> m_script;
    std::function<ScriptedAnswer(const RecordedRequest &)> m_handler;
    std::vector<QPointer<Connection>> m_connections;
};
