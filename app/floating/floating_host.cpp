/*
 * Makes a host out of a window-shape channel that answers at once. The helper functions make the
 * call, check the reply and throw a StateFailure when it is unusable; the member coroutines only
 * wrap them, so a caller meets the failure where it awaits the task.
 */
#include "app/floating/floating_host.h"

#include "app/core/failures.h"
#include "app/floating/window_shape_channel.h"

#include <QStringList>

namespace {

// The numbers named by `keys` from a successful reply, or a failure with `message`.
QList<double> numbersOf(const ChannelReply &reply, const QStringList &keys, const QString &message)
{
    // A success may still carry no result. The numbers come back in the order of keys, which lets
    // the callers index them, and one missing key fails the whole reading rather than shortening
    // the list.
    const auto *success = std::get_if<ChannelSuccess>(&reply);
    if (!success || !success->result)
        throw StateFailure(message);
    QList<double> numbers;
    for (const QString &key : keys) {
        const auto found = success->result->constFind(key);
        if (found == success->result->constEnd())
            throw StateFailure(message);
        numbers.append(*found);
    }
    return numbers;
}

void callShape(WindowShapeChannel &channel, int mode)
{
    // Only success matters here; a result, if there is one, is not looked at.
    if (!std::holds_alternative<ChannelSuccess>(channel.call(u"shape", mode)))
        throw StateFailure(QStringLiteral("无法改变悬浮窗口的形状。"));
}

QPointF callCursor(WindowShapeChannel &channel)
{
    const QList<double> numbers = numbersOf(channel.call(u"cursor", {}),
        { QStringLiteral("x"), QStringLiteral("y") }, QStringLiteral("无法读取鼠标位置。"));
    return { numbers[0], numbers[1] };
}

QRectF callWorkArea(WindowShapeChannel &channel)
{
    const QList<double> numbers = numbersOf(channel.call(u"workArea", {}),
        { QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("width"), QStringLiteral("height") },
        QStringLiteral("无法读取屏幕工作区。"));
    return { numbers[0], numbers[1], numbers[2], numbers[3] };
}

} // namespace

ChannelFloatingHost::ChannelFloatingHost(WindowShapeChannel &channel)
    : m_channel(channel)
{
}

// The channel answers within the call; the interface is asynchronous for hosts
// whose channel crosses to another thread or process.
QCoro::Task<> ChannelFloatingHost::shape(int mode)
{
    callShape(m_channel, mode);
    co_return;
}

QCoro::Task<QPointF> ChannelFloatingHost::cursor()
{
    co_return callCursor(m_channel);
}

QCoro::Task<QRectF> ChannelFloatingHost::workArea()
{
    co_return callWorkArea(m_channel);
}
