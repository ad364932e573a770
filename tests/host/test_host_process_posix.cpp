// Real palmcraft processes where Linux alone has the subject: the runtime folder of the
// locks, the X11 display and the libraries a start maps.

#include "tests/support/host_runs.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace {

const QString running = QStringLiteral("PalmCraftRunning");

} // namespace

class TestHostProcessPosix : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_runs.reset(); }
    void withoutRuntimeFolder_data();
    void withoutRuntimeFolder();
    void withoutDisplay_data();
    void withoutDisplay();
    void startsWithoutModules();

private:
    std::unique_ptr<HostRuns> m_runs;
};

void TestHostProcessPosix::init()
{
    m_runs = std::make_unique<HostRuns>();
    QVERIFY(m_runs->valid());
}

void TestHostProcessPosix::withoutRuntimeFolder_data()
{
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<bool>("runs");
    QTest::newRow("made by the program") << 0 << true;
    QTest::newRow("private") << 0700 << true;
    // Others could remove the lock file and start a second app.
    QTest::newRow("others may enter") << 0755 << false;
}

// The lock then lives in a private folder of the user in the temporary folder.
void TestHostProcessPosix::withoutRuntimeFolder()
{
    QFETCH(int, folderMode);
    QFETCH(bool, runs);
    const QString temporary = m_runs->homePath(QStringLiteral("tmp"));
    QVERIFY(QDir().mkpath(temporary));
    m_runs->environment().remove(QStringLiteral("XDG_RUNTIME_DIR"));
    m_runs->environment().insert(QStringLiteral("TMPDIR"), temporary);
    const QString lockFolder = temporary + QStringLiteral("/palmcraft-") + QString::number(::getuid());
    m_runs->setLockFolder(lockFolder);
    if (folderMode != 0) {
        QVERIFY(QDir().mkpath(lockFolder));
        QCOMPARE(::chmod(QFile::encodeName(lockFolder).constData(), mode_t(folderMode)), 0);
    }

    if (!runs) {
        QCOMPARE(m_runs->exitCodeOf({}), 1);
        return;
    }
    QVERIFY(m_runs->startHolding({}, running));
    struct stat status { };
    QCOMPARE(::stat(QFile::encodeName(lockFolder).constData(), &status), 0);
    QCOMPARE(status.st_mode & 0777, 0700u);
    QCOMPARE(m_runs->exitCodeOf({}), 1);
}

void TestHostProcessPosix::withoutDisplay_data()
{
    QTest::addColumn<QString>("platform"); // empty: Qt's own choice
    QTest::newRow("Qt's choice") << QString();
    QTest::newRow("X11") << QStringLiteral("xcb");
}

// The health check needs no window and answers; a window that cannot be made ends with 1.
void TestHostProcessPosix::withoutDisplay()
{
    QFETCH(QString, platform);
    QProcessEnvironment &environment = m_runs->environment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (platform.isEmpty())
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    else
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);

    const QString attempt = QStringLiteral("1734252000123-42");
    const QString health = m_runs->homePath(
        QStringLiteral("local/palm-craft/updates/") + attempt + QStringLiteral("/health.json"));
    QCOMPARE(m_runs->exitCodeOf({ QStringLiteral("--update-health"), health, attempt }), 0);
    QVERIFY(QFile::exists(health));
    QCOMPARE(m_runs->exitCodeOf({}), 1);
}

// Poppler and its image codecs come with the first textbook, QtMultimedia and its sound
// libraries with the first voice: not with the start.
void TestHostProcessPosix::startsWithoutModules()
{
    QProcess *program = m_runs->startHolding({}, running);
    QVERIFY(program);
    QFile maps(QStringLiteral("/proc/%1/maps").arg(program->processId()));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    QVERIFY(mapped.contains("/libapp.so"));
    QVERIFY(!mapped.contains("poppler"));
    QVERIFY(!mapped.contains("book_pdf"));
    QVERIFY(!mapped.contains("Multimedia"));
    QVERIFY(!mapped.contains("libpulse"));
    QVERIFY(!mapped.contains("voice_native"));
    QVERIFY(!mapped.contains("PrintSupport"));
    QVERIFY(!mapped.contains("answer_print"));
}

QTEST_GUILESS_MAIN(TestHostProcessPosix)
#include "test_host_process_posix.moc"
