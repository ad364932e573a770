#pragma once

#include <openssl/ssl.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// Keeps slow clients from holding the service's workers. The HTTP library times each read on
// its own, so a client sending a byte every few seconds would keep a worker forever. Here a
// connection that waits for a request (from its TLS handshake, and again after each answer)
// must deliver it whole within `readLimit`. And while accepted connections wait for a worker,
// those that have waited more than `slowAfter` for their request make room, longest first:
// a burst of ordinary clients, each quick, never closes one another. A request being answered,
// however long its stream, is never cut.
//
// Connections are known by their TLS object, which lives on the worker that serves them; the
// guard only ever shuts a socket down (its worker then ends the connection), and it forgets the
// connection before the library closes the socket, so it never touches a reused descriptor.
class ConnectionGuard final {
public:
    ConnectionGuard(
        SSL_CTX &context, std::chrono::milliseconds readLimit, std::chrono::milliseconds slowAfter);
    ~ConnectionGuard();
    ConnectionGuard(const ConnectionGuard &) = delete;
    ConnectionGuard &operator=(const ConnectionGuard &) = delete;

    // The connection's request is in, body and all; answering it has no deadline.
    void requestRead(const SSL *connection);
    // The answer is out; the connection waits for its next request.
    void answerSent(const SSL *connection);
    // Accepted connections that wait for a worker: +1 for one more, -1 when a worker takes one.
    void queuedConnections(int change);

private:
    using Time = std::chrono::steady_clock::time_point;
    struct Connection {
        int socket = -1;
        std::optional<Time> waitingSince; // none while a request is answered, or once cut
    };

    static int connectionSlot();
    static void onStateChange(const SSL *connection, int where, int value);
    static void onFree(void *connection, void *guard, CRYPTO_EX_DATA *, int, long, void *);

    void opened(const SSL *connection);
    void forget(const SSL *connection);
    void cut(Connection &connection); // with m_mutex held
    // Cuts what is due and returns when to look again, if ever. With m_mutex held.
    std::optional<Time> cutDue(Time now);
    void watch();

    const std::chrono::milliseconds m_readLimit;
    const std::chrono::milliseconds m_slowAfter;
    std::size_t m_queued = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<const SSL *, Connection> m_connections;
    bool m_stopping = false;
    std::thread m_watchdog;
};
