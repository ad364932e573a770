// How often the floating ball follows the pointer during a drag on a real
// window: follow steps per second over 5 s of pointer movement, the p99 and
// longest gap between steps, and how many moves reached the X server.
// Run under an X server: xvfb-run -a -s "-screen 0 1280x800x24" bench_floating_drag
#include "app/core/app_state.h"
#include "app/data/storage.h"
#include "app/floating/floating_host.h"
#include "app/floating/floating_window.h"
#include "app/floating/qt_window_manager.h"
#include "app/floating/window_shape_channel.h"
#include "app/platform/window_shape.h"
#include "tests/support/task_failure.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// In nanoseconds, to compare directly with QElapsedTimer::nsecsElapsed.
constexpr qint64 dragNanoseconds = 5'000'000'000;

// The host as the window sees it, noting when each follow step reads the cursor.
class TimedHost final : public FloatingHost {
public:
    // Keeps references only, so the wrapped host and the clock must outlive this object; the clock
    // must be running before the first cursor read.
    TimedHost(FloatingHost &host, const QElapsedTimer &clock)
        : m_host(host)
        , m_clock(clock)
    {
    }
    QCoro::Task<> shape(int mode) override { return m_host.shape(mode); }
    QCoro::Task<QPointF> cursor() override
    {
        // Noted before the call is passed on, so the time is that of the request and does not
        // include the wrapped host's work.
        cursorReads.push_back(m_clock.nsecsElapsed());
        return m_host.cursor();
    }
    QCoro::Task<QRectF> workArea() override { return m_host.workArea(); }

    std::vector<qint64> cursorReads;

private:
    FloatingHost &m_host;
    const QElapsedTimer &m_clock;
};

// Counts the Move events delivered to the widget it is installed on.
class MoveCounter final : public QObject {
public:
    int moves = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Move)
            ++moves;
        // False lets the event go on to the widget, so counting does not change how it handles its
        // moves.
        return false;
    }
};

// Takes its own copy, as sorting would otherwise reorder the caller's values. The index is rounded
// down: of five values, a share of 0.5 picks index 2, 0.99 picks index 3 (from 3.96), and 1.0 the
// largest.
double percentile(std::vector<qint64> values, double share)
{
    // With no values, size() - 1 would wrap round to a huge index.
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return double(values[std::size_t(share * double(values.size() - 1))]);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        std::printf("floating drag: needs an X server (run under xvfb-run)\n");
        return 0;
    }
    QTemporaryDir folder;
    QWidget widget;
    widget.setGeometry(100, 100, 800, 600);
    widget.show();
    QElapsedTimer clock;
    clock.start();
    LocalStore store(folder.path());
    AppState state;
    QtWindowManager windows(widget);
    WindowShapeChannel channel(shapeableWindow(widget));
    ChannelFloatingHost channelHost(channel);
    // The floating window gets the timing wrapper in place of the channel host, so its cursor
    // reads pass through the wrapper and are recorded.
    TimedHost host(channelHost, clock);
    FloatingWindow window(store, windows, host, state);
    if (!taskFailure::messageOf(window.enter()).isEmpty()) {
        std::printf("floating drag: floating mode did not start\n");
        return 1;
    }

    MoveCounter counter;
    // Installed after floating mode is entered, so moves delivered during that step are not
    // counted.
    widget.installEventFilter(&counter);
    window.setDragOffset(QPointF(22, 22));
    int updates = 0;
    const qint64 start = clock.nsecsElapsed();
    // Pointer updates as fast as the event loop takes them, round a circle.
    QTimer pointer;
    // An interval of zero fires whenever the event loop has no other events waiting.
    pointer.setInterval(0);
    QObject::connect(&pointer, &QTimer::timeout, [&] {
        // The time is checked only when the timer fires, so a run lasts slightly over the limit;
        // the rates below divide by the measured time.
        if (clock.nsecsElapsed() - start >= dragNanoseconds) {
            pointer.stop();
            app.quit();
            return;
        }
        // Each update advances the angle by 1/50 radian, so a full circle takes about 314 updates.
        // The pointer stays between 200 and 600 across and 100 and 500 down.
        const double angle = double(updates++) / 50;
        QCursor::setPos(QPoint(400 + int(200 * std::cos(angle)), 300 + int(200 * std::sin(angle))));
        // The step is started but not awaited, so the pointer updates do not wait for its
        // completion.
        auto step = window.drag();
    });
    pointer.start();
    app.exec();
    // Taken before the drag is finished, to keep the cost of ending it out of the rates.
    const double seconds = double(clock.nsecsElapsed() - start) / 1e9;
    const QString finished = taskFailure::messageOf(window.finishDrag());

    std::vector<qint64> gaps;
    // Starts at the second read, so n reads give n - 1 gaps, and none or one read gives an empty
    // list, which percentile reports as 0.
    for (std::size_t i = 1; i < host.cursorReads.size(); ++i)
        gaps.push_back(host.cursorReads[i] - host.cursorReads[i - 1]);
    std::printf("floating drag, %.1f s on %s: %d pointer updates, %.0f follow steps/s, gap between steps "
                "p50 %.3f ms, p99 %.3f ms, max %.3f ms; %.0f window moves/s reported by the X server%s\n",
        seconds, qPrintable(QGuiApplication::platformName()), updates,
        double(host.cursorReads.size()) / seconds, percentile(gaps, 0.5) / 1e6, percentile(gaps, 0.99) / 1e6,
        percentile(gaps, 1.0) / 1e6, counter.moves / seconds,
        finished.isEmpty() ? "" : qPrintable(QStringLiteral("; drag end failed: ") + finished));
    return 0;
}
