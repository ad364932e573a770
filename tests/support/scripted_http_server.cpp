/*
 * Serves scripted HTTP answers from the event loop of the thread it lives in. Each accepted socket
 * gets a Connection, which collects bytes until a request is complete, has the server record it
 * and choose an answer, and then writes that answer piece by piece through timers. The index of
 * the recorded request links the two sides: a Connection holds it while answering, and push(),
 * finish() and drop() use it to find the right socket. A Connection takes its next request only
 * after the current answer is finished.
 */
#include "tests/support/scripted_http_server.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Scripted";
    }
}

// Splits "Name: value" lines; false when a line has no colon.
bool parseHeaders(const QList<QByteArray> &lines, HeaderList &headers)
{
    for (const QByteArray &line : lines) {
        const qsizetype colon = line.indexOf(':');
        // A colon in first place means an empty name and is refused too. Splitting at the first
        // colon keeps later ones in the value: "Host: a:80" gives "Host" and "a:80".
        if (colon <= 0)
            return false;
        headers.append({ line.left(colon), line.mid(colon + 1).trimmed() });
    }
    return true;
}

} // namespace

std::optional<QByteArray> RecordedRequest::header(QByteArrayView name) const
{
    // Names are stored as sent, so case is ignored here, at lookup.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

ScriptedAnswer ScriptedAnswer::body(int status, QByteArray bytes, QByteArray contentType)
{
    ScriptedAnswer answer;
    answer.status = status;
    answer.headers.append({ "Content-Type", std::move(contentType) });
    // The piece has no delay, and the default Length framing announces its size.
    answer.chunks.push_back({ std::move(bytes) });
    return answer;
}

ScriptedAnswer ScriptedAnswer::silence()
{
    ScriptedAnswer answer;
    // The request is still recorded and its index stays with the connection, so drop() can end it
    // later.
    answer.silent = true;
    return answer;
}

ScriptedAnswer ScriptedAnswer::headThenSilence(int status)
{
    ScriptedAnswer answer;
    answer.status = status;
    // Chunked framing needs no length in the head, so a test can still push() pieces and finish()
    // the answer after the silence.
    answer.framing = Framing::Chunked;
    answer.ending = Ending::HoldOpen;
    return answer;
}

// One accepted socket: reads requests one at a time and plays each answer.
class ScriptedHttpServer::Connection final : public QObject {
public:
    Connection(ScriptedHttpServer &server, QTcpSocket *socket)
        : QObject(&server)
        , m_server(server)
        , m_socket(socket)
    {
        // The socket arrives as a child of the QTcpServer; from here on it is destroyed with this
        // object.
        m_socket->setParent(this);
        connect(m_socket, &QTcpSocket::readyRead, this, &Connection::_read);
        connect(m_socket, &QTcpSocket::disconnected, this, [this] {
            // The signal can arrive while _read() or _take() is still on the stack, for instance
            // from abort(), so deletion has to wait for the event loop.
            deleteLater();
            emit m_server.connectionClosed();
        });
        // Bytes that arrived before readyRead was connected raise no new signal, so they are
        // fetched here.
        _read();
    }

    [[nodiscard]] int answering() const { return m_answering; }
    [[nodiscard]] bool open() const { return m_socket->state() == QAbstractSocket::ConnectedState; }

    void push(const QByteArray &bytes)
    {
        // Chunked pieces carry their size in hexadecimal: 26 bytes are sent after "1a". An empty
        // piece is skipped, because a chunk of size zero would end the body. Other framings write
        // the bytes as they are.
        if (m_answer.framing != ScriptedAnswer::Framing::Chunked) {
            _write(bytes);
        } else if (!bytes.isEmpty()) {
            _write(QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n");
        }
    }

    void finish()
    {
        using Framing = ScriptedAnswer::Framing;
        if (m_answer.framing == Framing::Chunked)
            _write("0\r\n\r\n");
        // For these framings the close itself marks the end of the body. disconnectFromHost()
        // first sends what is still waiting to be written.
        if (m_answer.framing == Framing::Close || m_answer.framing == Framing::Raw) {
            m_socket->disconnectFromHost();
            return;
        }
        // The connection is free again, and a request that came in during the answer may already
        // be in the buffer.
        m_answering = -1;
        _read();
    }

    // Leaves out the closing zero chunk, so a client reading a chunked answer sees it cut short.
    void drop() { m_socket->disconnectFromHost(); }

private:
    void _read()
    {
        m_buffer += m_socket->readAll();
        RecordedRequest request;
        // Bytes are buffered at any time, but a request is taken only while none is being
        // answered; this keeps answers in request order.
        while (m_answering < 0 && _take(request)) {
            m_answering = m_server._record(request);
            _start(m_server._answerFor(request));
            emit m_server.requestReceived(m_answering);
        }
    }

    // Takes one complete request off the buffer.
    bool _take(RecordedRequest &request)
    {
        // An incomplete request leaves the buffer untouched, and parsing starts afresh when more
        // bytes arrive.
        const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return false;
        QList<QByteArray> lines = m_buffer.left(headEnd).split('\n');
        // Splitting at "\n" leaves a "\r" on the lines, which trimming removes.
        for (QByteArray &line : lines)
            line = line.trimmed();
        const QList<QByteArray> requestLine = lines.takeFirst().split(' ');
        // The caller reuses this object, so headers from an earlier request must not remain.
        request = RecordedRequest();
        if (requestLine.size() != 3 || !parseHeaders(lines, request.headers)) {
            m_socket->abort();
            return false;
        }
        // The body's size comes from Content-Length alone; without it the body is empty. The 4
        // below is the blank-line separator: a head of 60 bytes with a length of 12 needs 76 bytes
        // in the buffer.
        const qint64 length = request.header("Content-Length").value_or("0").toLongLong();
        if (m_buffer.size() < headEnd + 4 + length)
            return false;
        request.method = requestLine[0];
        request.target = requestLine[1];
        request.body = m_buffer.mid(headEnd + 4, length);
        // Whatever follows the body belongs to the next request and stays.
        m_buffer.remove(0, headEnd + 4 + length);
        return true;
    }

    void _start(ScriptedAnswer answer)
    {
        m_answer = std::move(answer);
        // m_answering keeps its index, so this connection takes no further request.
        if (m_answer.silent)
            return;
        if (m_answer.framing != ScriptedAnswer::Framing::Raw)
            _write(_head());
        _play(0);
    }

    [[nodiscard]] QByteArray _head() const
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(m_answer.status) + ' '
            + reasonPhrase(m_answer.status) + "\r\n";
        for (const auto &[name, value] : m_answer.headers)
            head += name + ": " + value + "\r\n";
        switch (m_answer.framing) {
        case ScriptedAnswer::Framing::Length: {
            qint64 total = 0;
            for (const ScriptedChunk &chunk : m_answer.chunks)
                total += chunk.bytes.size();
            // Chunks of 10 and 5 bytes announce 15. With contentLength set to 100, the client
            // would go on waiting for 85 more.
            head += "Content-Length: " + QByteArray::number(m_answer.contentLength.value_or(total)) + "\r\n";
            break;
        }
        case ScriptedAnswer::Framing::Chunked:
            head += "Transfer-Encoding: chunked\r\n";
            break;
        case ScriptedAnswer::Framing::Close:
        case ScriptedAnswer::Framing::Raw:
            head += "Connection: close\r\n";
            break;
        }
        return head + "\r\n";
    }

    // Writes the pieces from `next` on, each after its delay, then ends the answer.
    void _play(std::size_t next)
    {
        if (next == m_answer.chunks.size()) {
            _end();
            return;
        }
        // Each delay counts from the previous piece: delays of 10 and 20 ms write at about 10 and
        // 30 ms. Passing `this` as context cancels the timer when the connection is deleted.
        QTimer::singleShot(m_answer.chunks[next].delay, this, [this, next] {
            push(m_answer.chunks[next].bytes);
            _play(next + 1);
        });
    }

    void _end()
    {
        // A repeated piece takes precedence over `ending`: the timer re-arms itself until the
        // connection is deleted.
        if (m_answer.repeat) {
            QTimer::singleShot(m_answer.repeat->delay, this, [this] {
                push(m_answer.repeat->bytes);
                _end();
            });
            return;
        }
        switch (m_answer.ending) {
        case ScriptedAnswer::Ending::Finish:
            finish();
            break;
        case ScriptedAnswer::Ending::HoldOpen:
            // The index stays in m_answering, which is how the server's push(), finish() and
            // drop() find this connection.
            break;
        case ScriptedAnswer::Ending::Drop:
            drop();
            break;
        }
    }

    void _write(const QByteArray &bytes)
    {
        // A timer may fire after the peer has left but before the deferred deletion runs; such a
        // piece is dropped.
        if (open())
            m_socket->write(bytes);
    }

    ScriptedHttpServer &m_server;
    QTcpSocket *m_socket;
    QByteArray m_buffer;
    // Index of the request being answered, or -1 while idle.
    int m_answering = -1;
    ScriptedAnswer m_answer;
};

ScriptedHttpServer::ScriptedHttpServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedHttpServer::_accept);
    // With no port given the system picks a free one, so servers in parallel tests don't collide.
    if (!m_server.listen(QHostAddress::LocalHost))
        qFatal("ScriptedHttpServer: cannot listen on 127.0.0.1");
}

ScriptedHttpServer::~ScriptedHttpServer()
{
    // Connections refer to this server; end them while it is whole.
    for (const QPointer<Connection> &connection : m_connections) {
        // Entries stay in the list after their connection deletes itself; the QPointer then reads
        // as null.
        if (connection) {
            connection->disconnect();
            delete connection.data();
        }
    }
}

quint16 ScriptedHttpServer::port() const
{
    return m_server.serverPort();
}

QString ScriptedHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void ScriptedHttpServer::enqueue(ScriptedAnswer answer)
{
    m_script.push_back(std::move(answer));
}

void ScriptedHttpServer::setHandler(std::function<ScriptedAnswer(const RecordedRequest &)> handler)
{
    m_handler = std::move(handler);
}

int ScriptedHttpServer::openConnections() const
{
    int count = 0;
    for (const QPointer<Connection> &connection : m_connections)
        count += connection && connection->open() ? 1 : 0;
    return count;
}

void ScriptedHttpServer::push(int request, const QByteArray &bytes)
{
    if (Connection *connection = _connectionOf(request))
        connection->push(bytes);
}

void ScriptedHttpServer::finish(int request)
{
    if (Connection *connection = _connectionOf(request))
        connection->finish();
}

void ScriptedHttpServer::drop(int request)
{
    if (Connection *connection = _connectionOf(request))
        connection->drop();
}

void ScriptedHttpServer::_accept()
{
    // One signal may stand for several waiting sockets, so the queue is emptied.
    while (QTcpSocket *socket = m_server.nextPendingConnection())
        m_connections.emplace_back(new Connection(*this, socket));
}

int ScriptedHttpServer::_record(RecordedRequest request)
{
    m_requests.push_back(std::move(request));
    // Requests are never removed, so an index stays valid for the server's lifetime. References
    // into requests() may not survive the next one, as the vector can grow.
    return int(m_requests.size()) - 1;
}

ScriptedAnswer ScriptedHttpServer::_answerFor(const RecordedRequest &request)
{
    if (!m_script.empty()) {
        ScriptedAnswer answer = std::move(m_script.front());
        m_script.pop_front();
        return answer;
    }
    if (m_handler)
        return m_handler(request);
    return ScriptedAnswer::body(500, R"({"error":"no scripted answer"})");
}

ScriptedHttpServer::Connection *ScriptedHttpServer::_connectionOf(int request) const
{
    for (const QPointer<Connection> &connection : m_connections) {
        // Finds nothing once the answer is finished or the connection is gone, which turns the
        // live controls into no-ops. Pass a recorded index: -1 is the mark of an idle connection.
        if (connection && connection->answering() == request)
            return connection.data();
    }
    return nullptr;
}
