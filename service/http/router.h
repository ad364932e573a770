#pragma once

#include <httplib.h>

#include <cstddef>
#include <functional>
#include <string>

class ConnectionGuard;

namespace http {

inline constexpr std::size_t maximumBodyBytes = 1024 * 1024;

// The one way endpoints reach the server. Every body is read through the same cap while it
// arrives, chunked or not (413 beyond it), and the connection guard hears when a request is
// in, so reading it is timed and answering it is not.
class Router final {
public:
    using Handler = std::function<void(const httplib::Request &, httplib::Response &)>;
    using BodyHandler
        = std::function<void(const httplib::Request &, const std::string &body, httplib::Response &)>;

    Router(httplib::Server &server, ConnectionGuard &guard);

    void get(const std::string &pattern, Handler handler);
    void post(const std::string &pattern, BodyHandler handler);
    // After the last route: a POST to any other path is refused before its body is read.
    void refuseOtherPosts();

private:
    httplib::Server &m_server;
    ConnectionGuard &m_guard;
};

} // namespace http
