/*
 * Feeds byte chunks to an EventStreamReader and checks the events and the failure that come out.
 * Both tests go through read(), which feeds one chunk, drains the events that are ready, and goes
 * on to the next, so events delivered before a failure stay in the result. The first test compares
 * that result with expected values, row by row; the second cuts longer streams at many byte
 * positions and expects the same result as from one piece.
 */
#include "app/core/failures.h"
#include "app/net/event_stream.h"

#include <QtTest>

namespace {

const QString tooLong = QStringLiteral("快问返回内容过长");
const QString formatFailed = QStringLiteral("format");

// A delta event whose lines add up to exactly `units` UTF-16 units. The padding
// is CJK text: three UTF-8 bytes but one unit each, so bytes would count wrong.
QByteArray deltaOfUnits(qsizetype units)
{
    const QByteArray head = "event: delta\ndata: {\"text\":\"";
    const QByteArray tail = "\"}\n\n";
    // Line ends do not count towards the size, so the fixed part is 12 units for the event line
    // and 17 for the data line without padding, 29 together. For 131072 units the padding is
    // 131043 characters.
    const qsizetype fixed
        = QByteArrayView("event: delta").size() + QByteArrayView("data: {\"text\":\"\"}").size();
    return head + QString(units - fixed, QChar(0x63A8)).toUtf8() + tail;
}

struct Reading {
    QStringList events; // "name=compact JSON", in order
    QString failure; // empty, "format", or the message
};

Reading read(const QByteArrayList &chunks)
{
    EventStreamReader reader;
    Reading reading;
    try {
        for (const QByteArray &chunk : chunks) {
            reader.feed(chunk);
            while (auto event = reader.next()) {
                const QByteArray data = dumpJson(event->data);
                // Long events are named only: the padding would swamp a failure report.
                reading.events << (data.size() > 1000 ? event->name
                                                      : event->name + u'=' + QString::fromUtf8(data));
            }
        }
        // No next() follows finish(), so an event it released would not be listed. It is called
        // for the failures that only the end of the stream can show, such as a half character.
        reader.finish();
    } catch (const TeachingFailure &error) {
        reading.failure = error.message();
    } catch (const FormatFailure &) {
        reading.failure = formatFailed;
    }
    return reading;
}

} // namespace

class TestEventStream : public QObject {
    Q_OBJECT

private slots:
    void reads_data();
    void reads();
    void anySplitReadsTheSame_data();
    void anySplitReadsTheSame();
};

void TestEventStream::reads_data()
{
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::addColumn<QStringList>("events"); // "name=compact JSON", in order
    QTest::addColumn<QString>("failure"); // empty, "format", or the message

    const QStringList delta { QStringLiteral("delta={\"text\":\"x\"}") };
    QTest::newRow("lf") << QByteArrayList { "event: delta\ndata: {\"text\":\"x\"}\n\n" } << delta
                        << QString();
    QTest::newRow("cr") << QByteArrayList { "event: delta\rdata: {\"text\":\"x\"}\r\r" } << delta
                        << QString();
    QTest::newRow("crlf") << QByteArrayList { "event: delta\r\ndata: {\"text\":\"x\"}\r\n\r\n" } << delta
                          << QString();
    // Were the LF a second line end, the empty line would dispatch the half object.
    QTest::newRow("cr|lf across chunks")
        << QByteArrayList { "event: delta\r", "\ndata: {\"te\r", "\ndata: xt\":\"x\"}\r", "\n\r", "\n" }
        << delta << QString();
    // A raw line break inside a JSON string is invalid, so this parses only when data lines are
    // joined with nothing between them: {"te and xt":"x"} give {"text":"x"}.
    QTest::newRow("object split inside a key")
        << QByteArrayList { "event: delta\ndata: {\"te\ndata: xt\":\"x\"}\n\n" } << delta << QString();
    // The title speaks of data: the two blanks after the a survive, those before the closing quote
    // go. The event name loses its trailing blank too, as plain delta is expected.
    QTest::newRow("leading blanks removed, trailing kept")
        << QByteArrayList { "event:  delta \ndata: \t {\"text\":\"a  \ndata:   \"}\n\n" }
        << QStringList { QStringLiteral("delta={\"text\":\"a  \"}") } << QString();
    QTest::newRow("empty line with empty buffer keeps the name")
        << QByteArrayList { "event: delta\n\n\ndata: {\"text\":\"x\"}\n\n" } << delta << QString();
    // Field names are case-sensitive. Were DATA taken as data, its {} would be joined with the
    // next object and the JSON would not parse.
    QTest::newRow("comments and other fields ignored")
        << QByteArrayList { ": ping\nid: 7\nretry: 10\nevent: delta\nDATA: {}\ndata: {\"text\":\"x\"}\n\n" }
        << delta << QString();
    QTest::newRow("unnamed event has no name, then the name is cleared")
        << QByteArrayList { "data: {}\n\nevent: delta\ndata: {\"text\":\"x\"}\n\ndata: {}\n\n" }
        << QStringList { QStringLiteral("={}"), delta[0], QStringLiteral("={}") } << QString();
    QTest::newRow("event without closing empty line is not dispatched")
        << QByteArrayList { "event: delta\ndata: {\"text\":\"x\"}\n" } << QStringList() << QString();
    QTest::newRow("non-object data fails")
        << QByteArrayList { "event: other\ndata: [1]\n\n" } << QStringList() << formatFailed;
    QTest::newRow("non-JSON data fails")
        << QByteArrayList { "event: delta\ndata: {text}\n\n" } << QStringList() << formatFailed;
    QTest::newRow("size exactly at the cap")
        << QByteArrayList { deltaOfUnits(131072) } << QStringList { "delta" } << QString();
    // The cap counts the whole stream, not one event: the first event takes 12 + 18 = 30 units and
    // the second 131043, together 131073. The first is still delivered.
    QTest::newRow("size one over the cap")
        << QByteArrayList { "event: delta\ndata: {\"text\":\"x\"}\n\n", deltaOfUnits(131073 - 30) } << delta
        << tooLong;
    QTest::newRow("unfinished line over the cap fails early")
        << QByteArrayList { QByteArray(131073, 'a') } << QStringList() << tooLong;
    QTest::newRow("multi-byte characters split across chunks")
        << QByteArrayList { "event: delta\ndata: {\"text\":\"\xE6", "\x8E\xA8\xF0\x9F", "\x98\x80\"}\n\n" }
        << QStringList { QStringLiteral("delta={\"text\":\"推😀\"}") } << QString();
    // The first literal is cut after \xBF because a hex escape takes in all hex digits that
    // follow, and the e of event is one.
    QTest::newRow("byte order mark opens the stream, inside it is text")
        << QByteArrayList { "\xEF\xBB\xBF"
                            "event: delta\ndata: {\"text\":\"",
               "\xEF\xBB\xBF"
               "x\"}\n\n" }
        << QStringList { QStringLiteral("delta={\"text\":\"\uFEFFx\"}") } << QString();
    QTest::newRow("malformed UTF-8 across chunks fails")
        << QByteArrayList { "event: delta\ndata: {\"text\":\"\xE6\x8E", "A\"}\n\n" } << QStringList()
        << formatFailed;
    // read() calls feed() before next(), so feed() must not throw for the bad byte at once: the
    // event ahead of it would be lost.
    QTest::newRow("events before malformed bytes come first")
        << QByteArrayList { "event: delta\ndata: {\"text\":\"x\"}\n\n\xFF" } << delta << formatFailed;
    QTest::newRow("overlong form fails")
        << QByteArrayList { "data: \xC0\xAF\n" } << QStringList() << formatFailed;
    QTest::newRow("encoded surrogate fails")
        << QByteArrayList { "data: \xED\xA0\x80\n" } << QStringList() << formatFailed;
    QTest::newRow("sequence cut off at the end fails")
        << QByteArrayList { "data: {}\n\n: \xE6\x8E" } << QStringList { "={}" } << formatFailed;
}

void TestEventStream::reads()
{
    QFETCH(QByteArrayList, chunks);
    QFETCH(QStringList, events);
    QFETCH(QString, failure);

    const Reading reading = read(chunks);
    QCOMPARE(reading.events, events);
    QCOMPARE(reading.failure, failure);
}

void TestEventStream::anySplitReadsTheSame_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QList<int>>("sizes"); // chunk sizes, used in turn until the bytes run out

    // Every kind of line end, characters of two to four bytes, a byte order mark, a line longer than
    // most chunks, and a failure at the end that must come after the same events.
    const QByteArray mixed = "event: delta\r\ndata: {\"text\":\"推\xEF\xBB\xBF拿\"}\r\n\r\n: comment\rid: 1\n"
                             "event: progress\rdata: {\"te\ndata: xt\":\"😀 "
        + QByteArray("一指禅").repeated(700) + "\"}\r\r\n\ndata: {}\n\n";
    // Size 1 cuts between all bytes, so also inside each multi-byte character and between the CR
    // and LF of a pair.
    const QList<QList<int>> splits { { 1 }, { 2 }, { 3 }, { 7 }, { 64 }, { 4096 }, { 1, 5, 2, 13, 3 } };
    const std::pair<const char *, QByteArray> streams[] = {
        { "complete", mixed },
        { "malformed end", mixed + "event: delta\ndata: {\"text\":\"\xE6\x8E\"}\n\n" },
        { "over the cap", mixed + "data: " + QByteArray(EventStreamReader::defaultSizeCap, 'a') },
    };
    for (const auto &[name, stream] : streams) {
        for (const QList<int> &sizes : splits) {
            QStringList shown;
            for (const int size : sizes)
                shown << QString::number(size);
            QTest::addRow("%s in chunks of %s", name, qPrintable(shown.join(u','))) << stream << sizes;
        }
    }
}

void TestEventStream::anySplitReadsTheSame()
{
    QFETCH(QByteArray, stream);
    QFETCH(QList<int>, sizes);

    QByteArrayList chunks;
    // mid() stops at the end of the stream, so the step is the size of the chunk really taken.
    // With sizes 1, 5, 2, 13, 3 the chunks start at 0, 1, 6, 8, 21 and 24, where the turn wraps to
    // size 1 again. A size of zero would never advance.
    for (qsizetype at = 0, turn = 0; at < stream.size(); at += chunks.back().size(), ++turn)
        chunks << stream.mid(at, sizes[turn % sizes.size()]);
    const Reading whole = read({ stream });
    // Guards against two readings that agree only because both are empty. The shared part holds
    // delta, progress and an unnamed event; the two failing tails add none.
    QCOMPARE(whole.events.size(), 3);
    const Reading split = read(chunks);
    QCOMPARE(split.events, whole.events);
    QCOMPARE(split.failure, whole.failure);
}

QTEST_GUILESS_MAIN(TestEventStream)
#include "test_event_stream.moc"
