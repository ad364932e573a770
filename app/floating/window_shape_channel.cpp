/*
 * Answers calls by method name, passing them on to the window it owns. Each call returns a reply:
 * success, an error with a code and a message, or not implemented for an unknown name. The one
 * state kept between calls is the current shape, which decides when the frame is dropped or
 * restored.
 */
#include "app/floating/window_shape_channel.h"

#include <utility>

WindowShapeChannel::WindowShapeChannel(std::unique_ptr<ShapeableWindow> window)
    : m_window(std::move(window))
{
}

ChannelReply WindowShapeChannel::call(QStringView method, const ChannelArgument &argument)
{
    if (method == u"shape")
        return shape(argument);
    if (method == u"cursor")
        return cursor();
    if (method == u"workArea")
        return workArea();
    return ChannelNotImplemented {};
}

// The frame is dropped only on the way out of the normal shape, so the one
// restored at the end is the frame from before floating mode, whatever ball and
// panel changes came between.
ChannelReply WindowShapeChannel::shape(const ChannelArgument &argument)
{
    // get_if gives null when the argument holds another type. Checking the range before the cast
    // means that 3 or -1 is refused with the window and `m_shape` untouched.
    const int *requested = std::get_if<int>(&argument);
    if (!requested || *requested < 0 || *requested > 2)
        return ChannelError { QStringLiteral("arguments"), QStringLiteral("Invalid window shape") };

    const auto next = WindowShape(*requested);
    // Normal, ball, panel, normal drops the frame once and restores it once.
    if (next != WindowShape::normal && m_shape == WindowShape::normal)
        m_window->dropFrame();
    else if (next == WindowShape::normal && m_shape != WindowShape::normal)
        m_window->restoreFrame();
    m_shape = next;
    // Runs even when the shape is the same as before, so a caller can repeat a shape after a size
    // change to have it applied anew.
    m_window->refreshFrame();
    m_window->applyShape(next);
    return ChannelSuccess {};
}

ChannelReply WindowShapeChannel::cursor() const
{
    const auto position = m_window->cursor();
    // An unreadable position becomes an error reply, not a made-up point.
    if (!position)
        return ChannelError { QStringLiteral("cursor"), QStringLiteral("Cannot read cursor") };
    return ChannelSuccess { QMap<QString, double> {
        { QStringLiteral("x"), position->x }, { QStringLiteral("y"), position->y } } };
}

ChannelReply WindowShapeChannel::workArea() const
{
    const auto area = m_window->workArea();
    if (!area)
        return ChannelError { QStringLiteral("monitor"), QStringLiteral("Cannot read monitor work area") };
    return ChannelSuccess { QMap<QString, double> { { QStringLiteral("x"), area->x },
        { QStringLiteral("y"), area->y }, { QStringLiteral("width"), area->width },
        { QStringLiteral("height"), area->height } } };
}
