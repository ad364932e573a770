// The app's side of an update, as its update dialog drives it, in a process of its own for
// the whole update road: check, download, install through the real update service with this
// process's folders, disk, process start and exit. Copied into the installation folder like
// the app. Prints "release <version>", then "downloaded <progress calls> <last fraction>"; on
// a failure "failed: <message>" and exit code 1. A successful install ends it with code 0.

#include "app/core/failures.h"
#include "app/update/update_service.h"

#include <QCoreApplication>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <cstdio>

namespace {

void say(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QCoro::Task<> update(UpdateService &service)
{
    try {
        auto checking = service.check();
        const std::optional<UpdateRelease> release = co_await checking;
        if (!release) {
            say(QStringLiteral("failed: no newer release"));
            QCoreApplication::exit(1);
            co_return;
        }
        say(QStringLiteral("release ") + release->version);
        int calls = 0;
        double last = 0;
        auto downloading = service.download([&calls, &last](double fraction) {
            ++calls;
            last = fraction;
        });
        co_await downloading;
        say(QStringLiteral("downloaded %1 %2").arg(calls).arg(last));
        auto installing = service.install(); // ends the process once the updater runs
        co_await installing;
    } catch (const Failure &failure) {
        say(QStringLiteral("failed: ") + failure.message());
        QCoreApplication::exit(1);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    UpdateService service(UpdateServiceParts::forThisProcess());
    QTimer::singleShot(0, &application, [&service] { update(service); });
    return application.exec();
}
