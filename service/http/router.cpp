#include "service/http/router.h"

#include "service/core/service_failure.h"
#include "service/http/connection_guard.h"

#include <algorithm>

namespace http {

namespace {

const std::string tooLarge = "请求内容过大";
const std::string badBody = "请求格式不正确";
const std::string unknownPath = "接口不存在";
const std::string busy = "下载的人较多，请稍后再试";

// The body up to the cap. The HTTP library caps only bodies with a length, and only at the
// largest cap of all routes; a chunked one it would read to the end, however long. Past the cap
// the body is read on, unkept, for as much again or up to the largest cap, so that a client a
// little over the limit still reads why on a connection in order.
std::string readCapped(const httplib::ContentReader &reader, httplib::Response &response, std::size_t cap)
{
    std::string body;
    std::size_t received = 0;
    const std::size_t readOn = std::max(2 * cap, largestBodyBytes);
    const bool complete = reader([&](const char *data, std::size_t size) {
        received += size;
        if (received <= cap)
            body.append(data, size);
        return received <= readOn;
    });
    if (complete && received <= cap)
        return body;
    // The rest of the body may still be on its way: the client must not send another request here.
    if (!complete)
        response.set_header("Connection", "close");
    // The library answers 413 itself for a declared length above the largest cap.
    if (received > cap || response.status == 413)
        throw ServiceFailure(413, tooLarge);
    throw ServiceFailure(400, badBody);
}

} // namespace

Router::Router(httplib::Server &server, ConnectionGuard &guard, int downloadsAtOnce)
    : m_server(server)
    , m_guard(guard)
    , m_downloadsLeft(downloadsAtOnce)
{
}

std::shared_ptr<void> Router::takeDownload()
{
    std::lock_guard lock(m_downloadLock);
    if (m_downloadsLeft == 0)
        return nullptr;
    --m_downloadsLeft;
    return std::shared_ptr<void>(this, [](Router *router) {
        std::lock_guard released(router->m_downloadLock);
        ++router->m_downloadsLeft;
    });
}

void Router::refuseOtherPosts()
{
    m_server.Post(
        ".*", [](const httplib::Request &, httplib::Response &response, const httplib::ContentReader &) {
            response.set_header("Connection", "close");
            throw ServiceFailure(404, unknownPath);
        });
}

void Router::get(const std::string &pattern, Handler handler)
{
    m_server.Get(pattern,
        [this, handler = std::move(handler)](const httplib::Request &request, httplib::Response &response) {
            m_guard.requestRead(request.ssl);
            handler(request, response);
        });
}

void Router::download(const std::string &pattern, Handler handler)
{
    m_server.Get(pattern,
        [this, handler = std::move(handler)](const httplib::Request &request, httplib::Response &response) {
            m_guard.requestRead(request.ssl);
            std::shared_ptr<void> slot = takeDownload();
            if (!slot) {
                response.set_header("Retry-After", "10");
                throw ServiceFailure(503, busy);
            }
            handler(request, response);
            // The library writes the file after the handler, and lets go of its provider only
            // when the answer is out or cut: the slot goes with it.
            if (response.content_provider_)
                response.content_provider_
                    = [provider = std::move(response.content_provider_), slot = std::move(slot)](
                          std::size_t offset, std::size_t length, httplib::DataSink &sink) {
                          return provider(offset, length, sink);
                      };
        });
}

void Router::post(const std::string &pattern, BodyHandler handler, std::size_t bodyCap)
{
    m_server.Post(pattern,
        [this, handler = std::move(handler), bodyCap](const httplib::Request &request,
            httplib::Response &response, const httplib::ContentReader &reader) {
            const std::string body = readCapped(reader, response, bodyCap);
            m_guard.requestRead(request.ssl);
            handler(request, body, response);
        });
}

} // namespace http
