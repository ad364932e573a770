/*
 * Checks two pure functions with tables of rows: fit(), which places a rectangle inside a work
 * area and can snap it to a side, and parseFloatingPosition(), which reads a saved position from
 * JSON. Neither needs a window or a file, so edge cases such as ties, negative coordinates and
 * overflowing numbers are cheapest to cover here.
 */
#include "app/core/failures.h"
#include "app/floating/floating_geometry.h"
#include "app/floating/floating_position_file.h"

#include <QTest>

#include <optional>

// Lets the optional point be used as a column type in the test data.
Q_DECLARE_METATYPE(std::optional<QPointF>)

class TestFloatingGeometry final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fitting_data()
    {
        QTest::addColumn<QRectF>("bounds");
        QTest::addColumn<QRectF>("area");
        QTest::addColumn<bool>("snap");
        QTest::addColumn<QRectF>("fitted");
        // The ball is 44 by 44, so in this area its furthest corner is (960 - 44, 600 - 44) =
        // (916, 556).
        const QRectF area(0, 0, 960, 600);
        QTest::newRow("ball left of centre snaps left")
            << QRectF(400, 300, 44, 44) << area << true << QRectF(0, 300, 44, 44);
        // The centre is 458 + 22 = 480, exactly half of 960, and the tie goes to the right.
        QTest::newRow("ball centred exactly snaps right")
            << QRectF(458, 300, 44, 44) << area << true << QRectF(916, 300, 44, 44);
        QTest::newRow("ball right of centre snaps right")
            << QRectF(460, 300, 44, 44) << area << true << QRectF(916, 300, 44, 44);
        QTest::newRow("ball above the top")
            << QRectF(100, -80, 44, 44) << area << true << QRectF(0, 0, 44, 44);
        QTest::newRow("ball below the bottom")
            << QRectF(700, 590, 44, 44) << area << true << QRectF(916, 556, 44, 44);
        QTest::newRow("ball far outside to the right")
            << QRectF(5000, 5000, 44, 44) << area << true << QRectF(916, 556, 44, 44);
        // Without snapping the panel moves just as far as needed: x to 960 - 380 = 580 and y to
        // 600 - 560 = 40.
        QTest::newRow("panel pushed in, not snapped")
            << QRectF(916, 300, 380, 560) << area << false << QRectF(580, 40, 380, 560);
        QTest::newRow("panel inside stays")
            << QRectF(100, 20, 380, 560) << area << false << QRectF(100, 20, 380, 560);
        // A side that is too long is cut to the area's length and starts at its edge; the other
        // side keeps its size.
        QTest::newRow("panel wider than the area")
            << QRectF(50, 0, 380, 560) << QRectF(0, 0, 300, 600) << false << QRectF(0, 0, 300, 560);
        QTest::newRow("panel taller than the area")
            << QRectF(10, 10, 380, 560) << QRectF(0, 0, 960, 400) << false << QRectF(10, 0, 380, 400);
        QTest::newRow("area not at the origin")
            << QRectF(120, 20, 44, 44) << QRectF(100, 50, 800, 500) << true << QRectF(100, 50, 44, 44);
        // The nearer side is measured from this area's own centre, x = -640. The ball's centre is
        // at -678, so it goes to -1280.
        QTest::newRow("monitor to the left, negative coordinates")
            << QRectF(-700, 500, 44, 44) << QRectF(-1280, 0, 1280, 984) << true << QRectF(-1280, 500, 44, 44);
        // Nothing is rounded: the lowest y is 666.5 - 44 = 622.5.
        QTest::newRow("fractional area of a scaled monitor")
            << QRectF(1000, 700, 44, 44) << QRectF(0, 0, 1280, 666.5) << true << QRectF(1236, 622.5, 44, 44);
        QTest::newRow("empty bounds grow to one pixel")
            << QRectF(10, 10, 0, 0) << area << false << QRectF(10, 10, 1, 1);
    }
    void fitting()
    {
        QFETCH(QRectF, bounds);
        QFETCH(QRectF, area);
        QFETCH(bool, snap);
        QFETCH(QRectF, fitted);
        QCOMPARE(fit(bounds, area, snap), fitted);
    }

    // Three outcomes are told apart: a position, a refusal by exception, and no position without a
    // refusal.
    void positionText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<std::optional<QPointF>>("position");
        QTest::newRow("whole numbers")
            << QByteArray(R"({"x":916,"y":300})") << false << std::optional(QPointF(916, 300));
        QTest::newRow("fractions and negatives")
            << QByteArray(R"({"y":-12.5,"x":-1280.25})") << false << std::optional(QPointF(-1280.25, -12.5));
        // The text is valid JSON with a number too large for a double. That counts as having no
        // position, not as a damaged file.
        QTest::newRow("x beyond a double")
            << QByteArray(R"({"x":1e999,"y":300})") << false << std::optional<QPointF>();
        QTest::newRow("y beyond a double, negative")
            << QByteArray(R"({"x":0,"y":-1e400})") << false << std::optional<QPointF>();
        QTest::newRow("x is text") << QByteArray(R"({"x":"916","y":300})") << true
                                   << std::optional<QPointF>();
        QTest::newRow("y missing") << QByteArray(R"({"x":916})") << true << std::optional<QPointF>();
        QTest::newRow("y null") << QByteArray(R"({"x":916,"y":null})") << true << std::optional<QPointF>();
        QTest::newRow("array") << QByteArray("[916,300]") << true << std::optional<QPointF>();
        QTest::newRow("cut short") << QByteArray(R"({"x":916,"y")") << true << std::optional<QPointF>();
        QTest::newRow("empty") << QByteArray() << true << std::optional<QPointF>();
    }
    void positionText()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, refused);
        QFETCH(std::optional<QPointF>, position);
        std::optional<QPointF> parsed;
        // A refusal leaves `parsed` empty, so the comparison after the try holds for all three
        // outcomes. Each branch also checks that it was the one the row expects.
        try {
            parsed = parseFloatingPosition(text);
            QVERIFY(!refused);
        } catch (const Failure &) {
            QVERIFY(refused);
        }
        QCOMPARE(parsed, position);
    }
};

QTEST_GUILESS_MAIN(TestFloatingGeometry)
#include "test_floating_geometry.moc"
