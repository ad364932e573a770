// Serves the crash-safety test. For each line read from stdin it forks a writer
// that saves the growing sample histories through a LocalStore, one after the
// other, until the test kills it; it prints the writer's process id, and "ended"
// once the writer is gone. Forking from a warm process keeps each round short.
// Usage: history_writer <folder>

#include "app/data/storage.h"
#include "tests/support/sample_history.h"

#include <QCoreApplication>

#include <cstdio>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using Versions = std::vector<std::vector<StudyTurn>>;

QCoro::Task<> saveForever(LocalStore &store, const Versions &versions)
{
    for (std::size_t next = 0;; next = (next + 1) % versions.size()) {
        auto saving = store.saveHistory(versions[next]);
        co_await saving;
    }
}

// Runs in the forked child: the parent has no threads and no application object.
int writeUntilKilled(int argc, char *argv[], const Versions &versions)
{
    QCoreApplication app(argc, argv);
    LocalStore store(QString::fromLocal8Bit(argv[1]));
    auto saving = saveForever(store, versions);
    return app.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fputs("usage: history_writer <folder>\n", stderr);
        return 2;
    }
    Versions versions;
    for (int version = 0; version < sampleHistory::growingVersionCount; ++version)
        versions.push_back(sampleHistory::growingVersion(version));
    std::puts("ready");
    std::fflush(stdout);

    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        const pid_t writer = ::fork();
        if (writer == 0)
            ::_exit(writeUntilKilled(argc, argv, versions));
        if (writer < 0)
            return 1;
        std::printf("%d\n", int(writer));
        std::fflush(stdout);
        int status = 0;
        ::waitpid(writer, &status, 0);
        std::puts("ended");
        std::fflush(stdout);
    }
    return 0;
}
