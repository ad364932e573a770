#pragma once

#include <httplib.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class ConnectionGuard;

namespace http {

// The cap of a request body unless its route sets its own.
inline constexpr std::size_t maximumBodyBytes = 1024 * 1024;
// No route takes more (recordings for recognition are the largest bodies); the library refuses a
// longer declared body itself.
inline constexpr std::size_t largestBodyBytes = 4 * 1024 * 1024;

// The one way endpoints reach the server. Every body is read through its route's cap while it
// arrives, chunked or not (413 beyond it), and the connection guard hears when a request is
// in, so reading it is timed and answering it is not.
class Router final {
public:
    using Handler = std::function<void(const httplib::Request &, httplib::Response &)>;
    using BodyHandler
        = std::function<void(const httplib::Request &, const std::string &body, httplib::Response &)>;

    // At most `downloadsAtOnce` downloads are answered at once.
    Router(httplib::Server &server, ConnectionGuard &guard, int downloadsAtOnce);

    void get(const std::string &pattern, Handler handler);
    // A GET whose answer streams a file. A download holds its worker while the client takes it,
    // however slowly, so only so many run at once and the other workers stay free for everyone
    // else; beyond them the answer is 503 with Retry-After.
    void download(const std::string &pattern, Handler handler);
    // `bodyCap` is at most largestBodyBytes.
    void post(const std::string &pattern, BodyHandler handler, std::size_t bodyCap = maximumBodyBytes);
    // After the last route: a POST to any other path is refused before its body is read.
    void refuseOtherPosts();

private:
    // Held while the download's answer is written; empty when none is free.
    std::shared_ptr<void> takeDownload();

    httplib::Server &m_server;
    ConnectionGuard &m_guard;
    std::mutex m_downloadLock;
    int m_downloadsLeft;
};

} // namespace http
