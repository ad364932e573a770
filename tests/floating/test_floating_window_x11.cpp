#include "app/core/app_state.h"
#include "app/data/storage.h"
#include "app/floating/floating_host.h"
#include "app/floating/floating_window.h"
#include "app/floating/qt_window_manager.h"
#include "app/floating/window_shape_channel.h"
#include "app/platform/window_shape.h"
#include "tests/support/task_failure.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>

namespace {

const QColor green(0, 170, 0);

// A pixel of the screen as the X server shows it, whatever window it belongs to.
QColor screenPixel(QPoint at)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixelColor(0, 0);
}

QString failureOf(QCoro::Task<> task)
{
    return taskFailure::messageOf(std::move(task));
}

// The app's top-level window, filled green, with the real window manager and
// host channel over it.
struct RealFloating {
    explicit RealFloating(const QString &folder)
        : store(folder)
    {
        QPalette palette = widget.palette();
        palette.setColor(QPalette::Window, green);
        widget.setPalette(palette);
        widget.setAutoFillBackground(true);
        widget.setMinimumSize(300, 200);
        windows = std::make_unique<QtWindowManager>(widget);
        channel = std::make_unique<WindowShapeChannel>(shapeableWindow(widget));
        host = std::make_unique<ChannelFloatingHost>(*channel);
        window = std::make_unique<FloatingWindow>(store, *windows, *host, state);
    }

    QWidget widget;
    LocalStore store;
    AppState state;
    std::unique_ptr<QtWindowManager> windows;
    std::unique_ptr<WindowShapeChannel> channel;
    std::unique_ptr<ChannelFloatingHost> host;
    std::unique_ptr<FloatingWindow> window;
};

// Presses at `grip` inside the window and moves the real pointer through `path`
// to `to`, a drag update at each point, then lets go.
QString dragThrough(FloatingWindow &window, QPoint grip, const QList<QPoint> &path)
{
    window.setDragOffset(QPointF(grip));
    for (const QPoint &point : path) {
        QCursor::setPos(point + grip);
        if (QCursor::pos() != point + grip)
            return QStringLiteral("the pointer did not move");
        const QString failure = failureOf(window.drag());
        if (!failure.isEmpty())
            return failure;
    }
    return failureOf(window.finishDrag());
}

bool cutRound(QPoint topLeft)
{
    return screenPixel(topLeft + QPoint(22, 22)) == green && screenPixel(topLeft + QPoint(1, 1)) != green
        && screenPixel(topLeft + QPoint(42, 42)) != green;
}

} // namespace

class TestFloatingWindowX11 final : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void init()
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            QSKIP("needs an X server: CTest runs this program through xvfb-run (package xvfb)");
    }

    // The whole road on a real window of an 800 × 600 screen: ball, panel, drags,
    // ball again, and the normal window back as it was.
    void floatingRoad_data()
    {
        QTest::addColumn<bool>("maximized");
        QTest::newRow("normal window") << false;
        QTest::newRow("maximized window") << true;
    }
    void floatingRoad()
    {
        QFETCH(bool, maximized);
        RealFloating floating(m_dir.filePath(QString::number(maximized)));
        QWidget &widget = floating.widget;
        widget.setGeometry(100, 80, 500, 400);
        if (maximized)
            widget.showMaximized();
        else
            widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        const QRect normal = widget.geometry();

        QCOMPARE(failureOf(floating.window->enter()), QString());
        QVERIFY(widget.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(widget.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(widget.testAttribute(Qt::WA_AlwaysShowToolTips));
        QVERIFY(!widget.isMaximized());
        QVERIFY(floating.state.floatingVisible());
        const QRect ball(normal.left() + 44 / 2 < 400 ? 0 : 756, normal.top(), 44, 44);
        QTRY_COMPARE(widget.geometry(), ball);
        QTRY_VERIFY(cutRound(ball.topLeft()));

        // The panel opens at the ball and is pushed up to fit its 560 pixels.
        QCOMPARE(failureOf(floating.window->resize(true)), QString());
        const QRect panel(ball.left() == 0 ? 0 : 420, qMin(ball.top(), 40), 380, 560);
        QTRY_COMPARE(widget.geometry(), panel);
        QTRY_COMPARE(screenPixel(panel.topLeft() + QPoint(190, 0)), green);
        QVERIFY(screenPixel(panel.topLeft() + QPoint(1, 1)) != green);
        QVERIFY(screenPixel(panel.topLeft() + QPoint(6, 6)) == green);

        // Dragged partly off the screen, the panel is kept inside, not snapped.
        QCOMPARE(dragThrough(*floating.window, QPoint(100, 30), { { 150, 30 }, { 250, 20 }, { 300, -20 } }),
            QString());
        QTRY_COMPARE(widget.geometry(), QRect(300, 0, 380, 560));

        // The ball comes back at the panel's corner and snaps to the nearer edge.
        QCOMPARE(failureOf(floating.window->resize(false)), QString());
        QTRY_COMPARE(widget.geometry(), QRect(0, 0, 44, 44));
        QCOMPARE(dragThrough(*floating.window, QPoint(22, 22), { { 100, 200 }, { 300, 300 }, { 500, 310 } }),
            QString());
        QTRY_COMPARE(widget.geometry(), QRect(756, 310, 44, 44));
        QTRY_VERIFY(cutRound(QPoint(756, 310)));
        QVERIFY(!floating.window->notice());

        QCOMPARE(failureOf(floating.window->restore()), QString());
        QVERIFY(!widget.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(!widget.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(!widget.testAttribute(Qt::WA_AlwaysShowToolTips));
        QVERIFY(widget.mask().isEmpty());
        QCOMPARE(widget.isMaximized(), maximized);
        QTRY_COMPARE(widget.geometry(), normal);
        QVERIFY(!floating.state.floatingVisible());
        QTRY_COMPARE(screenPixel(normal.topLeft() + QPoint(1, 1)), green);
    }

    // Moves the service makes are its own; a move by anyone else is "moved".
    void movedByOthersOnly()
    {
        QWidget widget;
        widget.setGeometry(100, 80, 300, 200);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QtWindowManager windows(widget);
        QSignalSpy moved(&windows, &WindowManager::moved);
        for (const QPoint &point : { QPoint(120, 90), QPoint(140, 100), QPoint(160, 110) })
            QCOMPARE(failureOf(windows.setPosition(point)), QString());
        QCOMPARE(failureOf(windows.setBounds(QRectF(170, 120, 320, 210))), QString());
        QTRY_COMPARE(widget.geometry(), QRect(170, 120, 320, 210));
        // The system reports moves in order: the other one comes after all of ours.
        widget.move(400, 300);
        QTRY_COMPARE(moved.count(), 1);
    }
};

QTEST_MAIN(TestFloatingWindowX11)
#include "test_floating_window_x11.moc"
