#pragma once

#include "app/core/one_shot.h"
#include "app/floating/floating_host.h"

#include <QList>
#include <QSet>
#include <QString>

class FakeWindowManager;

// The host of a fake window: records the shapes asked for, reads a cursor the
// test places, and answers the work area of the monitor nearest to the window.
class FakeFloatingHost final : public FloatingHost {
public:
    explicit FakeFloatingHost(const FakeWindowManager &window);

    QCoro::Task<> shape(int mode) override;
    QCoro::Task<QPointF> cursor() override;
    QCoro::Task<QRectF> workArea() override;

    // Cursor readings wait until release, and then read the cursor as it is by then.
    void holdCursor();
    void releaseCursor();

    QList<int> shapes;
    QPointF cursorAt;
    int cursorReads = 0;
    // The work areas of the monitors.
    QList<QRectF> areas { QRectF(0, 0, 960, 600) };
    // Calls named here ("shape", "cursor", "workArea") fail.
    QSet<QString> failing;

private:
    void call(const char *name) const;
    const FakeWindowManager &m_window;
    OneShot<> m_cursorGate;
};
