/*
 * Runs openMicrophoneSetup() against a real child program and checks how the child's lines, the
 * way it ends and the user's actions turn into a saved report, a returned device, a notice or an
 * exception. A Fixture supplies the screen, a report file that already has content, and the
 * AppState, whose update blockers must be back at zero after each run. Its start() passes
 * arguments that script the child, while follow() awaits the outcome in the background and puts it
 * in a shared SetupRun. Tests wait for done first, since the other fields are final only then.
 */
#include "app/core/app_state.h"
#include "app/core/failures.h"
#include "app/microphone/microphone_setup_window.h"
#include "tests/support/test_paths.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <exception>
#include <memory>
#include <optional>

namespace {

// Expected when the child ends badly by itself, but not when the user closes the check.
const QString unfinished = QStringLiteral("检测窗口未能正常完成，请关闭其他检测窗口后重试。");
// Differs from every report the tests print, so finding these bytes afterwards shows that nothing
// was saved over them.
const QByteArray earlierReport = "{\"time\":\"2025-01-01T08:00:00.000\",\"results\":[]}";

// One run of the check window from the app's side, followed while it runs.
struct SetupRun {
    // Set last by follow(), after success and failure alike, so the other two fields may be read
    // once it is true.
    bool done = false;
    std::optional<AudioInputDevice> chosen;
    std::exception_ptr failure;
};

// Both parameters are taken by value and so live in the coroutine's own frame, which lets callers
// drop the returned task and go on. The exception is stored because nobody awaits that task to
// receive it.
QCoro::Task<> follow(QCoro::Task<std::optional<AudioInputDevice>> opening, std::shared_ptr<SetupRun> run)
{
    try {
        run->chosen = co_await opening;
    } catch (...) {
        run->failure = std::current_exception();
    }
    run->done = true;
}

// A shown screen over an account folder that holds an earlier report.
struct Fixture {
    Fixture()
    {
        screen->resize(640, 480);
        screen->show();
        QFile file(reportFile());
        if (file.open(QIODevice::WriteOnly))
            file.write(earlierReport);
    }

    [[nodiscard]] QString reportFile() const { return dir.filePath(QString::fromLatin1(lastCheckFileName)); }
    // A file that cannot be opened gives empty bytes. No test expects those, so a lost report
    // shows as a mismatch.
    [[nodiscard]] QByteArray report() const
    {
        QFile file(reportFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    [[nodiscard]] QString notice() const
    {
        auto *bar = screen->findChild<QLabel *>(QStringLiteral("message-bar"));
        return bar ? bar->text() : QString();
    }

    std::shared_ptr<SetupRun> start(const QStringList &arguments, bool keepReports = true)
    {
        auto run = std::make_shared<SetupRun>();
        // Only the app's side is told not to save; the child gets the same arguments and still
        // prints its report.
        const std::optional<QString> file = keepReports ? std::optional(reportFile()) : std::nullopt;
        auto opening = openMicrophoneSetup(*screen, state, file,
            SetupCommand { testPaths::program(QStringLiteral("setup_child")), arguments });
        follow(std::move(opening), run);
        return run;
    }

    QTemporaryDir dir;
    AppState state;
    // Held by pointer so that a test can destroy the screen during a run. It is declared after
    // state, so it also goes first at the end.
    std::unique_ptr<QWidget> screen = std::make_unique<QWidget>();
};

// Builds a line in the form the app looks for: the exact prefix, then the JSON on the same line.
QString reportText(const QByteArray &json)
{
    return QStringLiteral("PALMCRAFT_MIC_REPORT=") + QString::fromUtf8(json);
}

QString resultText(const QByteArray &json)
{
    return QStringLiteral("PALMCRAFT_MIC_RESULT=") + QString::fromUtf8(json);
}

} // namespace

class TestMicrophoneSetup final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // What the check window writes decides what the app keeps and returns.
    void linesRead_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("keepReports");
        QTest::addColumn<QByteArray>("report"); // the report file afterwards
        QTest::addColumn<QString>("chosenId"); // empty: none
        QTest::addColumn<QString>("chosenLabel");
        QTest::addColumn<QString>("notice");

        const QByteArray scan = "{\"time\":\"2025-03-07T09:05:31.042117\",\"results\":["
                                "{\"device\":\"USB 麦克风\",\"message\":\"有声音，音量正常\"}]}";
        const QByteArray device = "{\"id\":\"usb-1\",\"label\":\"USB 麦克风\"}";
        const QString report = reportText(scan);
        const QString result = resultText(device);

        QTest::newRow("report then result")
            << QStringList { "--print", report, "--print", result } << true << scan << "usb-1"
            << "USB 麦克风"
            << "";
        QTest::newRow("result alone") << QStringList { "--print", result } << true << earlierReport << "usb-1"
                                      << "USB 麦克风"
                                      << "";
        QTest::newRow("report alone") << QStringList { "--print", report } << true << scan << ""
                                      << ""
                                      << "";
        QTest::newRow("report without a report file")
            << QStringList { "--print", report, "--print", result } << false << earlierReport << "usb-1"
            << "USB 麦克风"
            << "";
        // A result is not final until the child ends: the last valid one wins, here b over usb-1.
        QTest::newRow("a later result replaces an earlier one")
            << QStringList { "--print", result, "--print", resultText("{\"id\":\"b\",\"label\":\"B\"}") }
            << true << earlierReport << "b"
            << "B"
            << "";
        // The prefix must match in full and from the first character. The second line lacks the
        // _RESULT part and the third starts with a space, so both are passed over without a
        // notice.
        QTest::newRow("other lines and other prefixes") << QStringList { "--print", "Qt: warning", "--print",
            "PALMCRAFT_MIC=" + QString::fromUtf8(device), "--print", " " + result }
                                                        << true << earlierReport << ""
                                                        << ""
                                                        << "";
        QTest::newRow("broken JSON") << QStringList { "--print", reportText("{\"time\":\"x\",\"results\":["),
            "--print", resultText("{\"id\":\"a\"") }
                                     << true << earlierReport << ""
                                     << ""
                                     << "";
        // All three are valid JSON with a wrong type: a number as time, an object as results, a
        // number as id. The lines are dropped and the earlier report stays.
        QTest::newRow("wrong types") << QStringList { "--print", reportText("{\"time\":1,\"results\":[]}"),
            "--print", reportText("{\"time\":\"t\",\"results\":{}}"), "--print",
            resultText("{\"id\":7,\"label\":\"A\"}") }
                                     << true << earlierReport << ""
                                     << ""
                                     << "";
        // The expected bytes keep the child's key order and its extra key, so the report is saved
        // as received and not written anew from parsed values.
        QTest::newRow("keys in another order and extra keys")
            << QStringList { "--print", reportText("{\"results\":[],\"time\":\"t\",\"extra\":1}"), "--print",
                   resultText("{\"label\":\"A\",\"more\":true,\"id\":\"a\"}") }
            << true << QByteArray("{\"results\":[],\"time\":\"t\",\"extra\":1}") << "a"
            << "A"
            << "";
        // Hex hands over exact bytes, here the line with a carriage return before its line feed,
        // which must not spoil the JSON.
        QTest::newRow("line ends written by Windows")
            << QStringList { "--print-hex", QString::fromLatin1((result.toUtf8() + "\r\n").toHex()) } << true
            << earlierReport << "usb-1"
            << "USB 麦克风"
            << "";
        // What is left over when the output ends still counts as a line.
        QTest::newRow("a last line without its line break")
            << QStringList { "--print-hex", QString::fromLatin1(result.toUtf8().toHex()) } << true
            << earlierReport << "usb-1"
            << "USB 麦克风"
            << "";
        // The byte ff cannot occur in UTF-8. The report before it is kept, the valid result after
        // it is lost, and no notice appears.
        QTest::newRow("malformed UTF-8 ends the reading")
            << QStringList { "--print", report, "--print-hex", "ff0a", "--print", result } << true << scan
            << ""
            << ""
            << "";
        QTest::newRow("no lines") << QStringList {} << true << earlierReport << ""
                                  << ""
                                  << "";
        // Exit code 1 does not throw: the caller gets no device and the screen shows the notice.
        QTest::newRow("a second check window ends at once")
            << QStringList { "--exit", "1" } << true << earlierReport << ""
            << "" << unfinished;
        // What was read before the crash stays saved, although the run counts as unfinished.
        QTest::newRow("killed after its report")
            << QStringList { "--print", report, "--crash" } << true << scan << ""
            << "" << unfinished;
    }
    void linesRead()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, keepReports);
        QFETCH(QByteArray, report);
        QFETCH(QString, chosenId);
        QFETCH(QString, chosenLabel);
        QFETCH(QString, notice);

        Fixture f;
        auto run = f.start(arguments, keepReports);
        // A real process has to start and end, so the limit is 20 seconds instead of the default
        // five.
        QTRY_VERIFY_WITH_TIMEOUT(run->done, 20000);
        QVERIFY(!run->failure);
        QCOMPARE(run->chosen.has_value(), !chosenId.isEmpty());
        if (run->chosen) {
            QCOMPARE(run->chosen->id, chosenId);
            QCOMPARE(run->chosen->label, chosenLabel);
        }
        QCOMPARE(f.report(), report);
        QCOMPARE(f.notice(), notice);
        // The blocker must be released however the child ended, and no temporary file may stay
        // beside the report.
        QCOMPARE(f.state.updateBlockers(), 0);
        QVERIFY(!QFile::exists(f.reportFile() + QStringLiteral(".tmp")));
    }

    // While the check window runs, updates wait and the app shows where to look;
    // giving up ends the window without a complaint.
    void learnerClosesTheCheck()
    {
        Fixture f;
        const QString printed = f.dir.filePath(QStringLiteral("printed"));
        // The order of the arguments counts: the file is touched after the result is printed, so
        // its presence tells the test that the line was sent. The child then hangs and will not
        // end by itself.
        auto run = f.start({ QStringLiteral("--print"), resultText("{\"id\":\"a\",\"label\":\"A\"}"),
            QStringLiteral("--touch"), printed, QStringLiteral("--hang") });
        QPushButton *close = nullptr;
        // The expression is evaluated anew on each try, so close is set by the try that finds the
        // button.
        QTRY_VERIFY((close = f.screen->findChild<QPushButton *>(QStringLiteral("microphone-setup-close"))));
        QCOMPARE(close->window()->windowTitle(), QStringLiteral("检测窗口已打开"));
        QCOMPARE(f.state.updateBlockers(), 1);
        QVERIFY(!run->done);

        QTRY_VERIFY(QFile::exists(printed)); // the result line is on its way
        // Escape must not dismiss the window; giving up takes the button.
        QTest::keyClick(close->window(), Qt::Key_Escape);
        QVERIFY(close->window()->isVisible());
        close->click();
        QTRY_VERIFY_WITH_TIMEOUT(run->done, 20000);
        QVERIFY(!run->failure);
        QVERIFY(run->chosen); // the result line came before the learner gave up
        // The user ended this run, so the notice that follows a crash stays away.
        QCOMPARE(f.notice(), QString());
        QCOMPARE(f.state.updateBlockers(), 0);
        // The button may leave the tree only after the run is done, so this is polled.
        QTRY_VERIFY(!f.screen->findChild<QPushButton *>(QStringLiteral("microphone-setup-close")));
    }

    void screenGoesAway()
    {
        Fixture f;
        auto run = f.start({ QStringLiteral("--hang") });
        QTRY_VERIFY(f.screen->findChild<QPushButton *>(QStringLiteral("microphone-setup-close")));
        // The child would hang on, so losing the screen has to end the run by itself, with neither
        // a device nor an exception.
        f.screen.reset();
        QTRY_VERIFY_WITH_TIMEOUT(run->done, 20000);
        QVERIFY(!run->failure);
        QVERIFY(!run->chosen);
        QCOMPARE(f.state.updateBlockers(), 0);
    }

    // The app closing the window's input is how the window learns the app is done.
    void childEndsWhenItsInputCloses()
    {
        Fixture f;
        auto run = f.start({ QStringLiteral("--until-closed") });
        QPushButton *close = nullptr;
        QTRY_VERIFY((close = f.screen->findChild<QPushButton *>(QStringLiteral("microphone-setup-close"))));
        close->click();
        QTRY_VERIFY_WITH_TIMEOUT(run->done, 20000);
        QCOMPARE(f.state.updateBlockers(), 0);
    }

    void programMissing()
    {
        Fixture f;
        auto run = std::make_shared<SetupRun>();
        // start() is tied to the setup_child program, so the call is made directly here. A program
        // that cannot be started gives an exception, while one that starts and then ends badly
        // gives only a notice.
        follow(openMicrophoneSetup(*f.screen, f.state, f.reportFile(),
                   SetupCommand { f.dir.filePath(QStringLiteral("no-such-program")), {} }),
            run);
        QTRY_VERIFY(run->done);
        QVERIFY(run->failure);
        // An exception_ptr does not show its type, so it is thrown again to check for
        // StateFailure.
        QVERIFY_THROWS_EXCEPTION(StateFailure, std::rethrow_exception(run->failure));
        QCOMPARE(f.state.updateBlockers(), 0);
        QCOMPARE(f.report(), earlierReport);
    }
};

QTEST_MAIN(TestMicrophoneSetup)
#include "test_microphone_setup.moc"
