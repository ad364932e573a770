#include "app/floating/floating_window.h"

#include "app/core/app_state.h"
#include "app/data/storage.h"
#include "app/floating/floating_geometry.h"
#include "app/floating/floating_host.h"
#include "app/floating/floating_position_file.h"
#include "app/floating/window_manager.h"

#include <QPointer>

#include <exception>
#include <utility>

namespace {

QString readFailedNotice()
{
    return QStringLiteral("悬浮位置读取失败，已使用默认位置。");
}
QString saveFailedNotice()
{
    return QStringLiteral("悬浮位置保存失败，下次可能恢复默认位置。");
}
QString settleFailedNotice()
{
    return QStringLiteral("无法保存窗口位置，请重试拖动。");
}
QString followFailedNotice()
{
    return QStringLiteral("窗口移动失败，请重试拖动。");
}

// Runs an operation that handles its own failures and gives `done` at its end.
QCoro::Task<> giveAfter(QCoro::Task<> operation, OneShot<> done)
{
    co_await std::move(operation);
    done.give();
}

} // namespace

FloatingWindow::FloatingWindow(
    const LocalStore &store, WindowManager &windows, FloatingHost &host, AppState &appState, QObject *parent)
    : QObject(parent)
    , m_positionPath(store.path(QString::fromUtf16(floatingPositionFileName)))
    , m_windows(windows)
    , m_host(host)
    , m_appState(appState)
{
    m_pendingSettle.give();
}

QCoro::Task<> FloatingWindow::enter()
{
    const QPointer<FloatingWindow> guard(this);
    // The normal window as it is, to come back to.
    const QRectF bounds = co_await m_windows.bounds();
    if (!guard)
        co_return;
    m_normalBounds = bounds;
    const bool maximized = co_await m_windows.isMaximized();
    if (!guard)
        co_return;
    m_wasMaximized = maximized;
    if (maximized) {
        co_await m_windows.unmaximize();
        if (!guard)
            co_return;
    }
    // The ball's place from the last run.
    co_await _readPosition();
    if (!guard)
        co_return;
    // From here on a move by someone else settles the window.
    _setActive(true);
    connect(&m_windows, &WindowManager::moved, this, &FloatingWindow::onWindowMoved, Qt::UniqueConnection);
    // The frame of floating mode, then the ball.
    std::exception_ptr failure;
    try {
        co_await m_windows.setMinimumSize(floatingMinimumSize);
        if (!guard)
            co_return;
        co_await m_windows.makeFrameless();
        if (!guard)
            co_return;
        co_await m_windows.setResizable(false);
        if (!guard)
            co_return;
        co_await m_windows.setAlwaysOnTop(true);
        if (!guard)
            co_return;
        co_await resize(false);
        if (!guard)
            co_return;
        m_appState.setFloatingVisible(true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !guard)
        co_return;
    // Half a floating window helps no one: back to normal, and the caller hears
    // why it failed, not whether the way back did too.
    try {
        co_await restore();
    } catch (...) {
    }
    std::rethrow_exception(failure);
}

QCoro::Task<> FloatingWindow::_readPosition()
{
    const QPointer<FloatingWindow> guard(this);
    std::optional<QPointF> saved;
    bool failed = false;
    try {
        QCoro::Task<std::optional<QPointF>> loading = loadFloatingPosition(m_positionPath);
        saved = co_await std::move(loading);
    } catch (...) {
        failed = true;
    }
    if (!guard)
        co_return;
    // A file that did not load may still hold a place worth mending: it is kept, not overwritten.
    m_positionKept = failed;
    if (failed)
        _setNotice(readFailedNotice());
    else if (saved)
        m_ballPosition = saved;
}

QCoro::Task<> FloatingWindow::resize(bool expanded)
{
    const QPointer<FloatingWindow> guard(this);
    // No drag or settle moves the window while its size changes.
    co_await finishDrag();
    if (!guard)
        co_return;
    const OneShot<> settled = m_pendingSettle;
    co_await settled;
    if (!guard)
        co_return;
    m_resizing = true;
    std::exception_ptr failure;
    try {
        // The ball's place as the user left it.
        const QRectF current = co_await m_windows.bounds();
        if (!guard)
            co_return;
        if (!m_expanded && m_active && m_appState.floatingVisible())
            m_ballPosition = current.topLeft();
        m_expanded = expanded;
        Q_EMIT changed();
        co_await m_host.shape(shapeFor(expanded));
        if (!guard)
            co_return;
        // The panel opens where the ball was, the ball returns where it was.
        const QPointF topLeft = m_ballPosition.value_or(current.topLeft());
        co_await m_windows.setBounds(QRectF(topLeft, sizeFor(expanded)));
        if (!guard)
            co_return;
        // The host may not give the size asked for: fit what it gave.
        auto fitting = _fitIntoWorkArea(!expanded);
        const std::optional<QRectF> fitted = co_await fitting;
        if (!guard || !fitted)
            co_return;
        // The region for the final size.
        co_await m_host.shape(shapeFor(expanded));
        if (!guard)
            co_return;
        if (!expanded) {
            m_ballPosition = fitted->topLeft();
            co_await _save();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (guard)
        m_resizing = false;
    if (failure)
        std::rethrow_exception(failure);
}

// The window's bounds fitted into the work area of its monitor and set; none when
// this object went away meanwhile.
QCoro::Task<std::optional<QRectF>> FloatingWindow::_fitIntoWorkArea(bool snap)
{
    const QPointer<FloatingWindow> guard(this);
    const QRectF bounds = co_await m_windows.bounds();
    if (!guard)
        co_return std::nullopt;
    const QRectF area = co_await m_host.workArea();
    if (!guard)
        co_return std::nullopt;
    const QRectF fitted = fit(bounds, area, snap);
    co_await m_windows.setBounds(fitted);
    if (!guard)
        co_return std::nullopt;
    co_return fitted;
}

QCoro::Task<> FloatingWindow::settle()
{
    if (!m_active || m_resizing)
        co_return;
    OneShot<> done;
    m_pendingSettle = done;
    auto running = giveAfter(_settle(), done);
    co_await done;
}

QCoro::Task<> FloatingWindow::_settle()
{
    if (!m_active || m_resizing)
        co_return;
    const QPointer<FloatingWindow> guard(this);
    m_resizing = true;
    bool failed = false;
    try {
        auto fitting = _fitIntoWorkArea(!m_expanded);
        const std::optional<QRectF> fitted = co_await fitting;
        if (!guard || !fitted)
            co_return;
        // The panel's place too: the ball comes back where the panel was left.
        m_ballPosition = fitted->topLeft();
        co_await _save();
    } catch (...) {
        failed = true;
    }
    if (!guard)
        co_return;
    if (failed)
        _setNotice(settleFailedNotice());
    m_resizing = false;
}

void FloatingWindow::onWindowMoved()
{
    auto settling = settle();
}

QCoro::Task<> FloatingWindow::drag()
{
    if (!m_active || m_resizing || !m_dragOffset)
        co_return;
    m_dragging = true;
    // No timer: the next step starts with the next update after this one ends,
    // so the window moves as often as the round trips allow.
    if (!m_pendingFollow) {
        OneShot<> done;
        m_pendingFollow = done;
        auto step = _follow(done);
    }
    // The step may have ended already within the call above.
    if (!m_pendingFollow)
        co_return;
    const OneShot<> inFlight = *m_pendingFollow;
    co_await inFlight;
}

QCoro::Task<> FloatingWindow::_follow(OneShot<> done)
{
    const QPointer<FloatingWindow> guard(this);
    co_await _followCursor();
    if (guard)
        m_pendingFollow.reset();
    done.give();
}

QCoro::Task<> FloatingWindow::_followCursor()
{
    if (!m_active || !m_dragOffset)
        co_return;
    const QPointer<FloatingWindow> guard(this);
    bool failed = false;
    try {
        const QPointF cursor = co_await m_host.cursor();
        if (!guard || !m_active || !m_dragOffset)
            co_return;
        co_await m_windows.setPosition(cursor - *m_dragOffset);
    } catch (...) {
        failed = true;
    }
    if (failed && guard)
        _setNotice(followFailedNotice());
}

QCoro::Task<> FloatingWindow::finishDrag()
{
    if (!m_dragging) {
        m_dragOffset.reset();
        co_return;
    }
    const QPointer<FloatingWindow> guard(this);
    if (m_pendingFollow) {
        const OneShot<> inFlight = *m_pendingFollow;
        co_await inFlight;
        if (!guard)
            co_return;
    }
    // The pointer may have moved since the last step began.
    co_await _followCursor();
    if (!guard)
        co_return;
    m_dragging = false;
    m_dragOffset.reset();
    co_await settle();
}

QCoro::Task<> FloatingWindow::_save()
{
    if (!m_ballPosition || m_positionKept)
        co_return;
    const QPointer<FloatingWindow> guard(this);
    // The place as it is now; later moves queue saves of their own.
    const QString path = m_positionPath;
    const QPointF position = *m_ballPosition;
    StepQueue::Step write = [path, position] { return saveFloatingPosition(path, position); };
    bool failed = false;
    try {
        QCoro::Task<> queued = m_saveQueue.run(std::move(write));
        co_await std::move(queued);
    } catch (...) {
        failed = true;
    }
    if (failed && guard)
        _setNotice(saveFailedNotice());
}

QCoro::Task<> FloatingWindow::restore()
{
    const QPointer<FloatingWindow> guard(this);
    co_await finishDrag();
    if (!guard)
        co_return;
    const OneShot<> settled = m_pendingSettle;
    co_await settled;
    if (!guard)
        co_return;
    _setActive(false);
    disconnect(&m_windows, &WindowManager::moved, this, &FloatingWindow::onWindowMoved);
    co_await m_host.shape(normalShape);
    if (!guard)
        co_return;
    co_await m_windows.setAlwaysOnTop(false);
    if (!guard)
        co_return;
    co_await m_windows.restoreTitleBar();
    if (!guard)
        co_return;
    co_await m_windows.setResizable(true);
    if (!guard)
        co_return;
    co_await m_windows.setMinimumSize(QSizeF(0, 0));
    if (!guard)
        co_return;
    if (m_normalBounds) {
        co_await m_windows.setBounds(*m_normalBounds);
        if (!guard)
            co_return;
    }
    if (m_wasMaximized) {
        co_await m_windows.maximize();
        if (!guard)
            co_return;
    }
    m_appState.setFloatingVisible(false);
}

QCoro::Task<> FloatingWindow::close()
{
    co_await m_windows.close();
}

void FloatingWindow::dispose()
{
    _setActive(false);
    disconnect(&m_windows, &WindowManager::moved, this, &FloatingWindow::onWindowMoved);
}

void FloatingWindow::_setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    Q_EMIT changed();
}

void FloatingWindow::_setNotice(const QString &text)
{
    m_notice = text;
    Q_EMIT changed();
    Q_EMIT noticed(text);
}
