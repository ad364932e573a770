/*
 * Simulates a window by keeping its state in public fields that a test reads or sets. Each
 * override first passes through call, so a planned failure throws before any state or record
 * changes.
 */
#include "tests/support/fake_window_manager.h"

#include "app/core/failures.h"

void FakeWindowManager::call(const char *name)
{
    // remove is true only when the name was in the set, and it takes the name out, so the next
    // call of that name succeeds.
    if (failing.remove(QLatin1String(name)))
        throw StateFailure(QStringLiteral("窗口操作失败：%1").arg(QLatin1String(name)));
}

QCoro::Task<QRectF> FakeWindowManager::bounds()
{
    call("bounds");
    co_return geometry;
}

QCoro::Task<> FakeWindowManager::setBounds(QRectF bounds)
{
    call("setBounds");
    boundsSet.append(bounds);
    geometry = bounds;
    co_return;
}

QCoro::Task<> FakeWindowManager::setPosition(QPointF topLeft)
{
    call("setPosition");
    positions.append(topLeft);
    geometry.moveTopLeft(topLeft);
    co_return;
}

QCoro::Task<bool> FakeWindowManager::isMaximized()
{
    call("isMaximized");
    co_return maximized;
}

QCoro::Task<> FakeWindowManager::maximize()
{
    call("maximize");
    // Maximizing twice must not save the screen bounds as the normal ones. With the defaults, 1280
    // by 850 is saved, the window becomes 1920 by 1040, and unmaximize restores 1280 by 850.
    if (!maximized)
        m_normalGeometry = geometry;
    maximized = true;
    geometry = screen;
    co_return;
}

QCoro::Task<> FakeWindowManager::unmaximize()
{
    call("unmaximize");
    if (maximized)
        geometry = m_normalGeometry;
    maximized = false;
    co_return;
}

QCoro::Task<> FakeWindowManager::setMinimumSize(QSizeF size)
{
    call("setMinimumSize");
    minimum = size;
    co_return;
}

QCoro::Task<> FakeWindowManager::makeFrameless()
{
    call("makeFrameless");
    frameless = true;
    co_return;
}

QCoro::Task<> FakeWindowManager::restoreTitleBar()
{
    call("restoreTitleBar");
    frameless = false;
    co_return;
}

QCoro::Task<> FakeWindowManager::setResizable(bool value)
{
    call("setResizable");
    resizable = value;
    co_return;
}

QCoro::Task<> FakeWindowManager::setAlwaysOnTop(bool value)
{
    call("setAlwaysOnTop");
    onTop = value;
    co_return;
}

QCoro::Task<> FakeWindowManager::close()
{
    call("close");
    closed = true;
    co_return;
}

void FakeWindowManager::moveByOthers(QPointF topLeft)
{
    // Unlike setPosition, this leaves positions alone and emits moved, so a test can tell the
    // app's own moves from outside ones.
    geometry.moveTopLeft(topLeft);
    Q_EMIT moved();
}
