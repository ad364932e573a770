/*
 * Pins what parseJson accepts: nesting up to jsonDepthLimit, integers within signed 64 bits, and
 * text that is one complete value. Accepted text is dumped again and compared, refused text must
 * raise FormatFailure with a fixed message. A second table feeds optionalInteger from nlohmann's
 * own parser, so its range check meets numbers that parseJson refuses.
 */
#include "app/core/failures.h"
#include "app/core/json.h"

#include <QtTest>

#include <limits>

namespace {

// Depth 2 with square brackets gives [[]]. Objects need an inner value, as in {"a":{"a":0}};
// without one the text would be malformed and refused for the wrong reason.
QByteArray nested(const QByteArray &open, const QByteArray &close, int depth, const QByteArray &inner = {})
{
    return open.repeated(depth) + inner + close.repeated(depth);
}

} // namespace

class TestJson final : public QObject {
    Q_OBJECT

private slots:
    void parses_data();
    void parses();
    void readsIntegers_data();
    void readsIntegers();
};

void TestJson::parses_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("dumped"); // empty: refused as a format failure

    // For text already in the compact form dumpJson writes, which comes back byte for byte.
    const auto same = [](const QByteArray &text) { return std::pair { text, text }; };
    // 9223372036854775808 would fit an unsigned 64-bit integer and is refused all the same. 1e30
    // is far larger but written as a float, so it stays: the way a number is written decides, not
    // its size alone. The mixed row has one object around jsonDepthLimit arrays, one level too
    // many.
    const std::pair<const char *, std::pair<QByteArray, QByteArray>> rows[] = {
        { "arrays at the depth limit", same(nested("[", "]", jsonDepthLimit)) },
        { "arrays one past the limit", { nested("[", "]", jsonDepthLimit + 1), {} } },
        { "objects at the depth limit", same(nested("{\"a\":", "}", jsonDepthLimit, "0")) },
        { "objects one past the limit", { nested("{\"a\":", "}", jsonDepthLimit + 1, "0"), {} } },
        { "objects and arrays one past the limit",
            { "{\"a\":" + nested("[", "]", jsonDepthLimit) + "}", {} } },
        { "a hundred thousand levels", { nested("[", "]", 100'000), {} } },
        { "an unclosed hundred thousand levels", { QByteArray(100'000, '['), {} } },
        // Depth counts the containers around a value, not those beside it.
        { "many shallow siblings", same("[" + QByteArray("[[]],").repeated(1000) + "[[]]]") },
        { "largest integer", same("9223372036854775807") },
        { "one above", { "9223372036854775808", {} } },
        { "smallest integer", same("-9223372036854775808") },
        { "one below", { "-9223372036854775809", {} } },
        { "above 64 bits", { "18446744073709551616", {} } },
        { "far above", { "{\"fragmentPage\":100000000000000000000000000000}", {} } },
        { "large floats stay", { "[1e30,-2.5E+40,1.5]", "[1e+30,-2.5e+40,1.5]" } },
        { "malformed", { "{\"a\":}", {} } },
        { "trailing text", { "{} x", {} } },
    };
    for (const auto &[name, row] : rows)
        QTest::newRow(name) << row.first << row.second;
}

void TestJson::parses()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, dumped);

    // An exception of another type is not caught here, so it does not pass for a refusal.
    try {
        const Json value = parseJson(text);
        QVERIFY2(!dumped.isEmpty(), "accepted");
        QCOMPARE(dumpJson(value), dumped);
    } catch (const FormatFailure &failure) {
        QVERIFY2(dumped.isEmpty(), qPrintable(failure.message()));
        QCOMPARE(failure.message(), QStringLiteral("数据不是有效的 JSON"));
    }
}

void TestJson::readsIntegers_data()
{
    // JSON text, read as nlohmann reads it (unsigned where it fits), past parseJson's range check.
    // A Json column would need a metatype, which Windows' QDebug overloads make ill-formed.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("result"); // the integer, "none", "type" or "format"

    const auto largest = std::numeric_limits<qint64>::max();
    QTest::newRow("largest as unsigned") << QByteArray::number(largest) << QString::number(largest);
    // Converting to unsigned before adding 1 avoids signed overflow and gives 9223372036854775808.
    // Wrapped to signed, it would read as the smallest negative number.
    QTest::newRow("above the range, not wrapped")
        << QByteArray::number(quint64(largest) + 1) << QStringLiteral("format");
    QTest::newRow("negative") << QByteArray("-5") << QStringLiteral("-5");
    QTest::newRow("null") << QByteArray("null") << QStringLiteral("none");
    // A float with a whole value is still a float: 2.0 is a type failure, not 2.
    QTest::newRow("float") << QByteArray("2.0") << QStringLiteral("type");
    QTest::newRow("text") << QByteArray(R"("1")") << QStringLiteral("type");
}

void TestJson::readsIntegers()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, result);
    const Json value = Json::parse(text.toStdString());

    QString read;
    try {
        // optionalInteger reads a field of an object, so the value is wrapped under n. A null
        // field comes back as no number, not as a failure.
        const std::optional<qint64> number = optionalInteger(Json { { "n", value } }, "n");
        read = number ? QString::number(*number) : QStringLiteral("none");
    } catch (const TypeFailure &) {
        read = QStringLiteral("type");
    } catch (const FormatFailure &) {
        read = QStringLiteral("format");
    }
    QCOMPARE(read, result);
}

QTEST_GUILESS_MAIN(TestJson)
#include "test_json.moc"
