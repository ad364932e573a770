// The serve command: HTTPS on 127.0.0.1 with JSON errors and a one-line log per request.
#include "accounts.h"
#include "command_line.h"
#include "commands.h"
#include "corpus.h"
#include "data_folder.h"
#include "database.h"
#include "http_json.h"
#include "routes.h"
#include "service_failure.h"
#include "textbooks.h"
#include "usage.h"

#include <chrono>
#include <csignal>
#include <iostream>
#include <mutex>
#include <thread>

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
            if (!response.body.empty() || response.is_chunked_content_provider_)
                return httplib::Server::HandlerResponse::Unhandled;
            http::sendError(response, response.status, statusText(response.status));
            return httplib::Server::HandlerResponse::Handled;
        }));
    server.set_exception_handler(
        [](const httplib::Request &, httplib::Response &response, std::exception_ptr thrown) {
            try {
                std::rethrow_exception(thrown);
            } catch (const ServiceFailure &failure) {
                http::sendError(response, failure.status(), failure.what());
            } catch (const std::exception &failure) {
                std::cerr << "internal failure: " << failure.what() << '\n';
                http::sendError(response, 500, statusText(500));
            } catch (...) {
                http::sendError(response, 500, statusText(500));
            }
        });
}

// Method, path, status and duration only: never bodies, queries or headers, which carry secrets.
void installRequestLog(httplib::Server &server)
{
    static thread_local std::chrono::steady_clock::time_point started;
    static std::mutex logLock;
    server.set_pre_routing_handler([](const httplib::Request &, httplib::Response &) {
        started = std::chrono::steady_clock::now();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_logger([](const httplib::Request &request, const httplib::Response &response) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - started);
        const std::string line = request.method + ' ' + request.path + ' ' + std::to_string(response.status)
            + ' ' + std::to_string(elapsed.count()) + "ms\n";
        std::lock_guard lock(logLock);
        std::cerr << line << std::flush;
    });
}

// SIGINT and SIGTERM stop the server from a thread of their own, so handlers never run in signal context.
void stopOnSignals(httplib::Server &server)
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([&server, signals] {
        int received = 0;
        sigwait(&signals, &received);
        server.stop();
    }).detach();
}

} // namespace

int runServer(const Options &options)
{
    std::signal(SIGPIPE, SIG_IGN); // a learner closing the app mid-stream must not end the service
    Database database(openDataFolder(options.dataDir) / databaseFileName);
    Accounts accounts(database, options.tokenLifetime);
    UsageLedger usage(database);
    Textbooks books(Corpus::builtIn());
    ServiceContext context { accounts, usage, Corpus::builtIn(), books };

    httplib::SSLServer server(options.certificateFile.c_str(), options.keyFile.c_str());
    if (!server.is_valid()) {
        std::cerr << "cannot load the certificate " << options.certificateFile << " or its key "
                  << options.keyFile << '\n';
        return 1;
    }
    server.set_payload_max_length(http::maximumBodyBytes);
    installErrorAnswers(server);
    installRequestLog(server);
    addAuthRoutes(server, context);
    addTeachRoutes(server, context);
    addAccountRoutes(server, context);
    addAdminRoutes(server, context);
    addBookRoutes(server, context);
    stopOnSignals(server); // before the server starts its worker threads, which inherit the mask

    const int port = options.port == 0 ? server.bind_to_any_port("127.0.0.1")
                                       : (server.bind_to_port("127.0.0.1", options.port) ? options.port : -1);
    if (port < 0) {
        std::cerr << "cannot listen on 127.0.0.1:" << options.port << '\n';
        return 1;
    }
    std::cout << "listening on https://127.0.0.1:" << port << std::endl;
    return server.listen_after_bind() ? 0 : 1;
}
