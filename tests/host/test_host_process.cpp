// Real palmcraft processes: one per mode, the microphone check window beside
// the app, and no lock left behind by a killed process.

#include "tests/support/host_runs.h"

#include <QtTest>

#include <memory>

namespace {

// Becomes part of a path in lockFile(): this name gives palmcraft-PalmCraftRunning.lock. It has to
// match the file the program locks, or startHolding() waits its full 30 seconds and returns null.
const QString running = QStringLiteral("PalmCraftRunning");
const QString microphoneSetup = QStringLiteral("PalmCraftMicrophoneSetup");

} // namespace

class TestHostProcess : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup() { m_runs.reset(); }
    void secondNormalEndsWithOne_data();
    void secondNormalEndsWithOne();
    void microphoneSetupRunsBesideTheApp();
    void killedProcessLeavesNoLock_data();
    void killedProcessLeavesNoLock();
    void qtOptionsAreTheApps();

private:
    std::unique_ptr<HostRuns> m_runs;
};

void TestHostProcess::init()
{
    m_runs = std::make_unique<HostRuns>();
    QVERIFY(m_runs->valid());
}

void TestHostProcess::secondNormalEndsWithOne_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("none") << QStringList {};
    QTest::newRow("floating") << QStringList { QStringLiteral("--floating") };
    QTest::newRow("update health") << QStringList { QStringLiteral("--update-health"), QStringLiteral("a"),
        QStringLiteral("b") };
    // The option gets its own lock only as the sole argument. With another beside it, or in second
    // place, the process competes for the app's lock and must end with 1.
    QTest::newRow("microphone setup and more")
        << QStringList { QStringLiteral("--microphone-setup"), QStringLiteral("--floating") };
    QTest::newRow("microphone setup second")
        << QStringList { QStringLiteral("x"), QStringLiteral("--microphone-setup") };
}

void TestHostProcess::secondNormalEndsWithOne()
{
    QFETCH(QStringList, arguments);
    QProcess *first = m_runs->startHolding({}, running);
    QVERIFY(first);
    QCOMPARE(m_runs->exitCodeOf(arguments), 1);
    QCOMPARE(first->state(), QProcess::Running);
    QVERIFY(m_runs->holds(*first, running));
}

void TestHostProcess::microphoneSetupRunsBesideTheApp()
{
    const QStringList setup { QStringLiteral("--microphone-setup") };
    QProcess *app = m_runs->startHolding({}, running);
    QVERIFY(app);
    QProcess *check = m_runs->startHolding(setup, microphoneSetup);
    QVERIFY(check);

    QCOMPARE(m_runs->exitCodeOf(setup), 1);
    QCOMPARE(check->state(), QProcess::Running);
    QCOMPARE(app->state(), QProcess::Running);
    // With the app gone, the check window holds no lock of the app's.
    app->kill();
    QVERIFY(app->waitForFinished());
    QVERIFY(!m_runs->holds(*check, running));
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
    QProcess *first = m_runs->startHolding(arguments, lockName);
    QVERIFY(first);
    first->kill(); // SIGKILL or TerminateProcess: nothing of the process runs on the way out
    QVERIFY(first->waitForFinished());
    QVERIFY(m_runs->startHolding(arguments, lockName));
    QCOMPARE(m_runs->exitCodeOf(arguments), 1);
}

// Options Qt would read as its own go to the app, which knows none of them: "-platform
// xcb" would take Qt to a display that is not there.
void TestHostProcess::qtOptionsAreTheApps()
{
    m_runs->environment().remove(QStringLiteral("DISPLAY"));
    m_runs->environment().remove(QStringLiteral("WAYLAND_DISPLAY"));
    QProcess *app = m_runs->startHolding(
        { QStringLiteral("-platform"), QStringLiteral("xcb"), QStringLiteral("-qwindowtitle"),
            QStringLiteral("Other"), QStringLiteral("-qwindowgeometry"), QStringLiteral("400x300+200+100") },
        running);
    QVERIFY(app);
    // Its window is made by now: a second start meets the first one running.
    QCOMPARE(m_runs->exitCodeOf({}), 1);
    QCOMPARE(app->state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestHostProcess)
#include "test_host_process.moc"
