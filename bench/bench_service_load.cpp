// A class at the local teaching service: learners ask quick answers at the same moment, each
// through a client of its own, and we measure how long each waits for the first event of its
// stream; then how many short requests a few or many clients get answered per second. Runs against a service
// on 127.0.0.1 that it starts itself, and stops on its own.
#include "app/core/json.h"
#include "tests/support/local_service.h"
#include "tests/support/service_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Used twice per round: as the transfer timeout of each request, and as the limit on the event
// loop that waits for them all.
constexpr int classLimitMs = 180000;

// What one class produced. Both members can fall short of the number of learners: a stream that
// never begins adds no time, and a reply that ends in a network error is not counted as completed.
struct Round {
    std::vector<qint64> firstEventMs; // one per learner whose stream began
    int completed = 0;
};

// Nearest-rank percentile, so the result is always a time that was really measured, never an
// interpolated one. The vector is taken by value because it is sorted here. With no values the
// result is -1, which the report prints as it is.
qint64 percentile(std::vector<qint64> values, int percent)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    // The rank, counted from 1 and rounded up by the added 99. For 50 values at 95 percent, (4750
    // + 99) / 100 gives 48, so index 47 is read; for 8 values it gives 8, the slowest one. The
    // clamp below keeps the index inside the vector.
    const std::size_t at = (values.size() * static_cast<std::size_t>(percent) + 99) / 100;
    return values[std::min(values.size(), std::max<std::size_t>(at, 1)) - 1];
}

Round askTogether(const QUrl &service, const QString &token, int learners)
{
    Round round;
    // Declaration order matters. The loop goes first, which drops the handlers connected with it
    // as context; then the replies, and last the clients, which are the replies' Qt parents and
    // would otherwise delete them a second time.
    std::vector<std::unique_ptr<QNetworkAccessManager>> clients;
    std::vector<std::unique_ptr<QNetworkReply>> replies;
    QEventLoop loop;
    QElapsedTimer clock;
    // One clock for the whole class, started before the first client exists, so a later learner's
    // time includes the setting up of the ones before.
    clock.start();
    const QByteArray body = dumpJson(Json { { "question", "揉法和摩法有什么区别？" }, { "mode", "讲解" },
        { "responseMode", "quick" }, { "history", Json::array() } });
    for (int i = 0; i < learners; ++i) {
        // A client each, as each learner's app has: one client keeps at most six connections.
        clients.push_back(std::make_unique<QNetworkAccessManager>());
        QNetworkRequest request(QUrl(service.toString() + QStringLiteral("/api/teach")));
        request.setSslConfiguration(LocalService::sslConfiguration());
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        request.setTransferTimeout(classLimitMs);
        QNetworkReply *reply = clients.back()->post(request, body);
        replies.emplace_back(reply);
        // Shared because the flag must outlive this pass of the loop. The handler copies the
        // pointer, and so keeps one flag per learner.
        auto heard = std::make_shared<bool>(false);
        QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&, heard] {
            if (!*heard)
                round.firstEventMs.push_back(clock.elapsed());
            *heard = true;
        });
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply] {
            if (reply->error() == QNetworkReply::NoError)
                ++round.completed;
            // Handlers run inside loop.exec() below, when replies already holds the whole class,
            // so the first to finish cannot end the round early.
            if (std::all_of(replies.begin(), replies.end(), [](const auto &r) { return r->isFinished(); }))
                loop.quit();
        });
    }
    // If some replies are still open by then, the round is returned with what it has gathered so
    // far.
    QTimer::singleShot(classLimitMs, &loop, &QEventLoop::quit);
    loop.exec();
    return round;
}

void measure(const char *label, const QStringList &serviceArguments, int learners)
{
    LocalService service;
    // The order counts: the account is added only once the service has started. An empty result
    // from addUser is treated as a failed start too.
    if (!service.start(serviceArguments)
        || service
               .addUser(QStringLiteral("learner"), QStringLiteral("member"), QStringLiteral("learner-pass-1"))
               .isEmpty()) {
        std::printf("%-34s the service did not start\n", label);
        return;
    }
    // A single account and token serve all the learners; only their network clients are separate.
    const QString token = ServiceClient(service.baseUrl())
                              .tokenFor(QStringLiteral("learner"), QStringLiteral("learner-pass-1"));
    const Round round = askTogether(service.baseUrl(), token, learners);
    std::printf("%-34s %3d learners: first event p50 %6lld ms, p95 %6lld ms, %d of %d answers complete\n",
        label, learners, static_cast<long long>(percentile(round.firstEventMs, 50)),
        static_cast<long long>(percentile(round.firstEventMs, 95)), round.completed, learners);
    std::fflush(stdout);
}

// Clients each asking one quick request after another on their kept-alive connection for two
// seconds: how many answers the service gives per second.
void requestsPerSecond(int clients)
{
    LocalService service;
    if (!service.start()) {
        std::printf("the service did not start\n");
        return;
    }
    constexpr int roundMs = 2000;
    const QUrl me(service.baseUrl().toString() + QStringLiteral("/api/me"));
    std::vector<std::unique_ptr<QNetworkAccessManager>> managers;
    int answers = 0;
    QElapsedTimer clock;
    clock.start();
    std::function<void(QNetworkAccessManager *)> ask = [&](QNetworkAccessManager *manager) {
        QNetworkRequest request(me);
        request.setSslConfiguration(LocalService::sslConfiguration());
        QNetworkReply *reply = manager->get(request);
        QObject::connect(reply, &QNetworkReply::finished, manager, [&, reply, manager] {
            reply->deleteLater();
            ++answers;
            if (clock.elapsed() < roundMs)
                ask(manager);
        });
    };
    for (int i = 0; i < clients; ++i) {
        managers.push_back(std::make_unique<QNetworkAccessManager>());
        ask(managers.back().get());
    }
    QEventLoop loop;
    QTimer::singleShot(roundMs, &loop, &QEventLoop::quit);
    loop.exec();
    std::printf("%3d clients asking one request after another: %6.0f requests per second\n", clients,
        answers * 1000.0 / static_cast<double>(clock.elapsed()));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList oldPool { QStringLiteral("--workers"), QStringLiteral("8") };
    measure("8 workers (the former pool)", oldPool, 8);
    measure("8 workers (the former pool)", oldPool, 50);
    measure("default workers", {}, 8);
    measure("default workers", {}, 50);
    for (const int clients : { 8, 32, 128 })
        requestsPerSecond(clients);
    return 0;
}
