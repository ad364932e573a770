// Real palmcraft processes: one per mode, the microphone check window beside
// the app, and no lock left behind by a killed process.

#include "tests/support/test_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

const QString running = QStringLiteral("PalmCraftRunning");
const QString microphoneSetup = QStringLiteral("PalmCraftMicrophoneSetup");

// Whether the process holds the exclusive flock on the file, read from the
// kernel's lock table so that looking never takes the lock itself.
bool holdsLock(const QProcess &process, const QString &file)
{
    struct stat status { };
    if (::stat(QFile::encodeName(file).constData(), &status) != 0)
        return false;
    QFile table(QStringLiteral("/proc/locks"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QString inode = QStringLiteral(":%1").arg(quint64(status.st_ino));
    const QString pid = QString::number(process.processId());
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QStringList fields = QString::fromLatin1(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() >= 6 && fields[1] == QLatin1String("FLOCK") && fields[3] == QLatin1String("WRITE")
            && fields[4] == pid && fields[5].endsWith(inode))
            return true;
    }
    return false;
}

} // namespace

class TestHostProcess : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void secondNormalEndsWithOne_data();
    void secondNormalEndsWithOne();
    void microphoneSetupRunsBesideTheApp();
    void killedProcessLeavesNoLock_data();
    void killedProcessLeavesNoLock();
    void withoutRuntimeFolder_data();
    void withoutRuntimeFolder();
    void withoutDisplay_data();
    void withoutDisplay();
    void qtOptionsAreTheApps();

private:
    QProcess *start(const QStringList &arguments);
    // Started, holding its lock and still running.
    QProcess *startHolding(const QStringList &arguments, const QString &lockName);
    int exitCodeOf(const QStringList &arguments);
    QString lockFile(const QString &name) const;

    std::unique_ptr<QTemporaryDir> m_home;
    QProcessEnvironment m_environment;
    QString m_lockFolder;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

// Folders of its own for each case, so no case ever meets a developer's running app.
void TestHostProcess::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    m_lockFolder = m_home->filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(m_lockFolder));
    QVERIFY(QFile::setPermissions(m_lockFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    m_environment = QProcessEnvironment::systemEnvironment();
    m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_lockFolder);
    m_environment.insert(QStringLiteral("APPDATA"), m_home->filePath(QStringLiteral("roaming")));
    m_environment.insert(QStringLiteral("LOCALAPPDATA"), m_home->filePath(QStringLiteral("local")));
    m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Nothing listens there: the login page must not reach a real service.
    m_environment.insert(QStringLiteral("PALMCRAFT_CLOUD_BASE_URL"), QStringLiteral("https://127.0.0.1:9"));
    m_environment.insert(QStringLiteral("PALMCRAFT_UPDATE_HOST"), QStringLiteral("https://127.0.0.1:9"));
}

void TestHostProcess::cleanup()
{
    for (const auto &process : m_processes) {
        process->kill();
        process->waitForFinished();
    }
    m_processes.clear();
    m_home.reset();
}

QProcess *TestHostProcess::start(const QStringList &arguments)
{
    auto &process = m_processes.emplace_back(std::make_unique<QProcess>());
    process->setProcessEnvironment(m_environment);
    process->start(testPaths::hostProgram(), arguments);
    return process.get();
}

QProcess *TestHostProcess::startHolding(const QStringList &arguments, const QString &lockName)
{
    QProcess *process = start(arguments);
    if (!process->waitForStarted())
        return nullptr;
    const QString file = lockFile(lockName);
    const bool holding = QTest::qWaitFor([&] { return holdsLock(*process, file); }, 30000);
    return holding && process->state() == QProcess::Running ? process : nullptr;
}

int TestHostProcess::exitCodeOf(const QStringList &arguments)
{
    QProcess *process = start(arguments);
    if (!process->waitForFinished(30000) || process->exitStatus() != QProcess::NormalExit)
        return -1;
    return process->exitCode();
}

QString TestHostProcess::lockFile(const QString &name) const
{
    return m_lockFolder + QStringLiteral("/palmcraft-") + name + QStringLiteral(".lock");
}

void TestHostProcess::secondNormalEndsWithOne_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("none") << QStringList {};
    QTest::newRow("floating") << QStringList { QStringLiteral("--floating") };
    QTest::newRow("update health") << QStringList { QStringLiteral("--update-health"), QStringLiteral("a"),
        QStringLiteral("b") };
    QTest::newRow("microphone setup and more")
        << QStringList { QStringLiteral("--microphone-setup"), QStringLiteral("--floating") };
    QTest::newRow("microphone setup second")
        << QStringList { QStringLiteral("x"), QStringLiteral("--microphone-setup") };
}

void TestHostProcess::secondNormalEndsWithOne()
{
    QFETCH(QStringList, arguments);
    QProcess *first = startHolding({}, running);
    QVERIFY(first);
    QCOMPARE(exitCodeOf(arguments), 1);
    QCOMPARE(first->state(), QProcess::Running);
    QVERIFY(holdsLock(*first, lockFile(running)));
}

void TestHostProcess::microphoneSetupRunsBesideTheApp()
{
    const QStringList setup { QStringLiteral("--microphone-setup") };
    QProcess *app = startHolding({}, running);
    QVERIFY(app);
    QProcess *check = startHolding(setup, microphoneSetup);
    QVERIFY(check);
    QVERIFY(!holdsLock(*check, lockFile(running)));

    QCOMPARE(exitCodeOf(setup), 1);
    QCOMPARE(check->state(), QProcess::Running);
    QCOMPARE(app->state(), QProcess::Running);
}

void TestHostProcess::killedProcessLeavesNoLock_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("lockName");
    QTest::newRow("app") << QStringList {} << running;
    QTest::newRow("microphone setup")
        << QStringList { QStringLiteral("--microphone-setup") } << microphoneSetup;
}

void TestHostProcess::killedProcessLeavesNoLock()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, lockName);
    QProcess *first = startHolding(arguments, lockName);
    QVERIFY(first);
    first->kill(); // SIGKILL: nothing of the process runs on the way out
    QVERIFY(first->waitForFinished());
    QVERIFY(startHolding(arguments, lockName));
    QCOMPARE(exitCodeOf(arguments), 1);
}

void TestHostProcess::withoutRuntimeFolder_data()
{
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<bool>("runs");
    QTest::newRow("made by the program") << 0 << true;
    QTest::newRow("private") << 0700 << true;
    // Others could remove the lock file and start a second app.
    QTest::newRow("others may enter") << 0755 << false;
}

// The lock then lives in a private folder of the user in the temporary folder.
void TestHostProcess::withoutRuntimeFolder()
{
    QFETCH(int, folderMode);
    QFETCH(bool, runs);
    const QString temporary = m_home->filePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(temporary));
    m_environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    m_environment.insert(QStringLiteral("TMPDIR"), temporary);
    m_lockFolder = temporary + QStringLiteral("/palmcraft-") + QString::number(::getuid());
    if (folderMode != 0) {
        QVERIFY(QDir().mkpath(m_lockFolder));
        QCOMPARE(::chmod(QFile::encodeName(m_lockFolder).constData(), mode_t(folderMode)), 0);
    }

    if (!runs) {
        QCOMPARE(exitCodeOf({}), 1);
        return;
    }
    QVERIFY(startHolding({}, running));
    struct stat status { };
    QCOMPARE(::stat(QFile::encodeName(m_lockFolder).constData(), &status), 0);
    QCOMPARE(status.st_mode & 0777, 0700u);
    QCOMPARE(exitCodeOf({}), 1);
}

void TestHostProcess::withoutDisplay_data()
{
    QTest::addColumn<QString>("platform"); // empty: Qt's own choice
    QTest::newRow("Qt's choice") << QString();
    QTest::newRow("X11") << QStringLiteral("xcb");
}

// The health check needs no window and answers; a window that cannot be made ends with 1.
void TestHostProcess::withoutDisplay()
{
    QFETCH(QString, platform);
    m_environment.remove(QStringLiteral("DISPLAY"));
    m_environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (platform.isEmpty())
        m_environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    else
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);

    const QString attempt = QStringLiteral("1734252000123-42");
    const QString health = m_home->filePath(
        QStringLiteral("local/palm-craft/updates/") + attempt + QStringLiteral("/health.json"));
    QCOMPARE(exitCodeOf({ QStringLiteral("--update-health"), health, attempt }), 0);
    QVERIFY(QFile::exists(health));
    QCOMPARE(exitCodeOf({}), 1);
}

// Options Qt would read as its own go to the app, which knows none of them: "-platform
// xcb" would take Qt to a display that is not there.
void TestHostProcess::qtOptionsAreTheApps()
{
    m_environment.remove(QStringLiteral("DISPLAY"));
    m_environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    QProcess *app = startHolding(
        { QStringLiteral("-platform"), QStringLiteral("xcb"), QStringLiteral("-qwindowtitle"),
            QStringLiteral("Other"), QStringLiteral("-qwindowgeometry"), QStringLiteral("400x300+200+100") },
        running);
    QVERIFY(app);
    // Its window is made by now: a second start meets the first one running.
    QCOMPARE(exitCodeOf({}), 1);
    QCOMPARE(app->state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestHostProcess)
#include "test_host_process.moc"
