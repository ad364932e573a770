// Load and save of long learning histories through LocalStore, against the
// bare costs of the same bytes: parsing with nlohmann alone, QJsonDocument,
// and a raw write + fsync + rename + folder fsync.
// Goals: load within 1.5x of nlohmann parsing; save p95 within 1.2x of the raw write.
// Saves reuse the text of turns saved before; the first save of a store encodes all.

#include "app/data/storage.h"
#include "tests/support/sample_history.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Wall time, and the CPU time of the whole process (all threads), which other
// programs on a busy machine disturb far less.
struct Samples {
    std::vector<double> wall;
    std::vector<double> cpu;

    void time(const std::function<void()> &work)
    {
        const double cpuStart = processCpuMilliseconds();
        QElapsedTimer timer;
        timer.start();
        work();
        wall.push_back(double(timer.nsecsElapsed()) / 1e6);
        cpu.push_back(processCpuMilliseconds() - cpuStart);
    }
    [[nodiscard]] static double quantile(std::vector<double> values, double q)
    {
        std::sort(values.begin(), values.end());
        const auto index = std::size_t(std::max(0.0, q * double(values.size()) - 1e-9));
        return values[std::min(index, values.size() - 1)];
    }
    [[nodiscard]] double median() const { return quantile(wall, 0.5); }
    [[nodiscard]] double p95() const { return quantile(wall, 0.95); }
    [[nodiscard]] double cpuMedian() const { return quantile(cpu, 0.5); }

private:
    static double processCpuMilliseconds()
    {
        timespec now {};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    }
};

// The baseline of a durable save: the same steps with no JSON and no queue.
void rawDurableWrite(const QString &folder, const QByteArray &bytes)
{
    const QByteArray target = QFile::encodeName(folder + QStringLiteral("/raw.json"));
    const QByteArray temporary = target + ".tmp";
    const int file = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    for (qsizetype done = 0; done < bytes.size();)
        done += ::write(file, bytes.constData() + done, std::size_t(bytes.size() - done));
    ::fsync(file);
    ::close(file);
    ::rename(temporary.constData(), target.constData());
    const int directory = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(directory);
    ::close(directory);
}

void run(int turnCount, int rounds)
{
    QTemporaryDir folder;
    const std::vector<StudyTurn> turns = sampleHistory::history(1, turnCount);
    LocalStore store(folder.path());
    QCoro::waitFor(store.saveHistory(turns));
    QFile file(store.path(QStringLiteral("history.json")));
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();

    Samples load, nlohmannParse, qtParse, save, firstSave, rawWrite;
    for (int round = 0; round < rounds; ++round) {
        std::vector<StudyTurn> loaded;
        load.time([&] {
            LocalStore reader(folder.path());
            loaded = QCoro::waitFor(reader.loadHistory());
        });
        Json parsed;
        nlohmannParse.time([&] { parsed = Json::parse(bytes.begin(), bytes.end()); });
        QJsonDocument document;
        qtParse.time([&] { document = QJsonDocument::fromJson(bytes); });
        save.time([&] { QCoro::waitFor(store.saveHistory(turns)); });
        // A new store and freshly loaded turns: no text of an earlier save to reuse.
        firstSave.time([&] {
            LocalStore writer(folder.path());
            QCoro::waitFor(writer.saveHistory(loaded));
        });
        rawWrite.time([&] { rawDurableWrite(folder.path(), bytes); });
    }

    std::printf("%d turns, %.1f MB, %d rounds; medians in ms, wall time (process CPU time)\n", turnCount,
        double(bytes.size()) / 1e6, rounds);
    std::printf(
        "  load %7.1f (%7.1f) | nlohmann parse %7.1f (%7.1f): x%.2f (x%.2f), goal 1.5 | QJsonDocument "
        "%7.1f (%7.1f): x%.2f (x%.2f)\n",
        load.median(), load.cpuMedian(), nlohmannParse.median(), nlohmannParse.cpuMedian(),
        load.median() / nlohmannParse.median(), load.cpuMedian() / nlohmannParse.cpuMedian(),
        qtParse.median(), qtParse.cpuMedian(), load.median() / qtParse.median(),
        load.cpuMedian() / qtParse.cpuMedian());
    std::printf("  save %7.1f (%7.1f) | raw write %7.1f (%7.1f): x%.2f\n", save.median(), save.cpuMedian(),
        rawWrite.median(), rawWrite.cpuMedian(), save.median() / rawWrite.median());
    std::printf("  save p95 %7.1f | raw write p95 %7.1f: x%.2f, goal 1.2\n", save.p95(), rawWrite.p95(),
        save.p95() / rawWrite.p95());
    std::printf("  first save after a load %7.1f (%7.1f): x%.2f of the raw write\n", firstSave.median(),
        firstSave.cpuMedian(), firstSave.median() / rawWrite.median());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    run(1000, 31);
    run(10000, 9);
    return 0;
}
