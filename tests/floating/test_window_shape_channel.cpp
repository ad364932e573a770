/*
 * Drives a WindowShapeChannel by method name and argument, as its callers do, and checks both the
 * reply it returns and what it did to the window beneath. Most cases run on a fake window that
 * holds a style number, so the order of dropping, restoring, refreshing and cutting can be checked
 * without a display. The conversions to logical pixels, the outlines and the style bits are called
 * directly with tables of worked numbers. The last case puts the channel over a real widget and
 * reads back screen pixels, which needs an X server.
 */
#include "app/floating/window_shape_channel.h"
#include "app/platform/window_shape.h"
#include "app/platform/window_shape_geometry.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

namespace {

// The style of a normal framed window: overlapped window, visible, clipping its children.
constexpr std::intptr_t framedStyle = 0x12CF0000;

// Keeps a style the way a Windows window does, and records what the channel asked of it.
class FakeWindow final : public ShapeableWindow {
public:
    // Saves the current style on every call, with no guard against a second one. A channel that
    // dropped the frame twice in a row would overwrite the framed style with the shaped one, and
    // the way back to normal would then end on the wrong style.
    void dropFrame() override
    {
        // Must come before the next line, which overwrites the style being saved.
        saved = style;
        style = shapedStyle(style);
    }
    // With no earlier dropFrame this sets the style to 0, so a needless restore shows up as a
    // style other than framedStyle.
    void restoreFrame() override { style = saved; }
    void refreshFrame() override { ++frameRefreshes; }
    void applyShape(WindowShape shape) override { cut = shape; }
    std::optional<LogicalPoint> cursor() const override { return cursorAt; }
    std::optional<LogicalRect> workArea() const override { return area; }

    std::intptr_t style = framedStyle;
    std::intptr_t saved = 0;
    int frameRefreshes = 0;
    WindowShape cut = WindowShape::normal;
    // Both readings start empty, which stands for a system that cannot supply them; a test fills
    // them in to make the calls succeed.
    std::optional<LogicalPoint> cursorAt;
    std::optional<LogicalRect> area;
};

// The channel owns the fake through the unique_ptr, and `window` is a plain pointer kept for
// looking inside it. `window` has to be declared before `channel`: members are initialised in that
// order, and the channel's initialiser reads the pointer.
struct ChannelOnFake {
    ChannelOnFake()
        : window(new FakeWindow)
        , channel(std::unique_ptr<ShapeableWindow>(window))
    {
    }
    FakeWindow *window;
    WindowShapeChannel channel;
};

// An error and a success without a result both give an empty map, so comparing with a filled map
// fails for either.
QMap<QString, double> successResult(const ChannelReply &reply)
{
    const auto *success = std::get_if<ChannelSuccess>(&reply);
    return success && success->result ? *success->result : QMap<QString, double> {};
}

// A reply that is not an error gives a default ChannelError, so callers compare the code and
// message to know that the call really failed.
ChannelError errorOf(const ChannelReply &reply)
{
    const auto *error = std::get_if<ChannelError>(&reply);
    return error ? *error : ChannelError {};
}

// Stricter than success alone: a reply that carries a result map, even an empty one, does not
// pass.
bool succeededEmpty(const ChannelReply &reply)
{
    const auto *success = std::get_if<ChannelSuccess>(&reply);
    return success && !success->result;
}

// A pixel of the screen as the X server shows it, whatever window it belongs to.
QColor screenPixel(QPoint at)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixelColor(0, 0);
}

} // namespace

// Lets QTest keep these types in data columns and QFETCH them. The macro specialises a Qt
// template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(ChannelArgument)
Q_DECLARE_METATYPE(WindowShape)

class TestWindowShapeChannel final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A refused argument leaves mode, frame and cut alone: the panel still returns
    // to the first frame afterwards.
    void refusedShapes_data()
    {
        QTest::addColumn<ChannelArgument>("argument");
        QTest::newRow("3") << ChannelArgument(3);
        QTest::newRow("-1") << ChannelArgument(-1);
        QTest::newRow("1.5") << ChannelArgument(1.5);
        // Equal in value to the ball's 1, yet refused: the type of the argument counts, not just
        // its number.
        QTest::newRow("whole double 1.0") << ChannelArgument(1.0);
        QTest::newRow("text") << ChannelArgument(QStringLiteral("1"));
        QTest::newRow("none") << ChannelArgument();
    }
    void refusedShapes()
    {
        QFETCH(ChannelArgument, argument);
        ChannelOnFake fixture;
        // Starts from the panel, not the normal window, so that a refused call has a dropped
        // frame, a cut and a saved style it could spoil.
        QVERIFY(succeededEmpty(fixture.channel.call(u"shape", 2)));
        const std::intptr_t panelStyle = fixture.window->style;
        const int refreshes = fixture.window->frameRefreshes;

        const ChannelError error = errorOf(fixture.channel.call(u"shape", argument));
        QCOMPARE(error.code, QStringLiteral("arguments"));
        QCOMPARE(error.message, QStringLiteral("Invalid window shape"));
        QCOMPARE(fixture.window->style, panelStyle);
        QCOMPARE(fixture.window->frameRefreshes, refreshes);
        QCOMPARE(fixture.window->cut, WindowShape::panel);

        // Works only if the channel still counts itself as shaped and the saved style is
        // untouched; had the refused call reset the mode, the frame would not come back.
        QVERIFY(succeededEmpty(fixture.channel.call(u"shape", 0)));
        QCOMPARE(fixture.window->style, framedStyle);
    }

    // Every call refreshes the frame and cuts for the new shape; the frame is
    // dropped only when leaving the normal window and comes back only on return.
    void shapeSequences_data()
    {
        QTest::addColumn<QList<int>>("shapes");
        QTest::addColumn<qint64>("style");
        QTest::addColumn<WindowShape>("cut");
        const auto shaped = qint64(shapedStyle(framedStyle));
        QTest::newRow("0 while 0") << QList<int> { 0 } << qint64(framedStyle) << WindowShape::normal;
        // The 1 saves 0x12CF0000 and sets 0x92080000. The 2 must not drop the frame again, or
        // 0x92080000 would be saved and the 0 would restore that.
        QTest::newRow("1, 2, 0") << QList<int> { 1, 2, 0 } << qint64(framedStyle) << WindowShape::normal;
        QTest::newRow("1, 2") << QList<int> { 1, 2 } << shaped << WindowShape::panel;
        QTest::newRow("2, 1, 1") << QList<int> { 2, 1, 1 } << shaped << WindowShape::ball;
        QTest::newRow("1, 0, 0, 2") << QList<int> { 1, 0, 0, 2 } << shaped << WindowShape::panel;
    }
    void shapeSequences()
    {
        QFETCH(QList<int>, shapes);
        QFETCH(qint64, style);
        QFETCH(WindowShape, cut);
        ChannelOnFake fixture;
        for (const int shape : shapes)
            QVERIFY(succeededEmpty(fixture.channel.call(u"shape", shape)));
        QCOMPARE(qint64(fixture.window->style), style);
        QCOMPARE(fixture.window->cut, cut);
        // One refresh for each call, repeats included: 2, 1, 1 gives three.
        QCOMPARE(fixture.window->frameRefreshes, shapes.size());
    }

    void readings()
    {
        ChannelOnFake fixture;
        const ChannelError cursorError = errorOf(fixture.channel.call(u"cursor", {}));
        QCOMPARE(cursorError.code, QStringLiteral("cursor"));
        QCOMPARE(cursorError.message, QStringLiteral("Cannot read cursor"));
        const ChannelError areaError = errorOf(fixture.channel.call(u"workArea", {}));
        QCOMPARE(areaError.code, QStringLiteral("monitor"));
        QCOMPARE(areaError.message, QStringLiteral("Cannot read monitor work area"));

        // Fractions and negative coordinates, as on a monitor left of the main one, would expose
        // rounding or clamping on the way into the reply.
        fixture.window->cursorAt = LogicalPoint { 200.5, -10 };
        fixture.window->area = LogicalRect { -1280, 0, 1280, 693.5 };
        const QMap<QString, double> cursor { { QStringLiteral("x"), 200.5 }, { QStringLiteral("y"), -10 } };
        QCOMPARE(successResult(fixture.channel.call(u"cursor", {})), cursor);
        const QMap<QString, double> area { { QStringLiteral("x"), -1280 }, { QStringLiteral("y"), 0 },
            { QStringLiteral("width"), 1280 }, { QStringLiteral("height"), 693.5 } };
        QCOMPARE(successResult(fixture.channel.call(u"workArea", {})), area);
    }

    void otherMethods_data()
    {
        QTest::addColumn<QString>("method");
        QTest::newRow("move") << QStringLiteral("move");
        QTest::newRow("letter case") << QStringLiteral("Shape");
        QTest::newRow("empty") << QString();
    }
    void otherMethods()
    {
        QFETCH(QString, method);
        ChannelOnFake fixture;
        // The argument 1 is valid for "shape", so the name alone decides the reply. Names match by
        // exact case, and an unknown one leaves the window alone.
        QVERIFY(std::holds_alternative<ChannelNotImplemented>(fixture.channel.call(method, 1)));
        QCOMPARE(fixture.window->frameRefreshes, 0);
    }

    void physicalToLogical_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<QRect>("physical"); // left, top, right − left, bottom − top
        QTest::addColumn<QRectF>("logical");
        // Logical pixels are physical ones divided by dpi / 96: here by 1.25, so 960 becomes 768
        // and 600 becomes 480. At 144 dpi the divisor is 1.5, and a top of 40 keeps its fraction,
        // about 26.67.
        QTest::newRow("120 dpi") << 120 << QRect(0, 0, 960, 600) << QRectF(0, 0, 768, 480);
        QTest::newRow("144 dpi, left of the main monitor")
            << 144 << QRect(-1920, 40, 1920, 1000) << QRectF(-1280, 40 / 1.5, 1280, 1000 / 1.5);
        QTest::newRow("96 dpi") << 96 << QRect(7, 5, 33, 11) << QRectF(7, 5, 33, 11);
    }
    void physicalToLogical()
    {
        QFETCH(int, dpi);
        QFETCH(QRect, physical);
        QFETCH(QRectF, logical);
        // The edges are left + width and top + height because QRect::right() and bottom() lie one
        // pixel short: a rectangle 960 wide from 0 has right() 959.
        const LogicalRect rect = logicalRect(physical.left(), physical.top(),
            physical.left() + physical.width(), physical.top() + physical.height(), dpi);
        QCOMPARE(QRectF(rect.x, rect.y, rect.width, rect.height), logical);
        const LogicalPoint point = logicalPoint(physical.left(), physical.top(), dpi);
        QCOMPARE(QPointF(point.x, point.y), logical.topLeft());
    }

    void cursorAt144Dpi()
    {
        const LogicalPoint point = logicalPoint(300, 150, 144);
        QCOMPARE(point.x, 200.0);
        QCOMPARE(point.y, 100.0);
    }

    void outlines_data()
    {
        QTest::addColumn<WindowShape>("shape");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("dpi");
        QTest::addColumn<bool>("ellipse");
        QTest::addColumn<QSize>("bounds");
        QTest::addColumn<int>("corner");
        // The ball's ellipse takes the window size as it is, with no scaling by dpi and no corner.
        QTest::newRow("ball") << WindowShape::ball << QSize(44, 44) << 144 << true << QSize(44, 44) << 0;
        // A panel's right and bottom are one more than its size, and its corner is 24 × dpi / 96:
        // 24 here, 36 at 144 dpi. The size plays no part in the corner, so the 10 × 10 panel below
        // still gets 27.
        QTest::newRow("panel 96 dpi")
            << WindowShape::panel << QSize(320, 480) << 96 << false << QSize(321, 481) << 24;
        QTest::newRow("panel 144 dpi")
            << WindowShape::panel << QSize(480, 720) << 144 << false << QSize(481, 721) << 36;
        QTest::newRow("panel 110 dpi truncates 27.5")
            << WindowShape::panel << QSize(10, 10) << 110 << false << QSize(11, 11) << 27;
    }
    void outlines()
    {
        QFETCH(WindowShape, shape);
        QFETCH(QSize, size);
        QFETCH(int, dpi);
        QFETCH(bool, ellipse);
        QFETCH(QSize, bounds);
        QFETCH(int, corner);
        const auto outline = shapeOutline(shape, size.width(), size.height(), dpi);
        // Stops the test before the optional is dereferenced.
        QVERIFY(outline);
        QCOMPARE(outline->form == ShapeOutline::Form::ellipse, ellipse);
        QCOMPARE(QSize(outline->right, outline->bottom), bounds);
        QCOMPARE(outline->corner, corner);
        // The normal shape has no outline at any of these sizes, which means there is nothing to
        // cut.
        QVERIFY(!shapeOutline(WindowShape::normal, size.width(), size.height(), dpi));
    }

    void styles_data()
    {
        QTest::addColumn<qint64>("normal");
        QTest::addColumn<qint64>("shaped");
        // Caption, sizing frame and both boxes go; the system menu, visible and clip bits stay.
        QTest::newRow("overlapped window") << qint64(0x12CF0000) << qint64(0x92080000);
        // The two caption bits go and the pop-up bit 0x80000000 is added, so the result is not
        // zero. A style that already is a bare pop-up comes through unchanged.
        QTest::newRow("no system menu") << qint64(0x00C00000) << qint64(0x80000000);
        QTest::newRow("already a pop-up") << qint64(0x80000000) << qint64(0x80000000);
    }
    void styles()
    {
        QFETCH(qint64, normal);
        QFETCH(qint64, shaped);
        QCOMPARE(qint64(shapedStyle(std::intptr_t(normal))), shaped);
    }

    // A real window on an X server: the corners of ball and panel show what lies
    // behind them, the normal shape gives back the frame and the whole rectangle, and the
    // readings come in logical pixels.
    void realWindowIsCut()
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            QSKIP("needs an X server: CTest runs this program through xvfb-run (package xvfb)");
        const QColor green(0, 170, 0);
        QWidget window;
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, green);
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        // Larger than the ball on purpose: QWidget::resize respects the minimum, so reaching 44 ×
        // 44 below proves that the shaped window has lifted it, and the check after shape 0 proves
        // that it returns.
        window.setMinimumSize(100, 80);
        window.setGeometry(100, 100, 200, 120);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const auto channel = std::make_unique<WindowShapeChannel>(shapeableWindow(window));

        QVERIFY(succeededEmpty(channel->call(u"shape", 1)));
        QVERIFY(window.windowFlags().testFlag(Qt::FramelessWindowHint));
        // Changing the flags of a shown QWidget hides it, so the channel has to show it again.
        QVERIFY(window.isVisible());
        window.resize(44, 44);
        QTRY_COMPARE(window.size(), QSize(44, 44));
        const QPoint origin = window.geometry().topLeft();
        // Losing the frame must not shift the contents; the later pixel checks all count from this
        // origin.
        QCOMPARE(origin, QPoint(100, 100));
        // The circle has its centre at (22, 22) and a radius of 22. Pixel (1, 1) is about 29.7
        // away and (42, 42) about 28.3, so both fall outside. Waiting for the green centre first
        // makes sure the window is painted before the corners are judged.
        QTRY_COMPARE(screenPixel(origin + QPoint(22, 22)), green);
        QTRY_VERIFY(screenPixel(origin + QPoint(1, 1)) != green);
        QVERIFY(screenPixel(origin + QPoint(42, 42)) != green);

        // The panel keeps its straight edges and rounds its corners.
        QVERIFY(succeededEmpty(channel->call(u"shape", 2)));
        window.resize(120, 80);
        // Column 60 lies beyond the 44-pixel ball, so green here means that the larger size has
        // arrived and the checks below need no waiting.
        QTRY_COMPARE(screenPixel(origin + QPoint(60, 0)), green);
        QVERIFY(screenPixel(origin + QPoint(0, 40)) == green);
        QVERIFY(screenPixel(origin + QPoint(119, 79)) != green);
        QVERIFY(screenPixel(origin + QPoint(1, 1)) != green);
        // The 24 is the full width of the corner's ellipse, a radius of 12: the pixel is about 8.5
        // from the centre (12, 12), hence inside. An ellipse over the whole 120 × 80 would leave
        // it out.
        QVERIFY(
            screenPixel(origin + QPoint(6, 6)) == green); // inside the 24-pixel corner, outside an ellipse

        QVERIFY(succeededEmpty(channel->call(u"shape", 0)));
        QVERIFY(!window.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(window.mask().isEmpty());
        QCOMPARE(window.minimumSize(), QSize(100, 80));
        // Reads the geometry afresh on each try, since the returning frame may move the contents.
        // This corner pixel was cut away in both shapes.
        QTRY_COMPARE(screenPixel(window.geometry().topLeft() + QPoint(1, 1)), green);

        // The private X server has one screen at scale 1 and no panels.
        QCursor::setPos(150, 160);
        const QMap<QString, double> cursor { { QStringLiteral("x"), 150 }, { QStringLiteral("y"), 160 } };
        QTRY_COMPARE(successResult(channel->call(u"cursor", {})), cursor);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const QMap<QString, double> area { { QStringLiteral("x"), screen.x() },
            { QStringLiteral("y"), screen.y() }, { QStringLiteral("width"), screen.width() },
            { QStringLiteral("height"), screen.height() } };
        QCOMPARE(successResult(channel->call(u"workArea", {})), area);
    }
};

// Creates the QApplication that the widget test needs. The moc output is included below because
// the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TestWindowShapeChannel)
#include "test_window_shape_channel.moc"
