#include "service/http/service_server.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>

namespace http {

namespace {

// How often a connection between requests looks whether the server stops.
constexpr std::chrono::milliseconds stopCheck { 100 };

} // namespace

ServiceServer::ServiceServer(const char *certificateFile, const char *keyFile, const StreamLimits &limits)
    : httplib::SSLServer(certificateFile, keyFile)
    , m_limits(limits)
{
}

void ServiceServer::widenBacklog()
{
    ::listen(svr_sock_, SOMAXCONN);
}

bool ServiceServer::process_and_close_socket(socket_t socket)
{
    // Every wait on the connection then has a time limit of its own.
    ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) | O_NONBLOCK);
    // The library writes an answer's head and body apart; with Nagle's algorithm the body would
    // wait for the client's delayed acknowledgement of the head.
    const int on = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    bool served = false;
    if (SSL *ssl = SSL_new(ssl_context())) {
        TlsStream stream(*ssl, socket, m_limits);
        if (SSL_set_fd(ssl, socket) == 1 && stream.accept())
            served = serve(stream, *ssl);
        if (served)
            SSL_shutdown(ssl);
        SSL_free(ssl); // before the socket closes: the connection guard forgets it here
        if (stream.stalled()) {
            // Reset, so the rest of the answer waiting in the socket is dropped, not sent on at
            // the client's pace.
            const linger reset { 1, 0 };
            ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
            std::cerr << "closed a connection that did not take its answer in time\n" << std::flush;
        }
    }
    ::shutdown(socket, SHUT_RDWR);
    ::close(socket);
    return served;
}

bool ServiceServer::serve(TlsStream &stream, SSL &ssl)
{
    bool served = false;
    for (std::size_t left = keep_alive_max_count_; left > 0 && awaitRequest(stream); --left) {
        stream.startRequest();
        bool closed = false;
        served = process_request(
            stream, left == 1, closed, [&ssl](httplib::Request &request) { request.ssl = &ssl; });
        // After a cap was broken the rest of the input is not a request.
        if (!served || closed || stream.overrun())
            break;
    }
    return served;
}

bool ServiceServer::awaitRequest(TlsStream &stream)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(keep_alive_timeout_sec_);
    while (svr_sock_ != INVALID_SOCKET) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        if (stream.awaitInput(std::min(left, stopCheck)))
            return true;
    }
    return false;
}

} // namespace http
