// What the largest inputs a client may send cost the local teaching service: an answer of
// brackets to be read aloud, and a lesson whose earlier question repeats a topic name. The work
// should grow with the input's length, not with its square. Runs against a service on 127.0.0.1
// that it starts itself. Sizes in KiB may be given on the command line.
#include "app/core/json.h"
#include "tests/support/local_service.h"
#include "tests/support/service_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <string>

namespace {

const QString password = QStringLiteral("learner-pass-1");

// The body of the given size at most: the route's cap counts the whole body.
std::string repeated(const std::string &unit, std::size_t bytes)
{
    std::string text;
    while (text.size() + unit.size() <= bytes)
        text += unit;
    return text;
}

void measure(
    const char *label, ServiceClient &client, const QString &path, const Json &body, const QString &token)
{
    const QByteArray sent = dumpJson(body);
    QElapsedTimer clock;
    clock.start();
    const ServiceAnswer answer = client.send(path, sent, token);
    std::printf("%-44s %5lld KiB: %6lld ms, status %d\n", label, static_cast<long long>(sent.size() / 1024),
        static_cast<long long>(clock.elapsed()), answer.status);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QList<int> sizesKiB { 1024, 4000 };
    if (argc > 1) {
        sizesKiB.clear();
        for (int i = 1; i < argc; ++i)
            sizesKiB << QString::fromLatin1(argv[i]).toInt();
    }
    LocalService service;
    if (!service.start()
        || service.addUser(QStringLiteral("learner"), QStringLiteral("member"), password).isEmpty()) {
        std::printf("the service did not start\n");
        return 1;
    }
    ServiceClient client(service.baseUrl());
    const QString token = client.tokenFor(QStringLiteral("learner"), password);
    for (const int kiB : sizesKiB) {
        const std::size_t bytes = static_cast<std::size_t>(kiB) * 1024 - 100;
        for (const std::string unit : { "[", "[](" }) {
            const std::string label = "read aloud: a quick answer of \"" + unit + "\"";
            measure(label.c_str(), client, QStringLiteral("/api/speech/prepare"),
                Json { { "answer", { { "type", "quick" }, { "text", repeated(unit, bytes) } } } }, token);
        }
        // The question names no topic, so the earlier one is scanned for topics and joins the query;
        // a longer name holds a shorter one, or names alternate.
        for (const std::string unit : { "一指禅推法", "弹拨法揉法" }) {
            const std::string label = "lesson: an earlier question of \"" + unit + "\"";
            const Json earlier { { "question", repeated(unit, std::min<std::size_t>(bytes, 1000 * 1024)) } };
            measure(label.c_str(), client, QStringLiteral("/api/teach"),
                Json {
                    { "question", "怎么练？" }, { "mode", "讲解" }, { "history", Json::array({ earlier }) } },
                token);
        }
    }
    return 0;
}
