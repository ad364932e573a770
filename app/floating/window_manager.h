#pragma once

#include "app/core/app_export.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <qcoro/qcorotask.h>

// The app's top-level window as floating mode changes it: bounds, position, frame,
// minimum size, always-on-top and maximize state, in logical pixels of the
// window's monitor. Asynchronous, because the window belongs to the host.
class APP_EXPORT WindowManager : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The bounds of the window, in the same terms for reading and setting.
    virtual QCoro::Task<QRectF> bounds() = 0;
    virtual QCoro::Task<> setBounds(QRectF bounds) = 0;
    virtual QCoro::Task<> setPosition(QPointF topLeft) = 0;
    virtual QCoro::Task<bool> isMaximized() = 0;
    virtual QCoro::Task<> maximize() = 0;
    virtual QCoro::Task<> unmaximize() = 0;
    virtual QCoro::Task<> setMinimumSize(QSizeF size) = 0;
    // No title bar and no frame.
    virtual QCoro::Task<> makeFrameless() = 0;
    // The normal title bar with its window buttons.
    virtual QCoro::Task<> restoreTitleBar() = 0;
    virtual QCoro::Task<> setResizable(bool resizable) = 0;
    virtual QCoro::Task<> setAlwaysOnTop(bool onTop) = 0;
    virtual QCoro::Task<> close() = 0;

Q_SIGNALS:
    // Someone other than this service moved the window: the user or the system.
    void moved();
};
