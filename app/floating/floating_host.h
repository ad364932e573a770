#pragma once

#include <QPointF>
#include <QRectF>

#include <qcoro/qcorotask.h>

class WindowShapeChannel;

// What floating mode asks of the host beyond the window manager: the window's
// shape and two readings in the same logical pixels as the window manager's.
class FloatingHost {
public:
    virtual ~FloatingHost() = default;

    // 0 normal window, 1 ball, 2 panel.
    virtual QCoro::Task<> shape(int mode) = 0;
    virtual QCoro::Task<QPointF> cursor() = 0;
    // The work area of the monitor nearest to the window.
    virtual QCoro::Task<QRectF> workArea() = 0;
};

// The host's window-shape channel as a FloatingHost. A refused call, or a reply
// without the numbers it must carry, is a failure. The channel must outlive it.
class ChannelFloatingHost final : public FloatingHost {
public:
    explicit ChannelFloatingHost(WindowShapeChannel &channel);

    QCoro::Task<> shape(int mode) override;
    QCoro::Task<QPointF> cursor() override;
    QCoro::Task<QRectF> workArea() override;

private:
    WindowShapeChannel &m_channel;
};
