#pragma once

#include <httplib.h>

#include <sys/socket.h>

class ConnectionGuard;

namespace http {

// The service's HTTPS server. The library listens with a backlog of 5, so a class connecting at
// once would have connections dropped and retried a second later; listening again widens it.
class ServiceServer final : public httplib::SSLServer {
public:
    using httplib::SSLServer::SSLServer;
    // After binding: lets the system hold as many connections as it allows until they are accepted.
    void widenBacklog() { ::listen(svr_sock_, SOMAXCONN); }
};

// What every request goes through, whatever its route: `workers` threads serve connections;
// bodies are capped; only GET and POST are served (other methods could make the library read a
// body past every cap); failures, the library's own included, answer {"error": Chinese text};
// each request leaves one log line; the guard hears when an answer is out.
void prepareServer(httplib::Server &server, ConnectionGuard &guard, int workers);

} // namespace http
