#include "service/http/server_setup.h"

#include "service/core/service_failure.h"
#include "service/http/connection_guard.h"
#include "service/http/json_body.h"
#include "service/http/router.h"
#include "service/http/worker_pool.h"

#include <chrono>
#include <iostream>
#include <mutex>

namespace http {

namespace {

std::string statusText(int status)
{
    switch (status) {
    case 400:
        return "请求格式不正确";
    case 404:
        return "接口不存在";
    case 413:
        return "请求内容过大";
    case 500:
        return "服务内部错误，请稍后再试";
    default:
        return "服务暂时不可用";
    }
}

// Bodies for failures the library answers itself (unknown path, body too large) and for thrown ones.
void installErrorAnswers(httplib::Server &server)
{
    server.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request &, httplib::Response &response) {
            // The library also calls this for failures that already have a body, such as a
            // ServiceFailure answered below; its own message must not give way to the general text
            // for the status.
            if (!response.body.empty() || response.is_chunked_content_provider_)
                return httplib::Server::HandlerResponse::Unhandled;
            sendError(response, response.status, statusText(response.status));
            return httplib::Server::HandlerResponse::Handled;
        }));
    server.set_exception_handler(
        [](const httplib::Request &, httplib::Response &response, std::exception_ptr thrown) {
            try {
                std::rethrow_exception(thrown);
            } catch (const ServiceFailure &failure) {
                sendError(response, failure.status(), failure.what());
            } catch (const std::exception &failure) {
                // The details go to the log only; the client gets the general text for 500.
                std::cerr << "internal failure: " << failure.what() << '\n';
                sendError(response, 500, statusText(500));
            } catch (...) {
                sendError(response, 500, statusText(500));
            }
        });
}

// Method, path, status and duration only: never bodies, queries or headers, which carry secrets.
void installRequestLog(httplib::Server &server, ConnectionGuard &guard)
{
    // A request stays on one worker from pre-routing to the logger, so a slot per thread keeps the
    // start times of simultaneous requests apart.
    static thread_local std::chrono::steady_clock::time_point started;
    static std::mutex logLock;
    server.set_pre_routing_handler([](const httplib::Request &request, httplib::Response &response) {
        started = std::chrono::steady_clock::now();
        // HEAD passes because the library answers it through the GET routes.
        if (request.method == "GET" || request.method == "HEAD" || request.method == "POST")
            return httplib::Server::HandlerResponse::Unhandled;
        // A body may still be unread here; on a kept connection its bytes would be taken for the
        // next request.
        response.set_header("Connection", "close");
        sendError(response, 404, statusText(404));
        return httplib::Server::HandlerResponse::Handled;
    });
    server.set_logger([&guard](const httplib::Request &request, const httplib::Response &response) {
        guard.answerSent(request.ssl);
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - started);
        const std::string line = request.method + ' ' + request.path + ' ' + std::to_string(response.status)
            + ' ' + std::to_string(elapsed.count()) + "ms\n";
        std::lock_guard lock(logLock);
        std::cerr << line << std::flush;
    });
}

} // namespace

void prepareServer(httplib::Server &server, ConnectionGuard &guard, int workers)
{
    server.new_task_queue
        = [workers, &guard] { return new WorkerPool(static_cast<std::size_t>(workers), guard); };
    server.set_payload_max_length(largestBodyBytes);
    // The library closes a kept-alive connection after 5 requests; the app's one connection
    // would be opened again, handshake and all, every few questions.
    server.set_keep_alive_max_count(10000);
    // The library's default listens with SO_REUSEPORT, which lets a second service bind the same
    // port and take a share of its connections: a start on a port in use must fail instead.
    server.set_socket_options([](socket_t socket) {
        const int on = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    });
    installErrorAnswers(server);
    installRequestLog(server, guard);
}

} // namespace http
