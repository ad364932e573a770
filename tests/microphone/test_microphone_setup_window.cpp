#include "app/core/app_state.h"
#include "app/core/json.h"
#include "app/microphone/microphone_setup_window.h"
#include "tests/support/private_pulse.h"
#include "tests/support/private_session.h"
#include "tests/support/test_paths.h"

#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <exception>
#include <memory>

// The real check window, `palmcraft --microphone-setup`, on a private PulseAudio
// server: it scans every input, reports, and hands back the device it chose.
class TestMicrophoneSetupWindow final : public QObject {
    Q_OBJECT

    PrivateSession m_session;
    // Before anything uses QtMultimedia; the check window finds it through the environment.
    PrivatePulse m_pulse;
    QTemporaryDir m_runtime;

private Q_SLOTS:
    // The check window's single-instance lock lives in the runtime folder: a private
    // one keeps it apart from the check windows of other tests running beside this one.
    void initTestCase()
    {
        QVERIFY(m_runtime.isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }

    // The app closing the window's input before any scan: nothing written, exit code 0.
    void closedBeforeAnyScan()
    {
        QProcess child;
        child.start(testPaths::hostProgram(), { QStringLiteral("--microphone-setup") });
        QVERIFY(child.waitForStarted());
        child.closeWriteChannel();
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(child.readAllStandardOutput(), QByteArray());
    }

    void scanChooseAndReport()
    {
        if (!m_pulse.running())
            QSKIP(qPrintable(m_pulse.failure()));
        qputenv("PALMCRAFT_MICROPHONE_SETUP_AUTOPILOT", "choose-recommended");
        QTemporaryDir dir;
        const QString reportFile = dir.filePath(QStringLiteral("account/microphone-last-check.json"));
        AppState state;
        QWidget screen;
        screen.show();

        bool done = false;
        std::optional<AudioInputDevice> chosen;
        const SetupCommand command { testPaths::hostProgram(), { QStringLiteral("--microphone-setup") } };
        auto checking = [&]() -> QCoro::Task<> {
            try {
                chosen = co_await openMicrophoneSetup(screen, state, reportFile, command);
            } catch (...) {
            }
            done = true;
        };
        auto running = checking();
        QCOMPARE(state.updateBlockers(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(done, 120000);
        qunsetenv("PALMCRAFT_MICROPHONE_SETUP_AUTOPILOT");

        // The tone, the server's default input; its id is the system's own (a source's name
        // on Linux, an endpoint's under Windows), so it is asked of the system.
        QVERIFY(chosen);
        QCOMPARE(chosen->id, QString::fromUtf8(QMediaDevices::defaultAudioInput().id()));
        QCOMPARE(state.updateBlockers(), 0);
        QFile file(reportFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const Json report = parseJson(file.readAll());
        QVERIFY(report.at("time").is_string());
        bool sineReported = false;
        for (const Json &result : report.at("results")) {
            QVERIFY(result.at("device").is_string());
            if (toQString(result.at("device").get<std::string>()) == chosen->label) {
                sineReported = true;
                QVERIFY2(!toQString(result.at("message").get<std::string>()).isEmpty(), "a summary");
            }
        }
        QVERIFY(sineReported);
    }
};

QTEST_MAIN(TestMicrophoneSetupWindow)
#include "test_microphone_setup_window.moc"
