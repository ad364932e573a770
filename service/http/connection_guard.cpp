/*
 * Limits how long a TLS connection may keep a worker waiting for a request. OpenSSL callbacks
 * register a connection at its first handshake and forget it when it is freed; in between, a read
 * request stops its waiting time and a sent answer starts it again. A watchdog thread shuts down
 * sockets that wait past the limit, or the slowest ones when other connections queue. The
 * connection table, queue count and stop flag are shared under one mutex, and changes that can
 * bring a deadline nearer wake the watchdog.
 */
#include "service/http/connection_guard.h"

#include <sys/socket.h>

#include <algorithm>
#include <iostream>

namespace {

// Where the guard is found: from the TLS context while a connection starts, then from the
// connection itself, whose release tells the guard to forget it.
int contextSlot()
{
    static const int slot = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return slot;
}

} // namespace

int ConnectionGuard::connectionSlot()
{
    static const int slot = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, &ConnectionGuard::onFree);
    return slot;
}

ConnectionGuard::ConnectionGuard(
    SSL_CTX &context, std::chrono::milliseconds readLimit, std::chrono::milliseconds slowAfter)
    : m_readLimit(readLimit)
    , m_slowAfter(slowAfter)
{
    static_cast<void>(connectionSlot()); // registered before the first connection can be freed
    // The context holds a bare pointer to this guard, so the guard must outlive any handshake
    // started on it.
    SSL_CTX_set_ex_data(&context, contextSlot(), this);
    SSL_CTX_set_info_callback(&context, &ConnectionGuard::onStateChange);
    m_watchdog = std::thread([this] { watch(); });
}

ConnectionGuard::~ConnectionGuard()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock so that the watchdog cannot check the flag, miss the notification and
        // then sleep on.
        m_stopping = true;
    }
    m_changed.notify_all();
    m_watchdog.join();
}

void ConnectionGuard::onStateChange(const SSL *connection, int where, int)
{
    // Only the first handshake opens a connection; later TLS messages on it change nothing.
    if ((where & SSL_CB_HANDSHAKE_START) == 0 || SSL_get_ex_data(connection, connectionSlot()))
        return;
    auto *guard
        = static_cast<ConnectionGuard *>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(connection), contextSlot()));
    if (!guard)
        return;
    // Marks the connection as known, which makes the test above skip later handshakes, and lets
    // onFree find the guard.
    SSL_set_ex_data(const_cast<SSL *>(connection), connectionSlot(), guard);
    guard->opened(connection);
}

void ConnectionGuard::onFree(void *connection, void *guard, CRYPTO_EX_DATA *, int, long, void *)
{
    if (guard)
        static_cast<ConnectionGuard *>(guard)->forget(static_cast<const SSL *>(connection));
}

void ConnectionGuard::opened(const SSL *connection)
{
    {
        std::lock_guard lock(m_mutex);
        // Waiting starts with the handshake, so a client that stalls there is timed as well.
        m_connections[connection] = Connection { SSL_get_fd(connection), std::chrono::steady_clock::now() };
    }
    m_changed.notify_all();
}

void ConnectionGuard::forget(const SSL *connection)
{
    std::lock_guard lock(m_mutex);
    // No wake-up is needed: removing a connection cannot bring a deadline nearer, and an early
    // wake just looks again.
    m_connections.erase(connection);
}

void ConnectionGuard::requestRead(const SSL *connection)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_connections.find(connection);
    if (found != m_connections.end())
        found->second.waitingSince.reset();
}

void ConnectionGuard::answerSent(const SSL *connection)
{
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_connections.find(connection);
        // A negative socket marks a connection already cut; timing it again would make the
        // watchdog cut it twice.
        if (found == m_connections.end() || found->second.socket < 0)
            return;
        found->second.waitingSince = std::chrono::steady_clock::now();
    }
    m_changed.notify_all();
}

void ConnectionGuard::queuedConnections(int change)
{
    {
        std::lock_guard lock(m_mutex);
        // Adding -1 as an unsigned value wraps round to a subtraction, so 3 becomes 2; at zero a
        // decrease is ignored.
        m_queued = change < 0 && m_queued == 0 ? 0 : m_queued + static_cast<std::size_t>(change);
    }
    m_changed.notify_all();
}

void ConnectionGuard::cut(Connection &connection)
{
    // The worker blocked on this socket wakes up, finds it closed and ends the connection.
    ::shutdown(connection.socket, SHUT_RDWR);
    // The descriptor number may be reused once the worker closes it, so it must not be shut down
    // from here again.
    connection.socket = -1;
    connection.waitingSince.reset();
}

// Runs with the mutex held, and returns the earliest time worth looking again, or none when no
// deadline is pending.
std::optional<ConnectionGuard::Time> ConnectionGuard::cutDue(Time now)
{
    std::optional<Time> next;
    const auto lookAgainAt = [&next](Time at) { next = next ? std::min(*next, at) : at; };
    // These pointers stay valid because the pass neither adds nor erases table entries.
    std::vector<Connection *> slow;
    for (auto &[ssl, connection] : m_connections) {
        if (!connection.waitingSince)
            continue;
        const Time since = *connection.waitingSince;
        if (since + m_readLimit <= now) {
            cut(connection);
            std::cerr << "closed a connection that sent no whole request in time\n" << std::flush;
            continue;
        }
        lookAgainAt(since + m_readLimit);
        // With a 10 s limit and 1 s slow mark, a connection waiting 4 s is a candidate now and
        // expires in 6 s. The slow mark is a wake-up time only while others queue, since a queue
        // change wakes the watchdog itself.
        if (since + m_slowAfter <= now)
            slow.push_back(&connection);
        else if (m_queued > 0)
            lookAgainAt(since + m_slowAfter);
    }
    // Each slow connection cut frees a worker for one that waits.
    std::sort(slow.begin(), slow.end(),
        [](const Connection *a, const Connection *b) { return *a->waitingSince < *b->waitingSince; });
    // The longest waits go first, at most one per queued connection: three slow and two queued
    // cuts the two oldest.
    for (std::size_t i = 0; i < slow.size() && i < m_queued; ++i) {
        cut(*slow[i]);
        std::cerr << "closed a slow connection to make room for one that waits\n" << std::flush;
    }
    return next;
}

void ConnectionGuard::watch()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        // The wait below releases the mutex while asleep; after any wake-up, even a spurious one,
        // deadlines are worked out afresh.
        const std::optional<Time> next = cutDue(std::chrono::steady_clock::now());
        if (next)
            m_changed.wait_until(lock, *next);
        else
            m_changed.wait(lock);
    }
}
