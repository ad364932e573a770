// Event-stream speed: the reader's throughput on a full-size quick answer, one long
// line in chunks of any size, and the time from a delta leaving a server socket to
// its callback in the app library.

#include "app/net/cloud_client.h"
#include "app/net/event_stream.h"
#include "app/teaching/teaching_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Small delta events up to 128 KiB, the size of the largest answer the cap lets through.
QByteArray answerStream()
{
    const QByteArray event = "event: delta\ndata: {\"text\":\"沉肩垂肘，指实掌虚\"}\n\n";
    QByteArray stream;
    while (stream.size() + event.size() <= 128 * 1024)
        stream += event;
    return stream;
}

void readerThroughput()
{
    const QByteArray stream = answerStream();
    constexpr int rounds = 400;
    constexpr qsizetype chunk = 4096;
    qint64 events = 0;
    QElapsedTimer clock;
    clock.start();
    for (int round = 0; round < rounds; ++round) {
        EventStreamReader reader;
        for (qsizetype at = 0; at < stream.size(); at += chunk) {
            reader.feed(QByteArrayView(stream).sliced(at, std::min(chunk, stream.size() - at)));
            while (reader.next())
                ++events;
        }
        reader.finish();
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    std::printf("event-stream reader: %.1f MB/s (%lld events of %lld bytes each round, 4 KiB chunks)\n",
        double(stream.size()) * rounds / seconds / 1e6, static_cast<long long>(events / rounds),
        static_cast<long long>(stream.size()));
}

// Milliseconds to read the stream fed in pieces of `chunk` bytes; the best of a few runs.
double readMilliseconds(const QByteArray &stream, qsizetype chunk)
{
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer clock;
        clock.start();
        EventStreamReader reader;
        qsizetype events = 0;
        for (qsizetype at = 0; at < stream.size(); at += chunk) {
            reader.feed(QByteArrayView(stream).sliced(at, std::min(chunk, stream.size() - at)));
            while (reader.next())
                ++events;
        }
        reader.finish();
        if (events != 1)
            std::abort();
        best = std::min(best, double(clock.nsecsElapsed()) / 1e6);
    }
    return best;
}

// One line just under the size cap, fed whole, in 64-byte pieces and byte by byte:
// a reader that scans an unfinished line again with every piece grows quadratic.
void longLineChunking()
{
    for (const auto &[name, character] :
        { std::pair { "ASCII", QStringLiteral("x") }, std::pair { "Chinese", QStringLiteral("推") } }) {
        const QByteArray head = "data: {\"text\":\"";
        const QByteArray tail = "\"}";
        const QByteArray stream
            = head + character.repeated(131000 - head.size() - tail.size()).toUtf8() + tail + "\n\n";
        const double whole = readMilliseconds(stream, stream.size());
        const double pieces = readMilliseconds(stream, 64);
        const double bytes = readMilliseconds(stream, 1);
        std::printf(
            "131 000-character %s line: one chunk %.2f ms, 64-byte chunks %.2f ms, 1-byte chunks %.2f ms "
            "(%.1fx one chunk; goal at most 3x)\n",
            name, whole, pieces, bytes, bytes / whole);
    }
}

// A streaming service on its own thread: answers one request with deltas that carry
// their send time, written and flushed one at a time, then a done event.
class DeltaServer final : public QObject {
public:
    static constexpr int deltas = 300;

    // Runs on the server's thread, so the listening socket and its connections live there.
    quint16 listen()
    {
        auto *server = new QTcpServer(this);
        server->listen(QHostAddress::LocalHost);
        connect(server, &QTcpServer::newConnection, this, [this, server] {
            QTcpSocket *socket = server->nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { _request(socket); });
        });
        return server->serverPort();
    }

private:
    void _request(QTcpSocket *socket)
    {
        m_request += socket->readAll();
        const qsizetype headEnd = m_request.indexOf("\r\n\r\n");
        if (m_started || headEnd < 0)
            return;
        m_started = true;
        socket->write(
            "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n");
        auto *timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [this, socket, timer] {
            const bool last = ++m_sent > deltas;
            const QByteArray event = last
                ? R"(event: done
data: {"type":"quick","title":"t","text":"x"}

)"
                : "event: delta\ndata: {\"text\":\"" + QByteArray::number(nowNs()) + "\"}\n\n";
            socket->write(
                QByteArray::number(event.size(), 16) + "\r\n" + event + "\r\n" + (last ? "0\r\n\r\n" : ""));
            socket->flush();
            if (last)
                timer->stop();
        });
        timer->start(3);
    }

    QByteArray m_request;
    bool m_started = false;
    int m_sent = 0;
};

QCoro::Task<std::vector<qint64>> measureDeltas(quint16 port)
{
    CloudClient cloud(QStringLiteral("http://127.0.0.1:%1").arg(port));
    CloudTeachingService service(cloud);
    std::vector<qint64> latencies;
    co_await service.quick(QStringLiteral("推拿是什么？"), QStringLiteral("讲解"), {}, {},
        [&latencies](const QString &sent) { latencies.push_back(nowNs() - sent.toLongLong()); });
    co_return latencies;
}

void deltaLatency()
{
    QThread thread;
    auto *server = new DeltaServer;
    server->moveToThread(&thread);
    QObject::connect(&thread, &QThread::finished, server, &QObject::deleteLater);
    thread.start();
    quint16 port = 0;
    QMetaObject::invokeMethod(
        server, [&] { port = server->listen(); }, Qt::BlockingQueuedConnection);

    std::vector<qint64> latencies = QCoro::waitFor(measureDeltas(port));
    thread.quit();
    thread.wait();
    std::sort(latencies.begin(), latencies.end());
    const auto at
        = [&](double share) { return double(latencies[std::size_t(share * (latencies.size() - 1))]) / 1e3; };
    std::printf(
        "delta socket-to-callback: median %.0f us, p95 %.0f us, max %.0f us (%zu deltas, one every 3 ms)\n",
        at(0.5), at(0.95), at(1.0), latencies.size());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    readerThroughput();
    longLineChunking();
    deltaLatency();
    return 0;
}
