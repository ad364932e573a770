#include "app/core/json.h"
#include "app/entry/installation_handoff.h"
#include "app/platform/updater_program.h"
#include "tests/support/file_bytes.h"
#include "tests/support/local_service.h"
#include "tests/support/machine_folders.h"
#include "tests/support/sample_history.h"
#include "tests/support/test_paths.h"

#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString newVersion = QStringLiteral("0.9.2");
const QString accountFolder = QStringLiteral("accounts/0b7c2f4e-1d2a-4c3b-9e8f-7a6b5c4d3e2f");

QByteArray packageBytes()
{
    QByteArray bytes(700000, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xff);
    return bytes;
}

// A machine with the app 0.9.1 installed in its default folder, beside the updater, and
// learning records in its data folder; this process and everything it starts find the
// folders through the environment.
struct Machine : MachineFolders {
    Machine()
    {
        QDir().mkpath(install(QString()));
        QFile::copy(testPaths::hostProgram(), install(QStringLiteral("palmcraft")));
        QFile::copy(testPaths::program(QStringLiteral("road_app")), install(QStringLiteral("road_app")));
        QFile::copy(testPaths::program(QStringLiteral("road_updater")),
            install(QString::fromLatin1(updaterFileName())));
        writeBytes(install(QStringLiteral("installed-version.txt")), "0.9.1");
        writeBytes(data(QStringLiteral("history.json")),
            QByteArray::fromStdString(sampleHistory::historyJson(sampleHistory::history(1, 3)).dump()));
        writeBytes(data(accountFolder + QStringLiteral("/history.json")),
            QByteArray::fromStdString(
                sampleHistory::historyJson(sampleHistory::history(2, 30, true)).dump()));
    }

    // The one attempt folder the app made.
    [[nodiscard]] QString attempt(const QString &name) const
    {
        const QStringList attempts
            = QDir(update(QStringLiteral("updates"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        return attempts.size() == 1 ? update(QStringLiteral("updates/") + attempts[0] + u'/' + name)
                                    : QString();
    }
    [[nodiscard]] Json plan() const { return parseJson(readBytes(attempt(QStringLiteral("plan.json")))); }
};

// Runs the installed app's update steps until it ends after starting the updater.
void updateTheApp(const Machine &machine, qint64 &processId)
{
    QProcess app;
    app.start(machine.install(QStringLiteral("road_app")), {});
    QVERIFY(app.waitForStarted());
    processId = app.processId();
    QVERIFY(app.waitForFinished(120000));
    const QString output = QString::fromUtf8(app.readAllStandardOutput());
    QVERIFY2(app.exitCode() == 0, qPrintable(output + QString::fromUtf8(app.readAllStandardError())));
    QVERIFY2(output.startsWith(QStringLiteral("release ") + newVersion + u'\n'), qPrintable(output));
    QVERIFY2(
        output.contains(QRegularExpression(QStringLiteral("downloaded [1-9]\\d* 1\n"))), qPrintable(output));
}

} // namespace

// The whole update road with real processes: the installed app finds the release on the
// local service (127.0.0.1:443), downloads and verifies it, prepares the attempt and starts
// the updater, and ends; the updater waits for it, installs, runs the health check of the
// installed program and finishes or restores; a start meanwhile hands over again.
class TestUpdateRoad final : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<LocalService> m_service;
    QByteArray m_package = packageBytes();

private slots:
    void initTestCase()
    {
        m_service = std::make_unique<LocalService>();
        QVERIFY(m_service->start({ QStringLiteral("--port"), QStringLiteral("443") }));
        QTemporaryDir upload;
        const QString file = upload.filePath(QStringLiteral("palmcraft-setup-0.9.2.exe"));
        writeBytes(file, m_package);
        const LocalService::CommandResult published
            = m_service->run({ QStringLiteral("publish-release"), QStringLiteral("--package"),
                                 LocalService::servicePath(file), QStringLiteral("--version"), newVersion },
                {});
        QVERIFY2(published.exitCode == 0, qPrintable(published.errors));
    }

    void cleanup()
    {
        qunsetenv("PALMCRAFT_TEST_UPDATER_GATE");
        qunsetenv("PALMCRAFT_TEST_UPDATER_RESTORE");
    }

    void installsAndHandsOverWhilePending()
    {
        Machine machine;
        // The updater holds back until the second start has been seen.
        const QString gate = machine.dir.filePath(QStringLiteral("gate"));
        writeBytes(gate, {});
        qputenv("PALMCRAFT_TEST_UPDATER_GATE", gate.toUtf8());

        qint64 appProcess = 0;
        updateTheApp(machine, appProcess);
        QVERIFY(QFile::exists(machine.update(QStringLiteral("active.json"))));
        const Json plan = machine.plan();
        QCOMPARE(plan.value("sourceVersion", std::string()), "0.9.1");
        QCOMPARE(plan.value("targetVersion", std::string()), newVersion.toStdString());
        QCOMPARE(plan.value("pid", qint64(0)), appProcess);
        QCOMPARE(readBytes(QString::fromStdString(plan.value("package", std::string()))), m_package);

        // A start of the app while the installation is pending starts the updater on the
        // same plan and ends; that second updater finds the first at work and leaves it be.
        QProcess start;
        start.start(machine.install(QStringLiteral("palmcraft")), {});
        QVERIFY(start.waitForFinished(60000));
        QCOMPARE(start.exitCode(), 0);
        const QString log = machine.attempt(QStringLiteral("updater.log"));
        QTRY_VERIFY_WITH_TIMEOUT(readBytes(log).contains("another updater holds this attempt"), 30000);

        QVERIFY(QFile::remove(gate));
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(machine.update(QStringLiteral("active.json"))), 120000);
        QCOMPARE(machine.plan().value("state", std::string()), "completed");
        const QByteArray id = QByteArray::fromStdString(plan.value("id", std::string()));
        QCOMPARE(readBytes(machine.attempt(QStringLiteral("health.json"))),
            "{\"version\":\"0.9.1\",\"nonce\":\"" + id + "\"}");
        QCOMPARE(readBytes(machine.install(QStringLiteral("installed-package"))), m_package);
        QCOMPARE(readBytes(machine.install(QStringLiteral("installed-version.txt"))), newVersion.toUtf8());
    }

    // A health check that cannot read an account's history fails the installation: the old
    // version comes back, or, when even that fails, every later start shows the error screen.
    void unhealthyInstallation_data()
    {
        QTest::addColumn<bool>("restoreFails");
        QTest::addColumn<QString>("state");
        QTest::newRow("restored") << false << QStringLiteral("rolled_back");
        QTest::newRow("restore failed") << true << QStringLiteral("recovery_failed");
    }
    void unhealthyInstallation()
    {
        QFETCH(bool, restoreFails);
        QFETCH(QString, state);
        Machine machine;
        writeBytes(machine.data(accountFolder + QStringLiteral("/history.json")), "[{");
        if (restoreFails)
            qputenv("PALMCRAFT_TEST_UPDATER_RESTORE", "fail");

        qint64 appProcess = 0;
        updateTheApp(machine, appProcess);
        const QString log = machine.attempt(QStringLiteral("updater.log"));
        QTRY_VERIFY_WITH_TIMEOUT(readBytes(log).contains("state " + state.toUtf8()), 120000);
        QVERIFY(readBytes(log).contains("health check exit 3"));
        QVERIFY(!QFile::exists(machine.attempt(QStringLiteral("health.json"))));
        QCOMPARE(QFile::exists(machine.update(QStringLiteral("active.json"))), restoreFails);
        if (!restoreFails) {
            QCOMPARE(readBytes(machine.install(QStringLiteral("installed-version.txt"))), "0.9.1");
            return;
        }

        const std::optional<QString> refused = QCoro::waitFor(
            installationHandoff::handOff([](const QString &, const QStringList &) { return true; }));
        QVERIFY(refused);
        QWidget screen;
        installationHandoff::showErrorScreen(screen, *refused);
        QCOMPARE(screen.findChild<QLabel *>(QStringLiteral("update-error"))->text(),
            QStringLiteral("更新需要处理：上次恢复未完成，请查看更新日志和备份，联系维护人员。\n")
                + QDir::toNativeSeparators(machine.update(QString()).chopped(1)));
    }
};

QTEST_MAIN(TestUpdateRoad)
#include "test_update_road.moc"
