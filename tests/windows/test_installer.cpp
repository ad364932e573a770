// The installer on a fresh Windows account (a Wine prefix of its own): it installs silently for
// the user alone into the folder the update road knows, registers its uninstaller, and the
// installed program runs from that folder with nothing of the build's; the uninstaller
// removes the program and leaves the learner's data and the update folder.
// The installation is made once; the cases run in order, each on what the one before left.

#include "app/core/build_settings.h"
#include "app/core/json.h"
#include "app/platform/updater_program.h"
#include "app/update/update_files.h"
#include "tests/support/file_bytes.h"
#include "tests/support/host_runs.h"
#include "tests/support/sample_history.h"
#include "tests/support/test_paths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

namespace {

const QString uninstallKey
    = QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\PalmCraft");
const QString attempt = QStringLiteral("1734252000123-42");
const QString accountHistory = QStringLiteral("accounts/0b7c2f4e-1d2a-4c3b-9e8f-7a6b5c4d3e2f/history.json");

QString installed(const QString &name)
{
    return defaultInstall() + u'/' + name;
}

QString startMenuEntry()
{
    return QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation)
        + QStringLiteral("/揉按学堂.lnk");
}

QString healthFile()
{
    return updateRoot() + QStringLiteral("/updates/") + attempt + QStringLiteral("/health.json");
}

// The installed program is started as from the Start menu: the account's own folders (the
// prefix is this test's alone), Windows' folders on its PATH and no Qt plugin path, so every
// DLL and plugin it loads must come from the installation.
void startAsInstalled(HostRuns &runs)
{
    QProcessEnvironment &environment = runs.environment();
    for (const char *name : { "APPDATA", "LOCALAPPDATA" })
        environment.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
    environment.remove(QStringLiteral("QT_PLUGIN_PATH"));
    environment.insert(QStringLiteral("PATH"), QStringLiteral("C:\\windows\\system32;C:\\windows"));
}

} // namespace

class TestInstaller final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void installsItsFiles_data();
    void installsItsFiles();
    void registersItsUninstaller_data();
    void registersItsUninstaller();
    void installedProgramRuns();
    void installedHealthCheckReadsTheData();
    void installsOverItself();
    void refusesWhileTheProgramRuns_data();
    void refusesWhileTheProgramRuns();
    void uninstallsSilentlyAndKeepsTheData();
};

namespace {

void installSilently()
{
    QElapsedTimer clock;
    clock.start();
    QProcess setup;
    setup.start(testPaths::installerProgram(), { QStringLiteral("/S") });
    QVERIFY(setup.waitForFinished(240000));
    QCOMPARE(setup.exitStatus(), QProcess::NormalExit);
    QCOMPARE(setup.exitCode(), 0);
    qInfo("silent installation: %lld ms", qint64(clock.elapsed()));
}

} // namespace

void TestInstaller::initTestCase()
{
    installSilently();
}

void TestInstaller::installsItsFiles_data()
{
    QTest::addColumn<QString>("file");
    for (const char *file : { "palmcraft.exe", "app.dll", "palmcraft-tool.exe", "uninstall.exe", "qt.conf",
             "Qt6Core.dll", "libsodium-23.dll", "libstdc++-6.dll", "platforms/qwindows.dll",
             "tls/qschannelbackend.dll", "translations/qtbase_zh_CN.qm",
             // Poppler's maps for fonts a PDF does not embed, where its DLL beside them looks.
             "share/poppler/cMap/Adobe-GB1/UniGB-UCS2-H", "share/poppler/copyright" })
        QTest::newRow(file) << QString::fromLatin1(file);
    QTest::newRow("updater") << QString::fromLatin1(updaterFileName());
}

void TestInstaller::installsItsFiles()
{
    QFETCH(QString, file);
    QVERIFY2(QFileInfo(installed(file)).isFile(), qPrintable(installed(file)));
    QVERIFY(QFileInfo(startMenuEntry()).isFile());
}

void TestInstaller::registersItsUninstaller_data()
{
    const QString folder = QDir::toNativeSeparators(defaultInstall());
    const QString uninstaller = u'"' + folder + QStringLiteral("\\uninstall.exe\"");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("DisplayName") << QStringLiteral("DisplayName") << QVariant(QStringLiteral("揉按学堂"));
    QTest::newRow("DisplayVersion") << QStringLiteral("DisplayVersion")
                                    << QVariant(buildSettings::appVersion());
    QTest::newRow("Publisher") << QStringLiteral("Publisher") << QVariant(QStringLiteral("Norvale"));
    QTest::newRow("InstallLocation") << QStringLiteral("InstallLocation") << QVariant(folder);
    QTest::newRow("UninstallString") << QStringLiteral("UninstallString") << QVariant(uninstaller);
    QTest::newRow("QuietUninstallString")
        << QStringLiteral("QuietUninstallString") << QVariant(uninstaller + QStringLiteral(" /S"));
    QTest::newRow("NoModify") << QStringLiteral("NoModify") << QVariant(1);
    QTest::newRow("NoRepair") << QStringLiteral("NoRepair") << QVariant(1);
}

void TestInstaller::registersItsUninstaller()
{
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    const QSettings entry(uninstallKey, QSettings::NativeFormat);
    QCOMPARE(entry.value(name).toString(), value.toString());
}

void TestInstaller::installedProgramRuns()
{
    HostRuns runs(installed(QStringLiteral("palmcraft.exe")));
    startAsInstalled(runs);
    const QString running = QStringLiteral("PalmCraftRunning");
    QProcess *first = runs.startHolding({}, running);
    QVERIFY(first);
    QCOMPARE(runs.exitCodeOf({}), 1);
    QCOMPARE(first->state(), QProcess::Running);
}

void TestInstaller::installedHealthCheckReadsTheData()
{
    writeBytes(defaultData() + u'/' + accountHistory,
        dumpJson(sampleHistory::historyJson(sampleHistory::history(1, 3))));
    HostRuns runs(installed(QStringLiteral("palmcraft.exe")));
    startAsInstalled(runs);
    QCOMPARE(runs.exitCodeOf({ QStringLiteral("--update-health"), healthFile(), attempt }), 0);
    const Json health = parseJson(readBytes(healthFile()));
    QCOMPARE(QString::fromStdString(health.value("version", std::string())), buildSettings::appVersion());
}

// As the updater runs it: over the installed program, which is not running.
void TestInstaller::installsOverItself()
{
    installSilently();
    QVERIFY(QFileInfo(installed(QStringLiteral("palmcraft.exe"))).isFile());
    HostRuns runs(installed(QStringLiteral("palmcraft.exe")));
    startAsInstalled(runs);
    QVERIFY(runs.startHolding({}, QStringLiteral("PalmCraftRunning")));
}

// Files a running program has loaded cannot be replaced: a silent run must not report an
// installation it did not make.
void TestInstaller::refusesWhileTheProgramRuns_data()
{
    const QString folder = QDir::toNativeSeparators(defaultInstall());
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("running");
    const QStringList app;
    const QStringList microphoneSetup { QStringLiteral("--microphone-setup") };
    // In its own folder, waited for, as it otherwise goes on from a copy of itself.
    const QStringList uninstall { QStringLiteral("/S"), QStringLiteral("_?=") + folder };
    QTest::newRow("installer, app") << testPaths::installerProgram() << QStringList { QStringLiteral("/S") }
                                    << app;
    QTest::newRow("installer, microphone setup")
        << testPaths::installerProgram() << QStringList { QStringLiteral("/S") } << microphoneSetup;
    QTest::newRow("uninstaller, app") << installed(QStringLiteral("uninstall.exe")) << uninstall << app;
}

void TestInstaller::refusesWhileTheProgramRuns()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, running);
    HostRuns runs(installed(QStringLiteral("palmcraft.exe")));
    startAsInstalled(runs);
    const QString lock
        = running.isEmpty() ? QStringLiteral("PalmCraftRunning") : QStringLiteral("PalmCraftMicrophoneSetup");
    QVERIFY(runs.startHolding(running, lock));

    QProcess run;
    run.start(program, arguments);
    QVERIFY(run.waitForFinished(120000));
    QCOMPARE(run.exitCode(), 2);
    QVERIFY(QFileInfo(installed(QStringLiteral("uninstall.exe"))).isFile());
    QVERIFY(QSettings(uninstallKey, QSettings::NativeFormat).contains(QStringLiteral("DisplayName")));
}

void TestInstaller::uninstallsSilentlyAndKeepsTheData()
{
    const QByteArray history = readBytes(defaultData() + u'/' + accountHistory);
    QVERIFY(!history.isEmpty());
    QElapsedTimer clock;
    clock.start();
    // The uninstaller runs on from a copy of itself in the temporary folder, so that it can
    // remove its own file: its end is seen in what it removes.
    QProcess uninstall;
    uninstall.start(installed(QStringLiteral("uninstall.exe")), { QStringLiteral("/S") });
    QVERIFY(uninstall.waitForFinished(60000));
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(defaultInstall()), 120000);
    qInfo("silent uninstallation: %lld ms", qint64(clock.elapsed()));
    QTRY_VERIFY(!QSettings(uninstallKey, QSettings::NativeFormat).contains(QStringLiteral("DisplayName")));
    QVERIFY(!QFileInfo::exists(startMenuEntry()));
    QCOMPARE(readBytes(defaultData() + u'/' + accountHistory), history);
    QVERIFY(QFileInfo(healthFile()).isFile());
}

QTEST_GUILESS_MAIN(TestInstaller)
#include "test_installer.moc"
