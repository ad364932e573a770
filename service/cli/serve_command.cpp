// The serve command: HTTPS on 127.0.0.1 with JSON errors and a one-line log per request.
#include "service/accounts/accounts.h"
#include "service/accounts/sign_in_throttle.h"
#include "service/accounts/usage.h"
#include "service/cli/command_line.h"
#include "service/cli/commands.h"
#include "service/core/clock.h"
#include "service/http/connection_guard.h"
#include "service/http/router.h"
#include "service/http/server_setup.h"
#include "service/http/service_server.h"
#include "service/releases/releases.h"
#include "service/routes/routes.h"
#include "service/speech/prepared_sources.h"
#include "service/speech/recogniser.h"
#include "service/speech/synthesiser.h"
#include "service/store/data_folder.h"
#include "service/store/database.h"
#include "service/teaching/corpus.h"
#include "service/teaching/textbooks.h"

#include <algorithm>
#include <csignal>
#include <iostream>
#include <thread>

namespace {

// SIGINT and SIGTERM stop the server from a thread of their own, so handlers never run in signal context.
// Threads started after this inherit the blocked signals.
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

void addRoutes(http::Router &router, ServiceContext &context)
{
    addAuthRoutes(router, context);
    addTeachRoutes(router, context);
    addAccountRoutes(router, context);
    addAdminRoutes(router, context);
    addBookRoutes(router, context);
    addSpeechRoutes(router, context);
    addUpdateRoutes(router, context);
    router.refuseOtherPosts();
}

} // namespace

int runServer(const Options &options)
{
    std::signal(SIGPIPE, SIG_IGN); // a learner closing the app mid-stream must not end the service
    const Clock clock = options.clockStartMs ? Clock::startingAt(*options.clockStartMs) : Clock();
    const std::filesystem::path dataFolder = openDataFolder(options.dataDir);
    Database database(dataFolder / databaseFileName);
    Accounts accounts(database, clock, options.tokenLifetime);
    SignInThrottle signIns(clock);
    UsageLedger usage(database, clock);
    usage.settleLeftovers();
    Textbooks books(Corpus::builtIn());
    // Long enough to listen to a whole lesson with pauses; a class of learners keeps little text.
    PreparedSources speechSources(clock, std::chrono::minutes(30), 20);
    Synthesiser synthesiser;
    Recogniser recogniser(PALMCRAFT_SPEECH_MODEL_DIR);
    ServiceContext context { accounts, signIns, usage, Corpus::builtIn(), books, speechSources, synthesiser,
        recogniser, options.lessonDelay, releases::folder(dataFolder) };

    http::StreamLimits limits;
    limits.writeLimit = options.answerWriteLimit;
    http::ServiceServer server(options.certificateFile.c_str(), options.keyFile.c_str(), limits);
    if (!server.is_valid()) {
        std::cerr << "cannot load the certificate " << options.certificateFile << " or its key "
                  << options.keyFile << '\n';
        return 1;
    }
    stopOnSignals(server); // before the guard and the server start their threads
    // An ordinary client sends its request within moments of connecting; one that takes longer
    // than a second makes room when others wait for a worker.
    ConnectionGuard guard(*server.ssl_context(), options.requestReadLimit, std::chrono::seconds(1));
    http::prepareServer(server, guard, options.workers);
    // A quarter of the workers for downloads: slow ones never keep the rest from learners.
    http::Router router(server, guard, std::max(1, options.workers / 4));
    addRoutes(router, context);

    const int port = options.port == 0 ? server.bind_to_any_port("127.0.0.1")
                                       : (server.bind_to_port("127.0.0.1", options.port) ? options.port : -1);
    if (port < 0) {
        std::cerr << "cannot listen on 127.0.0.1:" << options.port << '\n';
        return 1;
    }
    server.widenBacklog();
    std::cout << "listening on https://127.0.0.1:" << port << std::endl;
    return server.listen_after_bind() ? 0 : 1;
}
