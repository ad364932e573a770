// The whole update road on Windows with the real installer: this build's installer puts the
// program into a fresh account (a Wine prefix of its own); the installed app's update steps
// (tests/programs/road_app, beside it) find a newer release on the Linux local service at
// 127.0.0.1:443, download and verify it and start the updater; the updater runs the newer
// installer silently and the new version's health check, and finishes or restores the old
// version. tests/windows/update_road starts the service, publishes the newer installer and
// names the package it serves in PALMCRAFT_TEST_RELEASED_PACKAGE. The cases run in order,
// each on the installation the one before left.

#include "app/core/build_settings.h"
#include "app/core/json.h"
#include "app/update/update_files.h"
#include "tests/support/file_bytes.h"
#include "tests/support/sample_history.h"
#include "tests/support/test_paths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QtTest>

namespace {

const QString uninstallKey
    = QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\PalmCraft");
const QString accountHistory = QStringLiteral("/accounts/0b7c2f4e-1d2a-4c3b-9e8f-7a6b5c4d3e2f/history.json");
// The installer, the backup of the program and the health check take a while under Wine.
constexpr int updaterLimitMs = 300000;

QString installed(const QString &name)
{
    return defaultInstall() + u'/' + name;
}

QString registeredVersion()
{
    return QSettings(uninstallKey, QSettings::NativeFormat)
        .value(QStringLiteral("DisplayVersion"))
        .toString();
}

void writeHistory(bool readable)
{
    writeBytes(defaultData() + accountHistory,
        readable ? dumpJson(sampleHistory::historyJson(sampleHistory::history(2, 30, true))) : "[{");
}

// The one attempt folder of the update the case started.
QString attempt(const QString &name)
{
    const QString updates = updateRoot() + QStringLiteral("/updates");
    const QStringList attempts = QDir(updates).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return attempts.size() == 1 ? updates + u'/' + attempts[0] + u'/' + name : QString();
}

QString planState()
{
    return QString::fromStdString(
        parseJson(readBytes(attempt(QStringLiteral("plan.json")))).value("state", ""));
}

// What the installed program says it is, through its own health check.
QString installedVersion()
{
    const QString id = QStringLiteral("1734252000123-7");
    const QString health = updateRoot() + QStringLiteral("/updates/") + id + QStringLiteral("/health.json");
    QProcess check;
    check.start(
        installed(QStringLiteral("palmcraft.exe")), { QStringLiteral("--update-health"), health, id });
    if (!check.waitForFinished(120000) || check.exitCode() != 0)
        return QStringLiteral("health check exit %1").arg(check.exitCode());
    const QString version = QString::fromStdString(parseJson(readBytes(health)).value("version", ""));
    QDir(updateRoot() + QStringLiteral("/updates/") + id).removeRecursively();
    return version;
}

// Runs the installed app's update steps until it ends; its output, which another exit code
// than the expected one precedes, so that no check of the output passes.
QString updateTheApp(int expectedExit)
{
    QProcess app;
    app.start(installed(QStringLiteral("road_app.exe")), {});
    if (!app.waitForFinished(180000))
        return QStringLiteral("road_app did not end");
    // Its standard output is in text mode: lines end with CR LF.
    QString output = QString::fromUtf8(app.readAllStandardOutput())
                         .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (app.exitCode() != expectedExit)
        return QStringLiteral("exit code %1\n").arg(app.exitCode()) + output
            + QString::fromUtf8(app.readAllStandardError());
    return output;
}

// The newer version's name, one past this build's.
QString newerVersion()
{
    QStringList parts = buildSettings::appVersion().split(u'.');
    parts.last() = QString::number(parts.last().toInt() + 1);
    return parts.join(u'.');
}

} // namespace

class TestUpdateRoad final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void tamperedPackageIsNeverRun();
    void unhealthyInstallationRestoresTheOldVersion();
    void installsTheNewerVersion();
};

void TestUpdateRoad::initTestCase()
{
    QVERIFY(QFileInfo(qEnvironmentVariable("PALMCRAFT_TEST_RELEASED_PACKAGE")).isFile());
    QProcess setup;
    setup.start(testPaths::installerProgram(), { QStringLiteral("/S") });
    QVERIFY(setup.waitForFinished(240000));
    QCOMPARE(setup.exitCode(), 0);
    QVERIFY(QFile::copy(
        testPaths::program(QStringLiteral("road_app")), installed(QStringLiteral("road_app.exe"))));
    writeBytes(defaultData() + QStringLiteral("/history.json"),
        dumpJson(sampleHistory::historyJson(sampleHistory::history(1, 3))));
    QCOMPARE(installedVersion(), buildSettings::appVersion());
}

void TestUpdateRoad::init()
{
    QVERIFY(QDir(updateRoot() + QStringLiteral("/updates")).removeRecursively());
    writeHistory(true);
}

// A changed byte of the package the service serves: the download fails its digest, no attempt
// is prepared and the updater, which would run the package, is never started.
void TestUpdateRoad::tamperedPackageIsNeverRun()
{
    const QString served = qEnvironmentVariable("PALMCRAFT_TEST_RELEASED_PACKAGE");
    const QByteArray package = readBytes(served);
    QByteArray tampered = package;
    tampered[tampered.size() / 2] = char(tampered[tampered.size() / 2] ^ 0x01);
    writeBytes(served, tampered);
    const QString output = updateTheApp(1);
    writeBytes(served, package);

    QVERIFY2(output.startsWith(QStringLiteral("release ") + newerVersion() + u'\n'), qPrintable(output));
    QVERIFY2(output.endsWith(QStringLiteral("failed: 安装包校验失败，请重新下载\n")), qPrintable(output));
    QVERIFY(!QFile::exists(updateRoot() + QStringLiteral("/active.json")));
    QVERIFY(attempt(QStringLiteral("plan.json")).isEmpty());
    QCOMPARE(registeredVersion(), buildSettings::appVersion());
    QCOMPARE(installedVersion(), buildSettings::appVersion());
}

// The newer version cannot read an account's history: its health check fails, and the updater
// puts back the old program folder and uninstall entry.
void TestUpdateRoad::unhealthyInstallationRestoresTheOldVersion()
{
    writeHistory(false);
    const QString output = updateTheApp(0);
    QVERIFY2(output.startsWith(QStringLiteral("release ") + newerVersion() + u'\n'), qPrintable(output));
    QVERIFY2(
        output.contains(QRegularExpression(QStringLiteral("downloaded [1-9]\\d* 1\n"))), qPrintable(output));
    const QString log = attempt(QStringLiteral("updater.log"));
    QTRY_VERIFY_WITH_TIMEOUT(readBytes(log).contains("state rolled_back"), updaterLimitMs);
    QVERIFY2(readBytes(log).contains("health check exit 3"), readBytes(log).constData());
    QVERIFY(!QFile::exists(updateRoot() + QStringLiteral("/active.json")));
    QCOMPARE(registeredVersion(), buildSettings::appVersion());
    writeHistory(true);
    QCOMPARE(installedVersion(), buildSettings::appVersion());
    QVERIFY(QFileInfo(installed(QStringLiteral("road_app.exe"))).isFile());
}

void TestUpdateRoad::installsTheNewerVersion()
{
    QElapsedTimer clock;
    clock.start();
    const QString output = updateTheApp(0);
    QVERIFY2(output.startsWith(QStringLiteral("release ") + newerVersion() + u'\n'), qPrintable(output));
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(updateRoot() + QStringLiteral("/active.json")), updaterLimitMs);
    qInfo("update from the check to the end of the updater: %lld ms", qint64(clock.elapsed()));
    QCOMPARE(planState(), QStringLiteral("completed"));
    const Json health = parseJson(readBytes(attempt(QStringLiteral("health.json"))));
    QCOMPARE(QString::fromStdString(health.value("version", "")), newerVersion());
    QCOMPARE(registeredVersion(), newerVersion());
    // The next start is the new version.
    QCOMPARE(installedVersion(), newerVersion());
}

QTEST_GUILESS_MAIN(TestUpdateRoad)
#include "test_update_road.moc"
