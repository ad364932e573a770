// Load and save of long learning histories through LocalStore, against the
// bare costs of the same bytes: parsing with nlohmann alone, QJsonDocument,
// and a raw write + fsync + rename + folder fsync.
// Goals: load within 0.5x of QJsonDocument::fromJson; save p95 within 1.2x of the
// raw write; the first save after a load (a new store, turns just read) within
// 1.5x of the raw write; peak memory while loading within 3x of the file size and
// memory held after loading within 2x, measured in a child process that only
// loads. The held memory is also given without the file's pages that a mapped
// file keeps resident: the system's cache holds those and may drop them.
// Saves reuse the text of turns saved before or read from the file.

#include "app/data/storage.h"
#include "tests/support/sample_history.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

// A line of /proc/self/status in bytes, e.g. "VmHWM".
qint64 statusBytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    const QRegularExpression line(
        QStringLiteral("^%1:\\s+(\\d+) kB$").arg(QLatin1String(field)), QRegularExpression::MultilineOption);
    return line.match(QString::fromLatin1(status.readAll())).captured(1).toLongLong() * 1024;
}

struct LoadMemory final {
    qint64 peak = -1;
    qint64 held = -1;
    qint64 heldPrivate = -1; // without the resident pages of mapped files
};

// In the child: the growth of the peak resident memory while loading the history
// of `folder`, and of the resident memory once loaded, in bytes. The peak is reset
// to the current size first.
int printLoadMemory(const QString &folder)
{
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1)
        return 1;
    reset.close();
    const qint64 before = statusBytes("VmRSS");
    const qint64 privateBefore = before - statusBytes("RssFile");
    LocalStore store(folder);
    const std::vector<StudyTurn> turns = QCoro::waitFor(store.loadHistory());
    const qint64 after = statusBytes("VmRSS");
    std::printf("%lld %lld %lld\n", static_cast<long long>(statusBytes("VmHWM") - before),
        static_cast<long long>(after - before),
        static_cast<long long>(after - statusBytes("RssFile") - privateBefore));
    std::fflush(stdout);
    std::_Exit(turns.empty() ? 1 : 0); // the figures are out; freeing the turns is not measured here
}

LoadMemory loadMemory(const QString &folder)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--load-memory"), folder });
    child.waitForFinished(-1);
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    if (child.exitCode() != 0 || figures.size() != 3)
        return {};
    return { figures[0].toLongLong(), figures[1].toLongLong(), figures[2].toLongLong() };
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

    Samples load, release, nlohmannParse, qtParse, save, firstSave, rawWrite;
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
        release.time([&] { loaded = {}; });
    }

    std::printf("%d turns, %.1f MB, %d rounds; medians in ms, wall time (process CPU time)\n", turnCount,
        double(bytes.size()) / 1e6, rounds);
    std::printf("  load %7.1f (%7.1f) | nlohmann parse %7.1f (%7.1f): x%.2f (x%.2f) | QJsonDocument "
                "%7.1f (%7.1f): x%.2f (x%.2f), goal 0.5\n",
        load.median(), load.cpuMedian(), nlohmannParse.median(), nlohmannParse.cpuMedian(),
        load.median() / nlohmannParse.median(), load.cpuMedian() / nlohmannParse.cpuMedian(),
        qtParse.median(), qtParse.cpuMedian(), load.median() / qtParse.median(),
        load.cpuMedian() / qtParse.cpuMedian());
    std::printf("  save %7.1f (%7.1f) | raw write %7.1f (%7.1f): x%.2f\n", save.median(), save.cpuMedian(),
        rawWrite.median(), rawWrite.cpuMedian(), save.median() / rawWrite.median());
    std::printf("  save p95 %7.1f | raw write p95 %7.1f: x%.2f, goal 1.2\n", save.p95(), rawWrite.p95(),
        save.p95() / rawWrite.p95());
    std::printf("  first save after a load %7.1f (%7.1f): x%.2f of the raw write, goal 1.5\n",
        firstSave.median(), firstSave.cpuMedian(), firstSave.median() / rawWrite.median());
    std::printf("  freeing the loaded turns %7.1f (%7.1f)\n", release.median(), release.cpuMedian());
    const LoadMemory memory = loadMemory(folder.path());
    const auto ofFile = [&bytes](qint64 figure) { return double(figure) / double(bytes.size()); };
    std::printf("  peak memory while loading %.1f MB: x%.2f of the file, goal 3\n", double(memory.peak) / 1e6,
        ofFile(memory.peak));
    std::printf(
        "  memory held after loading %.1f MB: x%.2f of the file, goal 2; without mapped pages %.1f MB: "
        "x%.2f\n",
        double(memory.held) / 1e6, ofFile(memory.held), double(memory.heldPrivate) / 1e6,
        ofFile(memory.heldPrivate));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--load-memory") == 0)
        return printLoadMemory(QString::fromLocal8Bit(argv[2]));
    run(1000, 31);
    run(10000, 9);
    return 0;
}
