/*
 * Runs the command-line tool as a separate process against a local service and checks what a user
 * would see: exit code, standard output and standard error. The service is started once, with one
 * account, and the tests share it. Each test builds an argument list, feeds the password through
 * standard input and inspects the ToolRun that comes back. Runs that succeed exit with 0, a
 * refused login or a bad recording with 1, and a wrong command line with 2. Progress and error
 * messages are expected on standard error, so that standard output holds nothing but the result.
 */
#include "app/data/models.h"
#include "app/voice/wav.h"
#include "tests/support/local_service.h"
#include "tests/support/test_paths.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cmath>

namespace {

// Blanks at both ends: the password is sent exactly as typed.
const QString password = QStringLiteral(" 揉按 secret 9 ");

// `seconds` of a 440 Hz tone, 44.1 kHz stereo: a format the microphone would not deliver.
QByteArray stereoToneWav(double seconds)
{
    // Two seconds give 88200 frames, and at 4 bytes a frame (two channels of 16 bits) 352800
    // bytes. The buffer starts uninitialised because the loop writes all 4 bytes of each frame.
    const int frames = int(44100 * seconds);
    QByteArray data(frames * 4, Qt::Uninitialized);
    for (int frame = 0; frame < frames; ++frame) {
        // The peak of 12000 stays well inside the 16-bit range, so the cast cannot overflow.
        const auto sample = qint16(std::lround(12000 * std::sin(2 * M_PI * 440 * frame / 44100.0)));
        qToLittleEndian(sample, data.data() + frame * 4);
        qToLittleEndian(sample, data.data() + frame * 4 + 2);
    }
    return writeWav({ WavAudio::Samples::integer, 44100, 2, 16, data });
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // A failed check returns from this helper only. The test is then marked as failed, but its
    // caller still runs on.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

struct ToolRun {
    // Stays -1 for a tool that did not end by itself; no test expects that value.
    int exitCode = -1;
    QString output;
    QString errors;
};

} // namespace

class TestToolEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void quickAnswer();
    void lesson();
    void wrongPassword();
    void speak();
    void transcribe_data();
    void transcribe();
    void badUsage_data();
    void badUsage();

private:
    ToolRun _run(const QStringList &arguments, const QByteArray &input);
    // Returned by value, so a test can append its question and further options with <<.
    QStringList _signedIn(const QString &username, const QString &command = QStringLiteral("ask")) const;

    LocalService m_service;
};

void TestToolEndToEnd::initTestCase()
{
    // If this function fails, Qt Test runs none of the test functions, so they may rely on the
    // service and the account being there.
    QVERIFY(m_service.start());
    QVERIFY(!m_service.addUser(QStringLiteral("learner7"), QStringLiteral("member"), password).isEmpty());
}

ToolRun TestToolEndToEnd::_run(const QStringList &arguments, const QByteArray &input)
{
    QProcess tool;
    tool.start(testPaths::toolProgram(), arguments);
    // QProcess buffers the input until the program takes it. Closing the channel afterwards gives
    // the tool an end of input, so it cannot wait for more after the password.
    tool.write(input);
    tool.closeWriteChannel();
    // A tool that hangs is killed after a minute. The second wait lets the process really end
    // before its status and output are read; a killed process does not count as a normal exit and
    // is reported as -1.
    if (!tool.waitForFinished(60000)) {
        tool.kill();
        tool.waitForFinished();
    }
    // A Windows program ends its lines with CR LF.
    const auto text = [](const QByteArray &bytes) {
        return QString::fromUtf8(bytes).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    };
    return { tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
        text(tool.readAllStandardOutput()), text(tool.readAllStandardError()) };
}

QStringList TestToolEndToEnd::_signedIn(const QString &username, const QString &command) const
{
    return { command, QStringLiteral("--base-url"), m_service.baseUrl().toString(),
        QStringLiteral("--ca-file"), testPaths::tlsDirectory() + QStringLiteral("/ca.pem"),
        QStringLiteral("--username"), username };
}

void TestToolEndToEnd::quickAnswer()
{
    // The user name is trimmed as the login form does; the line end of the password is not part of it.
    const ToolRun run = _run(_signedIn(QStringLiteral("  learner7 ")) << QStringLiteral("一指禅推法怎么练？"),
        password.toUtf8() + "\r\n");
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    QVERIFY(run.errors.contains(QStringLiteral("正在检索教材…")));

    // The search starts at the last character but one, which skips the line end that closes the
    // JSON. With "ab\n{}\n" it finds index 2: the JSON starts at 3 and the text before it is "ab".
    const qsizetype lastLine = run.output.lastIndexOf(u'\n', -2);
    // Rules out -1, no earlier line end at all, and 0, where no answer text came before the JSON.
    QVERIFY(lastLine > 0);
    const QuickAnswer answer
        = QuickAnswer::fromJson(Json::parse(run.output.sliced(lastLine + 1).toStdString()));
    // The deltas went out one by one, in order, before the answer's JSON.
    QCOMPARE(run.output.first(lastLine), answer.text);
}

void TestToolEndToEnd::lesson()
{
    const ToolRun run = _run(_signedIn(QStringLiteral("learner7"))
            << QStringLiteral("--thought") << QStringLiteral("--mode") << QStringLiteral("学习卡")
            << QStringLiteral("滚法的动作要领是什么？"),
        password.toUtf8() + "\n");
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    // Compared as a whole, so any additional message or warning on standard error fails the test.
    QCOMPARE(run.errors, QStringLiteral("正在梳理知识并核对讲解…\n"));
    // One line end means that the JSON stands alone here, without the text that a quick answer
    // prints ahead of it.
    QCOMPARE(run.output.count(u'\n'), 1);
    const Lesson lesson = Lesson::fromJson(Json::parse(run.output.toStdString()));
    QVERIFY(!lesson.title().trimmed().isEmpty());
}

void TestToolEndToEnd::wrongPassword()
{
    // The trimmed password differs from the right one only by its outer blanks, so this run would
    // succeed if blanks were dropped anywhere on the way.
    const ToolRun run = _run(_signedIn(QStringLiteral("learner7")) << QStringLiteral("推拿是什么？"),
        password.trimmed().toUtf8() + "\n");
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.errors, QStringLiteral("用户名或密码不正确\n"));
    QVERIFY(run.output.isEmpty());
}

// The answer read aloud part by part into one WAV file, in the synthesiser's own format.
void TestToolEndToEnd::speak()
{
    QTemporaryDir dir;
    // The tool writes into a directory that is removed at the end of the test. The QFile below is
    // declared later and therefore closed first.
    const QString out = dir.filePath(QStringLiteral("answer.wav"));
    const ToolRun run = _run(_signedIn(QStringLiteral("learner7"), QStringLiteral("speak"))
            << QStringLiteral("推拿是什么？") << QStringLiteral("--out") << out,
        password.toUtf8() + "\n");
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    QVERIFY(run.output.isEmpty());
    QVERIFY(run.errors.contains(QStringLiteral("正在朗读 1/")));
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const WavAudio audio = readWav(file.readAll());
    QCOMPARE(audio.channels, 1);
    QCOMPARE(audio.bitsPerSample, 16);
    // One second of mono 16-bit sound takes sampleRate * 2 bytes, for example 48000 at 24000 Hz.
    // The two checks above make this sum valid.
    QVERIFY(audio.data.size() > audio.sampleRate * 2); // more than a second of speech
}

void TestToolEndToEnd::transcribe_data()
{
    QTest::addColumn<QByteArray>("file"); // empty: no file at all
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("errors");
    QTest::newRow("a stereo recording at 44.1 kHz") << stereoToneWav(2) << 0 << QString();
    // 61 seconds is just over the limit that the row's name gives. The recording is well formed
    // otherwise, so its length alone causes the refusal.
    QTest::newRow("longer than a minute")
        << stereoToneWav(61) << 1 << QStringLiteral("录音太短或时长不正确，请重新录制。\n");
    QTest::newRow("not a WAV file") << QByteArray("ID3 not audio") << 1
                                    << QStringLiteral("音频文件格式不正确，需要 PCM 编码的 WAV 文件\n");
    // The expected text stops at the colon because transcribe() compares only the beginning of the
    // message; what follows it is left open.
    QTest::newRow("no file") << QByteArray() << 1 << QStringLiteral("无法读取音频文件：");
}

// Any PCM WAV is converted as the microphone would deliver it; a bad file fails before signing in.
void TestToolEndToEnd::transcribe()
{
    QFETCH(QByteArray, file);
    QFETCH(int, exitCode);
    QFETCH(QString, errors);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("recording.wav"));
    if (!file.isEmpty())
        writeFile(path, file);
    // In the row without a file the path points into a new, empty directory, so nothing can exist
    // there.
    const ToolRun run = _run(_signedIn(QStringLiteral("learner7"), QStringLiteral("transcribe")) << path,
        password.toUtf8() + "\n");
    QCOMPARE(run.exitCode, exitCode);
    if (exitCode == 0) {
        QCOMPARE(run.errors, QStringLiteral("正在识别…\n"));
        QCOMPARE(run.output.count(u'\n'), 1); // what it heard in a tone, perhaps nothing
    } else {
        QVERIFY2(run.errors.startsWith(errors), qPrintable(run.errors));
        QVERIFY(run.output.isEmpty());
    }
}

void TestToolEndToEnd::badUsage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("nothing") << QStringList();
    QTest::newRow("no user name") << QStringList { "ask", "推拿是什么？" };
    QTest::newRow("no question") << QStringList { "ask", "--username", "learner7" };
    // Apart from the fault in its name each row is meant to be a usable command line, so that a
    // refusal can be traced to that fault. Here the question is merely given twice.
    QTest::newRow("two questions") << QStringList { "ask", "--username", "learner7", "一", "二" };
    QTest::newRow("unknown command") << QStringList { "teach", "--username", "learner7", "推拿是什么？" };
    QTest::newRow("unknown mode") << QStringList { "ask", "--username", "learner7", "--mode", "总结",
        "推拿是什么？" };
    QTest::newRow("unknown option") << QStringList { "ask", "--username", "learner7", "--fast",
        "推拿是什么？" };
    QTest::newRow("speaking without a file")
        << QStringList { "speak", "--username", "learner7", "推拿是什么？" };
    QTest::newRow("asking into a file")
        << QStringList { "ask", "--username", "learner7", "--out", "a.wav", "推拿是什么？" };
    QTest::newRow("transcribing in thought mode")
        << QStringList { "transcribe", "--username", "learner7", "--thought", "a.wav" };
    QTest::newRow("transcribing nothing") << QStringList { "transcribe", "--username", "learner7" };
}

void TestToolEndToEnd::badUsage()
{
    QFETCH(QStringList, arguments);
    const ToolRun run = _run(arguments, password.toUtf8() + "\n");
    // 2 keeps a wrong command line apart from a request that was understood but failed, which
    // exits with 1.
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.errors.startsWith(QStringLiteral("用法：palmcraft-tool ask")));
    QVERIFY(run.output.isEmpty());
}

// The test needs an event loop but no windows, so it also runs where there is no display.
QTEST_GUILESS_MAIN(TestToolEndToEnd)
#include "test_tool_end_to_end.moc"
