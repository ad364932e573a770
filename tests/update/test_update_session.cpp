#include "app/core/failures.h"
#include "app/update/update_protocol.h"
#include "app/update/update_service.h"
#include "app/update/update_session.h"
#include "tests/support/file_bytes.h"
#include "tests/support/local_service.h"
#include "tests/support/task_failure.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace std::chrono_literals;

// The session's clock against the local service serving releases on 127.0.0.1:443,
// the port package addresses must use; the session's delays are shortened.
class TestUpdateSession final : public QObject {
    Q_OBJECT

    std::unique_ptr<LocalService> m_service;
    // One set of folders for all services of this class, so a later session works on the same
    // paths as the earlier ones.
    QTemporaryDir m_folders;

    void publish(const QString &version)
    {
        QTemporaryDir upload;
        const QString file = upload.filePath(QStringLiteral("setup-%1.exe").arg(version));
        writeBytes(file, QByteArray(4096, 'p') + version.toUtf8());
        const LocalService::CommandResult result
            = m_service->run({ QStringLiteral("publish-release"), QStringLiteral("--package"),
                                 LocalService::servicePath(file), QStringLiteral("--version"), version },
                {});
        QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
    }

    [[nodiscard]] std::unique_ptr<UpdateService> updateService() const
    {
        // The callbacks are stubs: the first finishes at once, the second reports success and the
        // last does nothing, so no program is started from here.
        return std::make_unique<UpdateService>(UpdateServiceParts { UpdateTrust::fromBuild(), UpdateLimits {},
            m_folders.filePath(QStringLiteral("root")), m_folders.filePath(QStringLiteral("install")),
            m_folders.filePath(QStringLiteral("data")), m_folders.filePath(QStringLiteral("install")), 4242,
            [](QString, qint64) -> QCoro::Task<> { co_return; },
            [](const QString &, const QStringList &) { return true; }, [] {} });
    }

    // Counts the checks the session starts.
    static void countChecks(UpdateSession &session, int &checks)
    {
        // The signal may come several times during one check, so only a step from not checking to
        // checking counts: true, true, false, true makes 2. The flag lives in the lambda between
        // signals, hence mutable, and starts as false, so connect before the session starts.
        connect(&session, &UpdateSession::changed, &session, [&session, &checks, was = false]() mutable {
            if (session.checking() && !was)
                ++checks;
            was = session.checking();
        });
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_service = std::make_unique<LocalService>();
        QVERIFY(m_service->start({ QStringLiteral("--port"), QStringLiteral("443") }));
        publish(QStringLiteral("1.0.0"));
    }

    // The first check comes after the start delay, the next one after the regular delay.
    void checksByItself()
    {
        // With a retry delay of an hour, a second check within the 10 seconds below can only come
        // from the 300 ms delay.
        UpdateSession session(
            updateService(), UpdateTimings { .first = 50ms, .afterCheck = 300ms, .retry = 1h });
        int checks = 0;
        countChecks(session, checks);
        session.start();
        QTRY_VERIFY(session.service().release());
        QCOMPARE(session.service().release()->version, QStringLiteral("1.0.0"));
        QTRY_VERIFY_WITH_TIMEOUT(checks >= 2, 10000);
    }

    // A check never overlaps the update dialog: a manual one does nothing, an automatic one
    // that comes due is skipped and tried again after the retry delay, until the dialog closes.
    void theDialogHoldsChecksBack()
    {
        UpdateSession session(
            updateService(), UpdateTimings { .first = 20ms, .afterCheck = 1h, .retry = 50ms });
        int checks = 0;
        countChecks(session, checks);
        session.setDialogOpen(true);
        QCoro::waitFor(session.check());
        QCOMPARE(checks, 0);

        auto *timer = session.findChild<QTimer *>();
        QVERIFY(timer);
        QSignalSpy due(timer, &QTimer::timeout);
        session.start();
        QTRY_VERIFY(due.count() >= 3); // the first check and two retries came due
        QCOMPARE(checks, 0);
        QCOMPARE(timer->interval(), 50);
        session.setDialogOpen(false);
        QTRY_COMPARE(checks, 1);
    }

    // A failed automatic check writes one diagnostic line and tries again a minute later;
    // a manual one passes its failure on.
    void failedChecks()
    {
        m_service.reset(); // nothing answers on port 443 now
        // Static because a message handler is a plain function pointer, so its lambda can capture
        // nothing.
        static QStringList lines;
        lines.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &message) { lines << message; });
        UpdateSession session(
            updateService(), UpdateTimings { .first = 20ms, .afterCheck = 1h, .retry = 50ms });
        int checks = 0;
        countChecks(session, checks);
        session.start();
        // Waiting for the running check to end as well lets started checks be compared with
        // written lines.
        QTRY_VERIFY_WITH_TIMEOUT(checks >= 2 && !session.checking(), 10000);
        session.dispose();
        UpdateSession manual(updateService());
        const QString failure = taskFailure::messageOf(manual.check());
        qInstallMessageHandler(previous);

        QVERIFY(!failure.isEmpty());
        // The manual session is not counted in checks but writes a line too: 2 counted checks make
        // 3 lines.
        QCOMPARE(lines.size(), checks + 1);
        for (const QString &line : std::as_const(lines))
            QVERIFY2(line.startsWith(QStringLiteral("Update check failed: 连接失败：")), qPrintable(line));
        m_service = std::make_unique<LocalService>();
        QVERIFY(m_service->start({ QStringLiteral("--port"), QStringLiteral("443") }));
        publish(QStringLiteral("1.0.0"));
    }

    // A package downloaded for one release is not installed for another.
    void anotherReleaseForgetsThePackage()
    {
        // This session is never started, so the checks are just the ones asked for here.
        UpdateSession session(updateService());
        QCOMPARE(taskFailure::messageOf(session.check()), QString());
        QCOMPARE(taskFailure::messageOf(session.service().download({})), QString());
        QVERIFY(session.service().package());
        QCOMPARE(taskFailure::messageOf(session.check()), QString());
        QVERIFY(session.service().package()); // the same release
        publish(QStringLiteral("1.0.1"));
        QCOMPARE(taskFailure::messageOf(session.check()), QString());
        QCOMPARE(session.service().release()->version, QStringLiteral("1.0.1"));
        QVERIFY(!session.service().package());
    }
};

QTEST_GUILESS_MAIN(TestUpdateSession)
#include "test_update_session.moc"
