/*
 * Kills a process that keeps saving a growing history, at random moments, and checks after each
 * kill that history.json holds exactly one of the known versions. The program history_writer is
 * driven by lines over its pipes: it prints ready, answers start with a writer's process id, and
 * is expected to print ended after the kill. The results are counted over all rounds and judged at
 * the end.
 */
#include "app/data/storage.h"
#include "tests/support/sample_history.h"
#include "tests/support/test_paths.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <thread>

#include <signal.h>

namespace {

// The next line the program prints, without its line end; "" when none comes.
QByteArray nextLine(QProcess &process)
{
    // Waits up to 10 seconds for each new chunk of output, so a line that comes in pieces is still
    // read whole.
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(10000))
            return {};
    }
    return process.readLine().trimmed();
}

} // namespace

// A writer killed at any moment leaves history.json whole: the old or the new version.
class TestCrashSafety final : public QObject {
    Q_OBJECT

private slots:
    void killedWriterLeavesACompleteHistory()
    {
        constexpr int kills = 200;
        QTemporaryDir folder;
        const QString file = folder.path() + QStringLiteral("/history.json");
        QList<QByteArray> versions;
        for (int version = 0; version < sampleHistory::growingVersionCount; ++version)
            versions << dumpJson(sampleHistory::historyJson(sampleHistory::growingVersion(version)));
        // Puts version 0 in place first, so that a writer killed before its first save still
        // leaves a known file.
        LocalStore seed(folder.path());
        QCoro::waitFor(seed.saveHistory(sampleHistory::growingVersion(0)));

        QProcess writers;
        writers.start(testPaths::program(QStringLiteral("history_writer")), { folder.path() });
        QCOMPARE(nextLine(writers), QByteArray("ready"));

        const quint32 randomSeed = QRandomGenerator::global()->generate();
        QRandomGenerator random(randomSeed);
        int unreadable = 0;
        int midWrite = 0;
        QList<int> found(versions.size(), 0);
        for (int kill = 0; kill < kills; ++kill) {
            writers.write("start\n");
            const pid_t writer = pid_t(nextLine(writers).toLongLong());
            // An empty or garbled reply converts to 0, and kill(0, SIGKILL) would hit the test's
            // own process group.
            QVERIFY(writer > 0);
            // The moment of the kill is random on purpose: anywhere within the first few writes.
            std::this_thread::sleep_for(std::chrono::microseconds(random.bounded(250000)));
            QCOMPARE(::kill(writer, SIGKILL), 0);
            QCOMPARE(nextLine(writers), QByteArray("ended"));

            midWrite += QFileInfo::exists(file + QStringLiteral(".tmp")) ? 1 : 0;
            QFile history(file);
            const qsizetype version
                = history.open(QIODevice::ReadOnly) ? versions.indexOf(history.readAll()) : -1;
            // -1 stands for a file that can't be opened and for bytes equal to no version, such as
            // a half-written one.
            if (version < 0)
                ++unreadable;
            else
                ++found[version];
        }
        writers.closeWriteChannel();
        QVERIFY(writers.waitForFinished(10000));

        QStringList counts;
        for (int count : found)
            counts << QString::number(count);
        qInfo("seed %u: %d kills, %d unreadable histories, %d kills during a write, versions found %s",
            randomSeed, kills, unreadable, midWrite, qPrintable(counts.join(u' ')));
        QCOMPARE(unreadable, 0);
        // Without this the test could pass with kills that all fell between writes.
        QVERIFY2(midWrite > 0, "no kill landed inside a write");
    }
};

QTEST_GUILESS_MAIN(TestCrashSafety)
#include "test_crash_safety.moc"
