#pragma once

#include "app/floating/window_manager.h"

#include <QSet>
#include <QStringList>

// A window that keeps what it is told: bounds, frame, size limits, on-top and
// maximize state. A maximized window takes `screen` as its bounds and gets its
// normal bounds back on unmaximize, as a real one does.
class FakeWindowManager final : public WindowManager {
    Q_OBJECT
public:
    using WindowManager::WindowManager;

    QCoro::Task<QRectF> bounds() override;
    QCoro::Task<> setBounds(QRectF bounds) override;
    QCoro::Task<> setPosition(QPointF topLeft) override;
    QCoro::Task<bool> isMaximized() override;
    QCoro::Task<> maximize() override;
    QCoro::Task<> unmaximize() override;
    QCoro::Task<> setMinimumSize(QSizeF size) override;
    QCoro::Task<> makeFrameless() override;
    QCoro::Task<> restoreTitleBar() override;
    QCoro::Task<> setResizable(bool resizable) override;
    QCoro::Task<> setAlwaysOnTop(bool onTop) override;
    QCoro::Task<> close() override;

    // The user or the system puts the window somewhere.
    void moveByOthers(QPointF topLeft);

    QRectF geometry { 10, 10, 1280, 850 };
    QRectF screen { 0, 0, 1920, 1040 };
    bool maximized = false;
    QSizeF minimum;
    bool frameless = false;
    bool resizable = true;
    bool onTop = false;
    bool closed = false;
    // Every position asked for by setPosition and every bounds by setBounds, in order.
    QList<QPointF> positions;
    QList<QRectF> boundsSet;
    // Calls named here ("setBounds", "makeFrameless", …) fail, each once.
    QSet<QString> failing;

private:
    void call(const char *name);
    QRectF m_normalGeometry;
};
