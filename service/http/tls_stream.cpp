/*
 * Moves one connection's bytes between a TLS session on a non-blocking socket and the HTTP
 * library, putting a time limit on each wait. Reads go through a buffer that holds one decrypted
 * chunk, and while the head lasts they are counted line by line against the caps. Handshake, reads
 * and writes share one pattern: try the TLS call, wait for what it wants, try again. The handshake
 * must succeed before anything is read or written, and startRequest must run before each request,
 * because the counters cover one request at a time.
 */
#include "service/http/tls_stream.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace http {

namespace {

using Clock = std::chrono::steady_clock;

// Waits until the socket is ready for `events`, or closed or failed (the next call then fails at
// once); false on time-out.
bool waitFor(int socket, short events, std::chrono::milliseconds wait)
{
    pollfd entry { socket, events, 0 };
    int ready = 0;
    // A signal restarts the wait at its full length. Negative waits become 0, since poll takes a
    // negative one as no limit.
    do
        ready
            = ::poll(&entry, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0)));
    while (ready < 0 && errno == EINTR);
    return ready > 0;
}

// After a TLS call that could not go on: waits for what it wants of the socket. False when the
// call failed for good or the socket stayed unready.
bool waitForWanted(SSL &ssl, int result, int socket, std::chrono::milliseconds wait)
{
    const int error = SSL_get_error(&ssl, result);
    if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE)
        return false;
    // Either call may want either direction: a write can need input first, so the error picks the
    // event, not the caller.
    return wait.count() > 0 && waitFor(socket, error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, wait);
}

std::chrono::milliseconds left(Clock::time_point deadline)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
}

using NameOf = int (*)(int, sockaddr *, socklen_t *);

void describe(NameOf name, int socket, std::string &ip, int &port)
{
    sockaddr_storage address {};
    socklen_t length = sizeof(address);
    std::array<char, NI_MAXHOST> host {};
    std::array<char, NI_MAXSERV> service {};
    if (name(socket, reinterpret_cast<sockaddr *>(&address), &length) != 0
        || getnameinfo(reinterpret_cast<sockaddr *>(&address), length, host.data(), host.size(),
               service.data(), service.size(), NI_NUMERICHOST | NI_NUMERICSERV)
            != 0)
        return;
    ip = host.data();
    port = std::atoi(service.data());
}

} // namespace

TlsStream::TlsStream(SSL &ssl, int socket, const StreamLimits &limits)
    : m_ssl(ssl)
    , m_socket(socket)
    , m_limits(limits)
{
}

bool TlsStream::accept()
{
    for (;;) {
        const int result = SSL_accept(&m_ssl);
        if (result == 1)
            return true;
        if (!waitForWanted(m_ssl, result, m_socket, m_limits.readTimeout))
            return false;
    }
}

// Buffered bytes stay, as they may already belong to this request. An overrun is not cleared
// either: it ends the connection.
void TlsStream::startRequest()
{
    m_inHead = true;
    m_read = 0;
    m_lines = 0;
    m_lineLength = 0;
}

bool TlsStream::buffered() const
{
    // Bytes already decrypted no longer show on the socket, so polling alone could wait for input
    // that is here.
    return m_begin < m_end || SSL_pending(&m_ssl) > 0;
}

bool TlsStream::awaitInput(std::chrono::milliseconds wait)
{
    return buffered() || waitFor(m_socket, POLLIN, wait);
}

bool TlsStream::is_readable() const
{
    return buffered() || waitFor(m_socket, POLLIN, m_limits.readTimeout);
}

bool TlsStream::is_writable() const
{
    return waitFor(m_socket, POLLOUT, m_limits.writeLimit);
}

// Overwrites the buffer from its start, so it may run only when everything in it has been taken.
bool TlsStream::fill()
{
    for (;;) {
        const int got = SSL_read(&m_ssl, m_buffer.data(), static_cast<int>(m_buffer.size()));
        if (got > 0) {
            m_begin = 0;
            m_end = static_cast<std::size_t>(got);
            return true;
        }
        if (!waitForWanted(m_ssl, got, m_socket, m_limits.readTimeout))
            return false;
    }
}

// Returns how many of the next `size` bytes to hand out, stopping right after the blank line so
// that body bytes are never counted as head. For "GET / HTTP/1.1\r\nHost: a\r\n\r\n" m_lines ends
// at 2, and the third line feed finds length 0 and closes the head.
std::size_t TlsStream::countHead(std::size_t size)
{
    std::size_t taken = 0;
    while (taken < size && m_inHead) {
        const char byte = m_buffer[m_begin + taken++];
        if (byte == '\r')
            continue;
        if (byte != '\n') {
            ++m_lineLength;
            continue;
        }
        if (m_lineLength == 0) // the blank line: the body, if any, follows
            m_inHead = false;
        else if (++m_lines > m_limits.headLines)
            m_overrun = true;
        m_lineLength = 0;
    }
    if (m_read + taken > m_limits.headBytes)
        m_overrun = true;
    return taken;
}

ssize_t TlsStream::read(char *ptr, size_t size)
{
    if (m_overrun || (m_begin == m_end && !fill()))
        return -1;
    std::size_t taken = std::min(size, m_end - m_begin);
    if (m_inHead)
        taken = countHead(taken);
    // m_read includes the head, so this cap covers head and body together.
    if (m_read + taken > m_limits.requestBytes)
        m_overrun = true;
    if (m_overrun)
        return -1;
    std::memcpy(ptr, m_buffer.data() + m_begin, taken);
    m_begin += taken;
    m_read += taken;
    return static_cast<ssize_t>(taken);
}

ssize_t TlsStream::write(const char *ptr, size_t size)
{
    // One deadline spans all retries of this call; a client that takes a little now and then does
    // not extend it.
    const Clock::time_point deadline = Clock::now() + m_limits.writeLimit;
    const int length = static_cast<int>(std::min<std::size_t>(size, INT_MAX));
    for (;;) {
        // Without partial writes, a write either takes all of `length` or is retried as it was.
        const int put = SSL_write(&m_ssl, ptr, length);
        if (put > 0)
            return put;
        if (!waitForWanted(m_ssl, put, m_socket, left(deadline))) {
            const int error = SSL_get_error(&m_ssl, put);
            // Still wanting the socket means time ran out; any other error is a broken connection,
            // not a stall.
            m_stalled = error == SSL_ERROR_WANT_WRITE || error == SSL_ERROR_WANT_READ;
            return -1;
        }
    }
}

// On failure `ip` and `port` keep the values they came with.
void TlsStream::get_remote_ip_and_port(std::string &ip, int &port) const
{
    describe(&::getpeername, m_socket, ip, port);
}

void TlsStream::get_local_ip_and_port(std::string &ip, int &port) const
{
    describe(&::getsockname, m_socket, ip, port);
}

} // namespace http
