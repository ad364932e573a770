/*
 * Checks the text lines with which the check window reports to the app, in both directions.
 * Reports and chosen devices are written as a prefix followed by compact JSON, and reading turns a
 * line into a report, a device or nothing. The helpers build results and lines of exact length,
 * and flatten whatever was read into a string so that table rows can state it. Bad input is
 * expected to yield nothing instead of an error.
 */
#include "app/microphone/setup_protocol.h"

#include <QDateTime>
#include <QTest>

using namespace setupProtocol;
using namespace std::chrono_literals;

namespace {

// 2025-03-07 09:05:31 local time, plus `extra`.
std::chrono::system_clock::time_point at(std::chrono::microseconds extra)
{
    // Built from local time, so the expected strings hold in whatever time zone the test runs.
    const QDateTime local(QDate(2025, 3, 7), QTime(9, 5, 31));
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(local.toMSecsSinceEpoch()))
        + extra;
}

MicResult result(const QString &label, MicSignal signal)
{
    // Only the device and the signal are set. The "id-" id never shows up in the expected report,
    // which names devices by label.
    MicResult made;
    made.device = { QStringLiteral("id-") + label, label };
    made.signal = signal;
    return made;
}

// What readLine made of a line, as text: "-", "report <json>" or "device <id>|<label>".
QString meaning(const ReadLine &read)
{
    // Any alternative other than a report or a device falls through to "-".
    if (const Json *report = std::get_if<Json>(&read))
        return QStringLiteral("report ") + QString::fromUtf8(dumpJson(*report));
    if (const AudioInputDevice *device = std::get_if<AudioInputDevice>(&read))
        return QStringLiteral("device ") + device->id + u'|' + device->label;
    return QStringLiteral("-");
}

// A report line of exactly `length` characters.
QString reportOfLength(qsizetype length)
{
    // The frame is a valid report with an empty pad string, and the filler goes in before its last
    // two characters, the closing quote and brace. The frame has 55 characters, so a length of
    // 65535 takes 65480 of filler. `length` must not be smaller than the frame.
    const QString frame
        = QString::fromLatin1(reportPrefix) + QStringLiteral("{\"time\":\"t\",\"results\":[],\"pad\":\"\"}");
    QString line = frame;
    line.insert(frame.size() - 2, QString(length - frame.size(), u'x'));
    return line;
}

} // namespace

class TestSetupProtocol final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Whole milliseconds are written with three digits, anything finer with six, zero-padded: 42
    // ms gives .042, 42117 µs gives .042117 and 7 µs gives .000007.
    void times()
    {
        QCOMPARE(reportTime(at(42ms)), QStringLiteral("2025-03-07T09:05:31.042"));
        QCOMPARE(reportTime(at(42117us)), QStringLiteral("2025-03-07T09:05:31.042117"));
        QCOMPARE(reportTime(at(7us)), QStringLiteral("2025-03-07T09:05:31.000007"));
    }

    // Compares whole lines, which pins the key order, the unescaped Chinese text, the escaped
    // quotes and the absence of a line break at the end.
    void linesTheWindowWrites()
    {
        const QByteArray report = reportLine(at(42ms),
            { result(QStringLiteral("USB 耳麦"), MicSignal::sound),
                result(QStringLiteral("摄像头"), MicSignal::skipped) });
        QCOMPARE(QString::fromUtf8(report),
            QStringLiteral("PALMCRAFT_MIC_REPORT={\"time\":\"2025-03-07T09:05:31.042\",\"results\":["
                           "{\"device\":\"USB 耳麦\",\"message\":\"收到明显声音，可以使用\"},"
                           "{\"device\":\"摄像头\",\"message\":\"已跳过\"}]}"));
        QCOMPARE(QString::fromUtf8(resultLine({ QStringLiteral("alsa:1"), QStringLiteral("耳麦 \"Pro\"") })),
            QStringLiteral("PALMCRAFT_MIC_RESULT={\"id\":\"alsa:1\",\"label\":\"耳麦 \\\"Pro\\\"\"}"));
        // What the window writes, the app reads back.
        QCOMPARE(meaning(readLine(QString::fromUtf8(report), true)),
            QStringLiteral("report ")
                + QString::fromUtf8(report.sliced(qsizetype(std::strlen(reportPrefix)))));
    }

    void linesTheAppReads_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("keepsReports");
        QTest::addColumn<QString>("meaning");
        const QString report = QString::fromLatin1(reportPrefix);
        const QString result = QString::fromLatin1(resultPrefix);
        QTest::newRow("a report") << report + "{\"time\":\"t\",\"results\":[]}" << true
                                  << "report {\"time\":\"t\",\"results\":[]}";
        QTest::newRow("a report, keys in another order, extra keys")
            << report + "{\"results\":[{\"device\":\"麦\"}],\"x\":1,\"time\":\"t\"}" << true
            << "report {\"results\":[{\"device\":\"麦\"}],\"x\":1,\"time\":\"t\"}";
        // The same line as in the first row, but with keepsReports off. Device lines do not depend
        // on that flag: one row below reads a device with it off.
        QTest::newRow("a report nobody keeps") << report + "{\"time\":\"t\",\"results\":[]}" << false << "-";
        QTest::newRow("a report whose results are not a list")
            << report + "{\"time\":\"t\",\"results\":{}}" << true << "-";
        QTest::newRow("a report without a time") << report + "{\"results\":[]}" << true << "-";
        // This row and the next sit on either side of the limit: 65535 characters are still read,
        // one more is not.
        QTest::newRow("a report line of 65 535 characters")
            << reportOfLength(65535) << true << "report " + reportOfLength(65535).sliced(report.size());
        QTest::newRow("a report line of 65 536 characters") << reportOfLength(65536) << true << "-";
        QTest::newRow("a device") << result + "{\"id\":\"sine\",\"label\":\"测试音\"}" << true
                                  << "device sine|测试音";
        QTest::newRow("a device, keys in another order")
            << result + "{\"label\":\"测试音\",\"id\":\"sine\",\"extra\":true}" << false
            << "device sine|测试音";
        QTest::newRow("an id that is a number") << result + "{\"id\":7,\"label\":\"测试音\"}" << true << "-";
        QTest::newRow("broken JSON") << result + "{\"id\":\"sine\",\"label\":" << true << "-";
        QTest::newRow("not an object") << result + "[\"sine\",\"测试音\"]" << true << "-";
        // This line has 16429 characters, far fewer than a report may have, so device lines are
        // held to a smaller limit of their own.
        QTest::newRow("an over-long device line")
            << result + "{\"id\":\"sine\",\"label\":\"" + QString(16384, u'x') + "\"}" << true << "-";
        QTest::newRow("another prefix") << "PALMCRAFT_MIC_OTHER={}" << true << "-";
        QTest::newRow("a log line") << "qt.multimedia: device opened" << true << "-";
        QTest::newRow("the prefix alone") << result << true << "-";
    }
    void linesTheAppReads()
    {
        QFETCH(QString, line);
        QFETCH(bool, keepsReports);
        QFETCH(QString, meaning);
        // The fetched variable `meaning` hides the helper function of the same name; the leading
        // :: reaches the function.
        QCOMPARE(::meaning(readLine(line, keepsReports)), meaning);
    }
};

QTEST_APPLESS_MAIN(TestSetupProtocol)
#include "test_setup_protocol.moc"
