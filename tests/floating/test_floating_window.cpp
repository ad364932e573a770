/*
 * Checks how the app's window turns into a 44 by 44 ball or a 380 by 560 panel and back, without a
 * real window or screen. Each test builds its own fakes and a store in a new folder, then runs the
 * tasks of the window under test. The fakes decide what the cursor, the monitors and failing calls
 * give, and record what was asked of them. Results are read from those records, from the app state
 * and from the JSON file on disk. Drags have no effect before floating mode is entered, so the
 * tests enter it before they drop a ball.
 */
#include "app/core/app_state.h"
#include "app/core/failures.h"
#include "app/data/storage.h"
#include "app/floating/floating_position_file.h"
#include "app/floating/floating_window.h"
#include "tests/support/fake_floating_host.h"
#include "tests/support/fake_window_manager.h"
#include "tests/support/private_modes.h"
#include "tests/support/task_failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

// These texts are compared word for word with the window's notice, so a change of wording in the
// app has to be made here too.
const QString readFailed = QStringLiteral("悬浮位置读取失败，已使用默认位置。");
const QString saveFailed = QStringLiteral("悬浮位置保存失败，下次可能恢复默认位置。");
const QString settleFailed = QStringLiteral("无法保存窗口位置，请重试拖动。");
const QString followFailed = QStringLiteral("窗口移动失败，请重试拖动。");

// A floating window on a fake window and host, its store in `folder`.
struct Floating {
    explicit Floating(const QString &folder)
        : store(folder)
        , host(windows)
        , window(store, windows, host, state)
    {
    }
    QString positionFile() const { return store.path(QStringLiteral("floating-window.json")); }

    // The order of these members matters, because C++ builds them in the order of declaration: the
    // host takes the window manager, and the floating window takes the four others. It is declared
    // last and so is also destroyed first, while what it was built on still exists.
    LocalStore store;
    FakeWindowManager windows;
    FakeFloatingHost host;
    AppState state;
    FloatingWindow window;
};

// Takes the task over, hence the move at the call for tasks kept in a variable. The tests read an
// empty string as success and other text as the message of the failure.
QString failureOf(QCoro::Task<> task)
{
    return taskFailure::messageOf(std::move(task));
}

// Presses at `grip` inside the window, moves the pointer so that the grip lies at `to`, lets go.
QString dropAt(Floating &floating, QPointF to, QPointF grip = QPointF(20, 20))
{
    floating.window.setDragOffset(grip);
    // The window's corner is the pointer minus the grip, so the pointer goes to the wanted corner
    // plus the grip: for a corner at (400, 300) and the grip (20, 20) it stands at (420, 320).
    floating.host.cursorAt = to + grip;
    const QString dragged = failureOf(floating.window.drag());
    // The drag is finished only if the move gave no failure; otherwise the caller gets the message
    // of the move and the drag is left open.
    return dragged.isEmpty() ? failureOf(floating.window.finishDrag()) : dragged;
}

// A missing file and one that does not parse both give no value instead of a failure, so a test
// can poll this until the position has been written.
std::optional<QPointF> savedPosition(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    try {
        return parseFloatingPosition(file.readAll());
    } catch (const Failure &) {
        return std::nullopt;
    }
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Outside a test function QVERIFY marks the test as failed but returns only from this helper,
    // so the caller still runs on. The file is closed, and its bytes flushed, when the local
    // object goes out of scope.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads as empty bytes, so a missing file and an empty one look the
// same to the caller.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The expected bounds of a ball with its top-left corner at (x, y). On the 960 by 600 work area
// the furthest corner is (916, 556), which is 960 - 44 and 600 - 44.
QRectF ballAt(double x, double y)
{
    return { x, y, 44, 44 };
}

} // namespace

Q_DECLARE_METATYPE(std::optional<QPointF>)

class TestFloatingWindow final : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_folders = 0;
    // Gives a path and creates nothing there, so a test that plants a file first has to make the
    // directory itself. The counter gives each call another name, so a position saved by one data
    // row is not found by the next.
    QString newFolder() { return m_dir.filePath(QString::number(++m_folders)); }

private Q_SLOTS:
    // The ball starts at the normal window's top-left corner, snapped; restore
    // brings back frame, bounds and maximize state as they were.
    void enterAndRestore_data()
    {
        QTest::addColumn<bool>("maximized");
        QTest::addColumn<QRectF>("normal");
        QTest::addColumn<QRectF>("ball");
        // The side is chosen by the ball's centre: 10 + 22 = 32 lies left of the middle at 960, so
        // x becomes 0. In the last row 1000 + 22 = 1022 lies right of it, so x becomes 1920 - 44 =
        // 1876. The height is kept in both.
        QTest::newRow("normal window") << false << QRectF(10, 10, 1280, 850) << ballAt(0, 10);
        QTest::newRow("maximized window") << true << QRectF(0, 0, 1920, 1040) << ballAt(0, 0);
        QTest::newRow("normal window right of centre")
            << false << QRectF(1000, 300, 800, 600) << ballAt(1876, 300);
    }
    void enterAndRestore()
    {
        QFETCH(bool, maximized);
        QFETCH(QRectF, normal);
        QFETCH(QRectF, ball);
        Floating floating(newFolder());
        floating.host.areas = { QRectF(0, 0, 1920, 1040) };
        floating.windows.geometry = normal;
        if (maximized)
            QCOMPARE(failureOf(floating.windows.maximize()), QString());

        QCOMPARE(failureOf(floating.window.enter()), QString());
        // The bounds to return to have to be taken before the window shrinks; afterwards the
        // window manager only knows those of the ball.
        QCOMPARE(floating.window.normalBounds(), std::optional(normal));
        QCOMPARE(floating.window.wasMaximized(), maximized);
        QVERIFY(!floating.windows.maximized);
        QCOMPARE(floating.windows.geometry, ball);
        QVERIFY(floating.windows.frameless);
        QVERIFY(!floating.windows.resizable);
        QVERIFY(floating.windows.onTop);
        // The minimum has to be lowered below the ball's 44 pixels, or the window could not become
        // that small; restoring sets it back to zero.
        QCOMPARE(floating.windows.minimum, QSizeF(40, 40));
        // The host records each shape it is given: 1 goes with the ball, 2 with the panel and 0
        // with the normal window. Entering gives the ball's shape twice.
        QCOMPARE(floating.host.shapes, QList<int>({ 1, 1 }));
        QVERIFY(floating.window.active());
        QVERIFY(!floating.window.expanded());
        QVERIFY(floating.state.floatingVisible());
        // Entering already saves the snapped corner, without waiting for a first drag.
        QCOMPARE(savedPosition(floating.positionFile()), std::optional(ball.topLeft()));
        QVERIFY(!floating.window.notice());

        QCOMPARE(failureOf(floating.window.restore()), QString());
        QCOMPARE(floating.host.shapes, QList<int>({ 1, 1, 0 }));
        QCOMPARE(floating.windows.geometry, normal);
        QCOMPARE(floating.windows.maximized, maximized);
        QVERIFY(!floating.windows.frameless);
        QVERIFY(floating.windows.resizable);
        QVERIFY(!floating.windows.onTop);
        QCOMPARE(floating.windows.minimum, QSizeF(0, 0));
        QVERIFY(!floating.window.active());
        QVERIFY(!floating.state.floatingVisible());
    }

    // Work area (0, 0)–(960, 600): a dropped ball goes to the nearer side edge
    // and back inside from above or below, and its place is saved.
    void droppedBall_data()
    {
        QTest::addColumn<QPointF>("drop");
        QTest::addColumn<QRectF>("ball");
        QTest::newRow("left of centre") << QPointF(400, 300) << ballAt(0, 300);
        QTest::newRow("right of centre") << QPointF(460, 300) << ballAt(916, 300);
        // The tie goes to the right: 458 + 22 = 480 is exactly the middle of the 960 wide area.
        // One row further left, 400 + 22 = 422 goes to the left edge.
        QTest::newRow("centred exactly") << QPointF(458, 100) << ballAt(916, 100);
        QTest::newRow("above the top") << QPointF(300, -60) << ballAt(0, 0);
        // Here y is limited to 600 - 44 = 556, while x snaps on its own: 700 + 22 = 722 is right
        // of the middle, which gives 916.
        QTest::newRow("below the bottom") << QPointF(700, 590) << ballAt(916, 556);
    }
    void droppedBall()
    {
        QFETCH(QPointF, drop);
        QFETCH(QRectF, ball);
        Floating floating(newFolder());
        QCOMPARE(failureOf(floating.window.enter()), QString());

        QCOMPARE(dropAt(floating, drop), QString());
        // The last plain move goes to the raw drop point, even outside the work area. Snapping and
        // fitting come afterwards as a change of bounds, which the next check sees.
        QCOMPARE(floating.windows.positions.last(), drop);
        QCOMPARE(floating.windows.geometry, ball);
        QCOMPARE(floating.window.ballPosition(), std::optional(ball.topLeft()));
        QVERIFY(!floating.window.dragging());
        QVERIFY(!floating.window.dragOffset());
        // The file is polled, so this check allows the write to land a little after the drag's own
        // task has ended.
        QTRY_COMPARE(savedPosition(floating.positionFile()), std::optional(ball.topLeft()));
        QVERIFY(!floating.window.notice());
    }

    // The panel opens where the ball is and is pushed inside, never snapped.
    void panelPlacement_data()
    {
        QTest::addColumn<QRectF>("area");
        QTest::addColumn<QPointF>("drop");
        QTest::addColumn<QRectF>("opened");
        QTest::addColumn<QRectF>("panel");
        const QRectF area(0, 0, 960, 600);
        // The panel first opens with the ball's corner as its own, then is pushed in by as much as
        // it sticks out: x is 960 - 380 = 580 and y is 600 - 560 = 40.
        QTest::newRow("ball at the right edge")
            << area << QPointF(916, 300) << QRectF(916, 300, 380, 560) << QRectF(580, 40, 380, 560);
        QTest::newRow("ball at the left edge")
            << area << QPointF(0, 20) << QRectF(0, 20, 380, 560) << QRectF(0, 20, 380, 560);
        // No position makes 380 pixels fit into 300, so the width is cut to that of the area. The
        // height stays, since 10 + 560 = 570 is still within 600.
        QTest::newRow("area narrower than the panel")
            << QRectF(0, 0, 300, 600) << QPointF(0, 10) << QRectF(0, 10, 380, 560) << QRectF(0, 10, 300, 560);
    }
    void panelPlacement()
    {
        QFETCH(QRectF, area);
        QFETCH(QPointF, drop);
        QFETCH(QRectF, opened);
        QFETCH(QRectF, panel);
        Floating floating(newFolder());
        floating.host.areas = { area };
        QCOMPARE(failureOf(floating.window.enter()), QString());
        QCOMPARE(dropAt(floating, drop), QString());
        // Entering and dropping have set bounds too; they are cleared so that the list below holds
        // only the two steps of opening the panel.
        floating.windows.boundsSet.clear();

        QCOMPARE(failureOf(floating.window.resize(true)), QString());
        QCOMPARE(floating.windows.boundsSet, QList<QRectF>({ opened, panel }));
        QVERIFY(floating.window.expanded());
        QVERIFY(!floating.window.resizing());
        // The first two shapes come from entering, and the drop has added none, so the panel's
        // shapes start at index 2 and those of the collapse at index 4.
        QCOMPARE(floating.host.shapes.mid(2), QList<int>({ 2, 2 }));

        // Collapsing puts the ball back where it was.
        QCOMPARE(failureOf(floating.window.resize(false)), QString());
        // The drops in the data rows are already at an edge and within the area, so settling
        // leaves them unchanged and the ball can be expected exactly there.
        QCOMPARE(floating.windows.geometry, QRectF(drop, QSizeF(44, 44)));
        QCOMPARE(floating.host.shapes.mid(4), QList<int>({ 1, 1 }));
    }

    // A dragged panel leaves its settled corner for the ball, which then snaps.
    void collapseAfterDraggingPanel()
    {
        Floating floating(newFolder());
        QCOMPARE(failureOf(floating.window.enter()), QString());
        QCOMPARE(failureOf(floating.window.resize(true)), QString());

        QCOMPARE(dropAt(floating, QPointF(700, -30)), QString());
        // Only fitted, not snapped: 700 + 380 is beyond 960, so x becomes 960 - 380 = 580, and y
        // rises from -30 to 0.
        QCOMPARE(floating.windows.geometry, QRectF(580, 0, 380, 560));
        QCOMPARE(floating.window.ballPosition(), std::optional(QPointF(580, 0)));
        QTRY_COMPARE(savedPosition(floating.positionFile()), std::optional(QPointF(580, 0)));

        QCOMPARE(failureOf(floating.window.resize(false)), QString());
        // The ball first takes the panel's corner at (580, 0). Its centre at 602 is right of 480,
        // so it then moves on to 916.
        QCOMPARE(floating.windows.boundsSet.mid(floating.windows.boundsSet.size() - 2),
            QList<QRectF>({ ballAt(580, 0), ballAt(916, 0) }));
        QTRY_COMPARE(savedPosition(floating.positionFile()), std::optional(QPointF(916, 0)));
    }

    // Updates while a step waits for the cursor are absorbed by it; the step then
    // goes to the pointer as it is by then, and the end of the drag reaches the last place.
    void dragAbsorbsUpdates()
    {
        Floating floating(newFolder());
        QCOMPARE(failureOf(floating.window.enter()), QString());
        floating.window.setDragOffset(QPointF(10, 10));
        floating.host.holdCursor();
        floating.host.cursorAt = QPointF(100, 100);
        auto first = floating.window.drag();
        auto second = floating.window.drag();
        auto third = floating.window.drag();
        // Three updates cause one cursor read, because the first is still waiting for its answer
        // when the other two arrive.
        QCOMPARE(floating.host.cursorReads, 1);
        QVERIFY(floating.window.dragging());

        floating.host.cursorAt = QPointF(300, 150);
        floating.host.releaseCursor();
        QCOMPARE(failureOf(std::move(third)), QString());
        // One move for three updates, to the pointer as it stood at release: (300, 150) minus the
        // grip (10, 10). The earlier pointer place (100, 100) appears nowhere.
        QCOMPARE(floating.windows.positions, QList<QPointF>({ QPointF(290, 140) }));

        floating.host.cursorAt = QPointF(320, 160);
        QCOMPARE(failureOf(floating.window.drag()), QString());
        // The absorbed updates are not made up for later: the second read belongs to the new
        // update alone.
        QCOMPARE(floating.host.cursorReads, 2);
        // The pointer moves once more without an update, so only a read made by the end of the
        // drag can bring the window to (320, 160). From there 320 + 22 = 342 is left of 480, so
        // the ball settles at x = 0.
        floating.host.cursorAt = QPointF(330, 170);
        QCOMPARE(failureOf(floating.window.finishDrag()), QString());
        QCOMPARE(floating.windows.positions,
            QList<QPointF>({ QPointF(290, 140), QPointF(310, 150), QPointF(320, 160) }));
        QCOMPARE(floating.windows.geometry, ballAt(0, 160));
    }

    // A resize first ends the drag and its settle; updates while the geometry
    // changes are ignored.
    void resizeEndsTheDrag()
    {
        Floating floating(newFolder());
        QCOMPARE(failureOf(floating.window.enter()), QString());
        floating.window.setDragOffset(QPointF(10, 10));
        floating.host.holdCursor();
        floating.host.cursorAt = QPointF(300, 200);
        auto inFlight = floating.window.drag();
        floating.windows.boundsSet.clear();
        auto expanding = floating.window.resize(true);
        // The resize is waiting for the held drag step, so the change of geometry has not begun
        // and the flag is still off.
        QVERIFY(!floating.window.resizing());

        // A press and an update while the panel takes shape.
        int readsWhileResizing = -1;
        connect(&floating.window, &FloatingWindow::changed, this, [&floating, &readsWhileResizing] {
            // The signal can come more than once, so the probe runs only on the first one sent
            // while the resize is under way.
            if (!floating.window.resizing() || readsWhileResizing >= 0)
                return;
            const int before = floating.host.cursorReads;
            floating.window.setDragOffset(QPointF(5, 5));
            auto ignored = floating.window.drag();
            readsWhileResizing = floating.host.cursorReads - before;
        });
        floating.host.releaseCursor();
        QCOMPARE(failureOf(std::move(expanding)), QString());
        // The same place twice: the step that was in flight, then the last step made by the end of
        // the drag, with the pointer unmoved at (300, 200).
        QCOMPARE(floating.windows.positions, QList<QPointF>({ QPointF(290, 190), QPointF(290, 190) }));
        // The drag settles before the panel opens: 290 + 22 = 312 is left of 480, so the ball goes
        // to x = 0. The panel then opens at y = 190 and, as 190 + 560 = 750 exceeds 600, is pushed
        // up to 40.
        QCOMPARE(floating.windows.boundsSet,
            QList<QRectF>({ ballAt(0, 190), QRectF(0, 190, 380, 560), QRectF(0, 40, 380, 560) }));
        QCOMPARE(readsWhileResizing, 0);
        QVERIFY(!floating.window.dragging());
        QVERIFY(floating.window.expanded());
    }

    // No drag moves the window before floating mode, without a press in a drag
    // area, or after the window went back to normal.
    void dragIgnored()
    {
        Floating floating(newFolder());
        floating.window.setDragOffset(QPointF(10, 10));
        QCOMPARE(failureOf(floating.window.drag()), QString());
        QCOMPARE(failureOf(floating.window.enter()), QString());
        floating.window.setDragOffset(std::nullopt);
        QCOMPARE(failureOf(floating.window.drag()), QString());
        QCOMPARE(failureOf(floating.window.restore()), QString());
        floating.window.setDragOffset(QPointF(10, 10));
        QCOMPARE(failureOf(floating.window.drag()), QString());
        // Counting reads as well as moves shows that an ignored drag stops before it even asks for
        // the cursor.
        QCOMPARE(floating.host.cursorReads, 0);
        QVERIFY(floating.windows.positions.isEmpty());
    }

    // Failed steps of a drag leave a notice, and the next drag works.
    void dragFailures_data()
    {
        QTest::addColumn<QString>("failingCall");
        QTest::addColumn<QString>("notice");
        // A failing cursor hits the move itself, a failing work area only the settling after it,
        // so the two lead to different notices.
        QTest::newRow("cursor") << QStringLiteral("cursor") << followFailed;
        QTest::newRow("work area") << QStringLiteral("workArea") << settleFailed;
    }
    void dragFailures()
    {
        QFETCH(QString, failingCall);
        QFETCH(QString, notice);
        Floating floating(newFolder());
        QCOMPARE(failureOf(floating.window.enter()), QString());
        floating.host.failing = { failingCall };
        // The task ends without a failure: a drag reports its trouble through the notice and does
        // not throw to the caller.
        QCOMPARE(dropAt(floating, QPointF(460, 300)), QString());
        QCOMPARE(floating.window.notice(), std::optional(notice));
        QVERIFY(!floating.window.resizing());
        QVERIFY(!floating.window.dragging());

        floating.host.failing.clear();
        QCOMPARE(dropAt(floating, QPointF(460, 300)), QString());
        QCOMPARE(floating.windows.geometry, ballAt(916, 300));
    }

    // A failure while setting up floating mode gives back the normal window and
    // reaches the caller; the old position file stays as it was.
    void enterFailure_data()
    {
        QTest::addColumn<QString>("windowCall");
        QTest::addColumn<QString>("hostCall");
        QTest::newRow("minimum size") << QStringLiteral("setMinimumSize") << QString();
        QTest::newRow("frameless") << QStringLiteral("makeFrameless") << QString();
        QTest::newRow("resizable") << QStringLiteral("setResizable") << QString();
        QTest::newRow("always on top") << QStringLiteral("setAlwaysOnTop") << QString();
        QTest::newRow("work area") << QString() << QStringLiteral("workArea");
    }
    void enterFailure()
    {
        QFETCH(QString, windowCall);
        QFETCH(QString, hostCall);
        Floating floating(newFolder());
        QVERIFY(QDir().mkpath(floating.store.directory()));
        // The saved bytes are unlike what the app writes, which would be 460.0 and 300.0, so even
        // saving the same place again would show in the comparison at the end.
        writeFile(floating.positionFile(), R"({"x":460,"y":300})");
        const QRectF normal = floating.windows.geometry;
        floating.windows.failing = { windowCall };
        floating.host.failing = { hostCall };

        const QString failure = failureOf(floating.window.enter());
        // A row names a failing call on one side only, so the joined text is that call's name, and
        // the message has to carry it.
        QVERIFY(failure.contains(windowCall + hostCall));
        QVERIFY(!floating.window.active());
        QVERIFY(!floating.window.resizing());
        QVERIFY(!floating.state.floatingVisible());
        QCOMPARE(floating.windows.geometry, normal);
        QVERIFY(!floating.windows.frameless);
        QVERIFY(!floating.windows.onTop);
        QVERIFY(floating.windows.resizable);
        QCOMPARE(floating.windows.minimum, QSizeF(0, 0));
        // Some steps can fail before a shape was set, and then nothing needs undoing. If one was
        // set, the last has to be 0, or the normal window would stay cut.
        QVERIFY(floating.host.shapes.isEmpty() || floating.host.shapes.last() == 0);
        QCOMPARE(fileBytes(floating.positionFile()), QByteArray(R"({"x":460,"y":300})"));
    }

    // The ball's place survives the run: a new floating window in the same
    // folder starts where the last one was dropped.
    void savedPlaceComesBack()
    {
        const QString folder = newFolder();
        {
            Floating floating(folder);
            QCOMPARE(failureOf(floating.window.enter()), QString());
            QCOMPARE(dropAt(floating, QPointF(700, 420)), QString());
            // Waits until the place is on disk before the first window goes away, as the second
            // one knows it only from the file.
            QTRY_COMPARE(savedPosition(floating.positionFile()), std::optional(QPointF(916, 420)));
            QCOMPARE(failureOf(floating.window.restore()), QString());
        }
        Floating next(folder);
        QCOMPARE(failureOf(next.window.enter()), QString());
        QCOMPARE(next.windows.geometry, ballAt(916, 420));
        QVERIFY(!next.window.notice());
    }

    // A file that cannot be read shows the notice and is kept as it is, however the
    // ball moves; a number beyond a double is ignored without one, and the next
    // place replaces it. Either way the ball starts at the normal window's corner.
    void unusablePositionFile_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<std::optional<QString>>("notice");
        QTest::newRow("x is text") << QByteArray(R"({"x":"460","y":300})") << std::optional(readFailed);
        QTest::newRow("not JSON") << QByteArray("x=460") << std::optional(readFailed);
        QTest::newRow("array") << QByteArray("[460,300]") << std::optional(readFailed);
        // A number too large for a double is excused only if the rest of the file is sound. Here y
        // is text, and in the next two rows the shape is wrong or the closing brace is absent, so
        // the notice appears.
        QTest::newRow("beyond a double, y is text")
            << QByteArray(R"({"x":1e400,"y":"300"})") << std::optional(readFailed);
        QTest::newRow("beyond a double in an array") << QByteArray("[1e400]") << std::optional(readFailed);
        QTest::newRow("cut after a number beyond a double")
            << QByteArray(R"({"x":1e400,"y":30)") << std::optional(readFailed);
        QTest::newRow("x beyond a double")
            << QByteArray(R"({"x":1e999,"y":300})") << std::optional<QString>();
        QTest::newRow("both beyond a double")
            << QByteArray(R"({"x":-1e400,"y":2e400})") << std::optional<QString>();
    }
    void unusablePositionFile()
    {
        QFETCH(QByteArray, text);
        QFETCH(std::optional<QString>, notice);
        Floating floating(newFolder());
        QVERIFY(QDir().mkpath(floating.store.directory()));
        writeFile(floating.positionFile(), text);
        QCOMPARE(failureOf(floating.window.enter()), QString());
        QCOMPARE(floating.window.notice(), notice);
        QCOMPARE(floating.windows.geometry, ballAt(0, 10));

        QCOMPARE(dropAt(floating, QPointF(700, 300)), QString());
        QCOMPARE(floating.windows.geometry, ballAt(916, 300));
        // Opening and closing the panel gives two more occasions to save, and an unreadable file
        // has to survive these too.
        QCOMPARE(failureOf(floating.window.resize(true)), QString());
        QCOMPARE(failureOf(floating.window.resize(false)), QString());
        if (notice)
            QCOMPARE(fileBytes(floating.positionFile()), text);
        else
            QCOMPARE(savedPosition(floating.positionFile()), std::optional(QPointF(916, 300)));
        QCOMPARE(floating.window.notice(), notice);
    }

    // The place is written to a new file, private to the learner, that replaces the
    // old one whole: a reader of the old file never sees it cut or empty, and the new
    // place is kept. Linux replaces the file under the reader; Windows waits for it to close.
    void savedWhole()
    {
        // The store's folder lies below one that does not exist yet, so both levels have to be
        // created for the save.
        Floating floating(newFolder() + QStringLiteral("/account"));
        QCOMPARE(failureOf(floating.window.enter()), QString());
        QCOMPARE(fileBytes(floating.positionFile()), QByteArray(R"({"x":0.0,"y":10.0})"));
        QCOMPARE(privateModes::differences(floating.positionFile(), floating.store.directory()), QString());

        QFile old(floating.positionFile());
        QVERIFY(old.open(QIODevice::ReadOnly));
        floating.window.setDragOffset(QPointF(20, 20));
        floating.host.cursorAt = QPointF(720, 320);
        QCOMPARE(failureOf(floating.window.drag()), QString());
        // The task is kept and not waited for here, because where the replacement waits for the
        // reader it could not end before the old file is closed.
        QCoro::Task<> finishing = floating.window.finishDrag();
        // The new place is written out in full before it takes the old one's name.
        const QByteArray placed = R"({"x":916.0,"y":300.0})";
        // Either name may hold the new place at this moment: the final one if the file has already
        // been replaced, the temporary one if the replacement is still waiting.
        QTRY_VERIFY(fileBytes(floating.positionFile()) == placed
            || fileBytes(floating.positionFile() + QStringLiteral(".tmp")) == placed);
        QCOMPARE(old.readAll(), QByteArray(R"({"x":0.0,"y":10.0})"));
        old.close();
        QCOMPARE(failureOf(std::move(finishing)), QString());
        QCOMPARE(savedPosition(floating.positionFile()), std::optional(QPointF(916, 300)));
        // The temporary file must be gone once the save has ended.
        QCOMPARE(
            QDir(floating.store.directory()).entryList(QDir::Files), QStringList { "floating-window.json" });
    }

    // A folder that cannot be made leaves the ball in place and says its place is lost.
    void saveFailure()
    {
        const QString blocker = newFolder();
        // A plain file at this path makes it impossible to create a directory below it, without
        // relying on permissions.
        writeFile(blocker, "a file where the folder's parent should be");
        Floating floating(blocker + QStringLiteral("/account"));
        // Entering succeeds all the same: a place that cannot be saved costs only the notice, not
        // floating mode.
        QCOMPARE(failureOf(floating.window.enter()), QString());
        QCOMPARE(floating.windows.geometry, ballAt(0, 10));
        QCOMPARE(floating.window.notice(), std::optional(saveFailed));
    }

    // The saved place is fitted into the work area of the monitor nearest to it.
    void monitors_data()
    {
        QTest::addColumn<QList<QRectF>>("areas");
        QTest::addColumn<QByteArray>("saved");
        QTest::addColumn<QRectF>("ball");
        const QList<QRectF> leftAndMain { QRectF(-1280, 0, 1280, 984), QRectF(0, 0, 1920, 1040) };
        // The side is chosen within the ball's own monitor, whose middle is at -640. The centre
        // -700 + 22 = -678 is left of it and gives -1280; in the next row -478.5 is right of it
        // and gives 0 - 44 = -44, with y cut to 984 - 44 = 940.
        QTest::newRow("monitor to the left, its left half")
            << leftAndMain << QByteArray(R"({"x":-700,"y":500})") << ballAt(-1280, 500);
        QTest::newRow("monitor to the left, its right half")
            << leftAndMain << QByteArray(R"({"x":-500.5,"y":960})") << ballAt(-44, 940);
        QTest::newRow("work area not at the origin") << QList<QRectF> { QRectF(100, 50, 800, 500) }
                                                     << QByteArray(R"({"x":120,"y":20})") << ballAt(100, 50);
        // No area contains this place, so the nearest one is used: the main monitor, with the ball
        // in its lower right corner at 1920 - 44 and 1040 - 44.
        QTest::newRow("no longer on any screen")
            << leftAndMain << QByteArray(R"({"x":5000,"y":3000})") << ballAt(1876, 996);
        QTest::newRow("beyond the left monitor")
            << leftAndMain << QByteArray(R"({"x":-4000,"y":-50})") << ballAt(-1280, 0);
    }
    void monitors()
    {
        QFETCH(QList<QRectF>, areas);
        QFETCH(QByteArray, saved);
        QFETCH(QRectF, ball);
        Floating floating(newFolder());
        QVERIFY(QDir().mkpath(floating.store.directory()));
        writeFile(floating.positionFile(), saved);
        floating.host.areas = areas;
        QCOMPARE(failureOf(floating.window.enter()), QString());
        QCOMPARE(floating.windows.geometry, ball);
        // The fitted place is saved over the one that was read, so the file no longer points off
        // the screen.
        QTRY_COMPARE(savedPosition(floating.positionFile()), std::optional(ball.topLeft()));
    }

    // A move by someone else settles the window while floating mode is on; after
    // dispose the window is left where it is put.
    void movedByOthers()
    {
        Floating floating(newFolder());
        QCOMPARE(failureOf(floating.window.enter()), QString());
        floating.windows.moveByOthers(QPointF(460, 620));
        // An outside move is settled like a drop: 460 + 22 = 482 is right of 480 and gives x =
        // 916, and y is cut from 620 to 556.
        QCOMPARE(floating.windows.geometry, ballAt(916, 556));
        QTRY_COMPARE(savedPosition(floating.positionFile()), std::optional(QPointF(916, 556)));

        QCOMPARE(failureOf(floating.window.resize(true)), QString());
        floating.windows.moveByOthers(QPointF(-100, 10));
        QCOMPARE(floating.windows.geometry, QRectF(0, 10, 380, 560));
        // The settled panel's corner also becomes the ball's place, so a later collapse would
        // start from there.
        QCOMPARE(floating.window.ballPosition(), std::optional(QPointF(0, 10)));

        floating.window.dispose();
        QVERIFY(!floating.window.active());
        floating.windows.moveByOthers(QPointF(-100, 10));
        QCOMPARE(floating.windows.geometry, QRectF(-100, 10, 380, 560));
        // Disposing only stops the window from reacting; it does not restore the normal frame, as
        // restoring would.
        QVERIFY(floating.windows.frameless);
    }

    // Closing needs no floating mode: it is passed on to the window manager even if the mode was
    // never entered.
    void closeAsksTheWindowManager()
    {
        Floating floating(newFolder());
        QCOMPARE(failureOf(floating.window.close()), QString());
        QVERIFY(floating.windows.closed);
    }
};

// The guiless main creates no GUI application, so these tests run without a display; the fakes
// stand in for window, cursor and monitors.
QTEST_GUILESS_MAIN(TestFloatingWindow)
#include "test_floating_window.moc"
