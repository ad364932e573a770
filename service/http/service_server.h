#pragma once

#include "service/http/tls_stream.h"

#include <httplib.h>

namespace http {

// The service's HTTPS server. It serves each connection itself, through a TlsStream, where the
// library would use a stream without caps on request heads and without a limit on how long an
// answer may take to leave.
class ServiceServer final : public httplib::SSLServer {
public:
    ServiceServer(const char *certificateFile, const char *keyFile, const StreamLimits &limits);
    // After binding: the library listens with a backlog of 5, so a class connecting at once would
    // have connections dropped and retried a second later.
    void widenBacklog();

private:
    bool process_and_close_socket(socket_t socket) override;
    // Requests one after another on the connection, as long as it is kept alive.
    bool serve(TlsStream &stream, SSL &ssl);
    // Whether the next request comes before the keep-alive time-out and the server's stop.
    bool awaitRequest(TlsStream &stream);

    const StreamLimits m_limits;
};

} // namespace http
