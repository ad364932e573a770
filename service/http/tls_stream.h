#pragma once

#include "service/http/router.h"

#include <httplib.h>
#include <openssl/ssl.h>

#include <array>
#include <chrono>
#include <cstddef>

namespace http {

// What one connection may cost. The HTTP library keeps every header line it reads, as many as
// arrive, so a request head is read through caps on its size and its number of lines; and it
// writes each piece of an answer until the client takes it, however slowly, so a piece not
// taken within `writeLimit` ends the connection.
struct StreamLimits final {
    std::size_t headBytes = 32 * 1024; // request line and headers together
    std::size_t headLines = 100;
    // Head, body and chunk framing of one request: the router reads on past a body's cap, up to
    // twice the largest, so that the client hears why; chunk-size lines are counted here only.
    std::size_t requestBytes = headBytes + 2 * largestBodyBytes + 1024 * 1024;
    std::chrono::milliseconds readTimeout { 5000 }; // for each wait for more of a request
    std::chrono::milliseconds writeLimit { 10000 }; // for each piece of an answer
};

// The library's view of one TLS connection on a non-blocking socket, counting what each request
// reads. Reads are buffered, so the library's byte-by-byte reading of heads costs one TLS read
// per buffer, not per byte.
class TlsStream final : public httplib::Stream {
public:
    TlsStream(SSL &ssl, int socket, const StreamLimits &limits);

    // The TLS handshake, each wait within the read time-out.
    [[nodiscard]] bool accept();
    // A new request starts here: its head is counted afresh.
    void startRequest();
    // The last request broke a cap; the connection must not be read on.
    [[nodiscard]] bool overrun() const { return m_overrun; }
    // A piece of an answer was not taken within the write limit.
    [[nodiscard]] bool stalled() const { return m_stalled; }
    // Whether a request is already here or arrives within `wait`.
    [[nodiscard]] bool awaitInput(std::chrono::milliseconds wait);

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char *ptr, size_t size) override;
    ssize_t write(const char *ptr, size_t size) override;
    void get_remote_ip_and_port(std::string &ip, int &port) const override;
    void get_local_ip_and_port(std::string &ip, int &port) const override;
    socket_t socket() const override { return m_socket; }

private:
    // Whether bytes of the request are already read off the socket.
    [[nodiscard]] bool buffered() const;
    bool fill();
    // How many of the `size` buffered bytes the library may have: the head stops at its blank line.
    std::size_t countHead(std::size_t size);

    SSL &m_ssl;
    const int m_socket;
    const StreamLimits m_limits;
    std::array<char, 16 * 1024> m_buffer {};
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    bool m_inHead = true;
    std::size_t m_read = 0; // of this request
    std::size_t m_lines = 0;
    std::size_t m_lineLength = 0;
    bool m_overrun = false;
    bool m_stalled = false;
};

} // namespace http
