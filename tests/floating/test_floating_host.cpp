/*
 * Puts a ChannelFloatingHost on a real WindowShapeChannel whose window is a settable fake, and
 * checks what passes through in both directions. Cursor and work area readings travel from the
 * window up to the host, shapes travel down, and errors must come out in the host's own wording.
 */
#include "app/floating/floating_host.h"
#include "app/floating/window_shape_channel.h"
#include "tests/support/task_failure.h"

#include <QTest>

#include <optional>

namespace {

// A window whose readings the test sets; none means the system cannot tell.
class ReadableWindow final : public ShapeableWindow {
public:
    void dropFrame() override { }
    void restoreFrame() override { }
    void refreshFrame() override { }
    // Keeps the last shape that got through, so a refused one can be recognised by the value not
    // having changed.
    void applyShape(WindowShape shape) override { applied = shape; }
    std::optional<LogicalPoint> cursor() const override { return cursorAt; }
    std::optional<LogicalRect> workArea() const override { return area; }

    WindowShape applied = WindowShape::normal;
    std::optional<LogicalPoint> cursorAt;
    std::optional<LogicalRect> area;
};

struct HostOnChannel {
    HostOnChannel()
        : window(new ReadableWindow)
        , channel(std::unique_ptr<ShapeableWindow>(window))
        , host(channel)
    {
    }
    // Owned by the channel; this pointer just lets a test set readings. It is declared first
    // because the channel's initialiser takes it over.
    ReadableWindow *window;
    WindowShapeChannel channel;
    ChannelFloatingHost host;
};

// Runs the task to its end and gives its failure message, or an empty string when it succeeded.
template<typename T> QString failureOf(QCoro::Task<T> task)
{
    return taskFailure::messageOf(std::move(task));
}

} // namespace

class TestFloatingHost final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Readings arrive unrounded; a reading the host cannot make is a failure in
    // the learner's words, not the channel's.
    void readings()
    {
        // A new window has neither reading set, so both calls must fail before any value is given.
        HostOnChannel fixture;
        QCOMPARE(failureOf(fixture.host.cursor()), QStringLiteral("无法读取鼠标位置。"));
        QCOMPARE(failureOf(fixture.host.workArea()), QStringLiteral("无法读取屏幕工作区。"));

        fixture.window->cursorAt = LogicalPoint { -200.5, 100.25 };
        fixture.window->area = LogicalRect { -1280, 0, 1280, 666.5 };
        QCOMPARE(QCoro::waitFor(fixture.host.cursor()), QPointF(-200.5, 100.25));
        QCOMPARE(QCoro::waitFor(fixture.host.workArea()), QRectF(-1280, 0, 1280, 666.5));
    }

    void shapes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("failure");
        QTest::newRow("ball") << 1 << QString();
        QTest::newRow("panel") << 2 << QString();
        QTest::newRow("normal") << 0 << QString();
        // Mode 3 is no known shape. The host must refuse it, and the window has to keep the normal
        // shape it started with.
        QTest::newRow("refused") << 3 << QStringLiteral("无法改变悬浮窗口的形状。");
    }
    void shapes()
    {
        QFETCH(int, mode);
        QFETCH(QString, failure);
        HostOnChannel fixture;
        QCOMPARE(failureOf(fixture.host.shape(mode)), failure);
        QCOMPARE(fixture.window->applied, failure.isEmpty() ? WindowShape(mode) : WindowShape::normal);
    }
};

QTEST_GUILESS_MAIN(TestFloatingHost)
#include "test_floating_host.moc"
