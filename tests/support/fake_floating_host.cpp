/*
 * Answers the floating window's questions from values the test sets, using the fake window's
 * geometry to pick a monitor. Each operation passes through call, which throws when its name is in
 * failing, and cursor also waits on a gate that starts open.
 */
#include "tests/support/fake_floating_host.h"

#include "app/core/failures.h"
#include "tests/support/fake_window_manager.h"

#include <QLineF>

#include <algorithm>

namespace {

// How far a point lies outside a rectangle; 0 inside it.
double distanceOutside(QPointF point, const QRectF &area)
{
    // At most one side gives a positive distance. For x = 970 and an area from 0 to 960, dx is 10.
    const double dx = std::max({ area.left() - point.x(), 0.0, point.x() - area.right() });
    const double dy = std::max({ area.top() - point.y(), 0.0, point.y() - area.bottom() });
    return QLineF(0, 0, dx, dy).length();
}

QRectF nearestArea(const QList<QRectF> &areas, QPointF point)
{
    // On a tie the first area in the list wins. The list must not be empty.
    return *std::min_element(areas.cbegin(), areas.cend(), [point](const QRectF &a, const QRectF &b) {
        return distanceOutside(point, a) < distanceOutside(point, b);
    });
}

} // namespace

FakeFloatingHost::FakeFloatingHost(const FakeWindowManager &window)
    : m_window(window)
{
    m_cursorGate.give();
}

void FakeFloatingHost::call(const char *name) const
{
    if (failing.contains(QLatin1String(name)))
        throw StateFailure(QStringLiteral("宿主调用失败：%1").arg(QLatin1String(name)));
}

QCoro::Task<> FakeFloatingHost::shape(int mode)
{
    call("shape");
    shapes.append(mode);
    co_return;
}

QCoro::Task<QPointF> FakeFloatingHost::cursor()
{
    ++cursorReads;
    // The reading keeps the gate it started with, so a later holdCursor, which puts in a new gate,
    // does not change what it waits for.
    const OneShot<> gate = m_cursorGate;
    co_await gate;
    call("cursor");
    co_return cursorAt;
}

QCoro::Task<QRectF> FakeFloatingHost::workArea()
{
    call("workArea");
    co_return nearestArea(areas, m_window.geometry.center());
}

void FakeFloatingHost::holdCursor()
{
    m_cursorGate = OneShot<>();
}

void FakeFloatingHost::releaseCursor()
{
    m_cursorGate.give();
}
