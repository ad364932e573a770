#pragma once

#include "app/core/app_export.h"
#include "app/core/one_shot.h"
#include "app/core/step_queue.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;
class FloatingHost;
class LocalStore;
class WindowManager;

// The window geometry of floating mode: the normal window becomes a 44 × 44 ball
// that stays on top and opens into a 380 × 560 panel, is dragged with the
// mouse, kept inside the monitor's work area (the ball snapped to a side edge)
// and found at the same place in the next run through "floating-window.json"
// in the store's folder. Knows no widgets: the window manager and the host do
// the window work.
class APP_EXPORT FloatingWindow final : public QObject {
    Q_OBJECT
public:
    // The window manager, the host and the app state must outlive this object;
    // only the store's folder is kept.
    FloatingWindow(const LocalStore &store, WindowManager &windows, FloatingHost &host, AppState &appState,
        QObject *parent = nullptr);

    // Normal window to ball. A failure while setting up returns to the normal
    // window and is passed on.
    QCoro::Task<> enter();
    // Back to the normal window with its bounds and maximize state from `enter`.
    QCoro::Task<> restore();
    // Panel (true) or ball (false).
    QCoro::Task<> resize(bool expanded);
    // On every drag start and update: moves the window toward the cursor.
    // Updates that arrive while a step is under way are absorbed by it.
    QCoro::Task<> drag();
    // On drag end and cancel: the last step to the pointer, then settle.
    QCoro::Task<> finishDrag();
    // Fits the window into the work area and saves its place.
    QCoro::Task<> settle();
    // Closes the window, which ends the app.
    QCoro::Task<> close();
    // Stops following the window; leaves it as it is.
    void dispose();

    // Set on pointer down in a drag area: the pointer relative to the window's top-left corner.
    void setDragOffset(std::optional<QPointF> offset) { m_dragOffset = offset; }

    [[nodiscard]] const std::optional<QRectF> &normalBounds() const { return m_normalBounds; }
    [[nodiscard]] bool wasMaximized() const { return m_wasMaximized; }
    [[nodiscard]] bool active() const { return m_active; }
    [[nodiscard]] bool expanded() const { return m_expanded; }
    [[nodiscard]] bool resizing() const { return m_resizing; }
    [[nodiscard]] const std::optional<QPointF> &ballPosition() const { return m_ballPosition; }
    [[nodiscard]] const std::optional<QPointF> &dragOffset() const { return m_dragOffset; }
    [[nodiscard]] bool dragging() const { return m_dragging; }
    // The text of the last failure.
    [[nodiscard]] const std::optional<QString> &notice() const { return m_notice; }

Q_SIGNALS:
    // `active`, `expanded` or `notice` changed.
    void changed();
    // A failure was noted, also one with the same text as the last.
    void noticed(const QString &text);

private:
    QCoro::Task<> _readPosition();
    QCoro::Task<> _settle();
    QCoro::Task<std::optional<QRectF>> _fitIntoWorkArea(bool snap);
    QCoro::Task<> _followCursor();
    QCoro::Task<> _follow(OneShot<> done);
    QCoro::Task<> _save();
    void onWindowMoved();
    void _setActive(bool active);
    void _setNotice(const QString &text);

    QString m_positionPath;
    WindowManager &m_windows;
    FloatingHost &m_host;
    AppState &m_appState;

    std::optional<QRectF> m_normalBounds;
    bool m_wasMaximized = false;
    bool m_active = false;
    bool m_expanded = false;
    bool m_resizing = false;
    std::optional<QPointF> m_ballPosition;
    bool m_positionKept = false; // the position file did not load and is not overwritten
    StepQueue m_saveQueue;
    // Given when the last settle started has ended.
    OneShot<> m_pendingSettle;
    // Given when the follow step in flight has ended; none between steps.
    std::optional<OneShot<>> m_pendingFollow;
    std::optional<QPointF> m_dragOffset;
    bool m_dragging = false;
    std::optional<QString> m_notice;
};
