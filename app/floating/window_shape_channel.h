#pragma once

#include "app/platform/shapeable_window.h"

#include <QMap>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>
#include <variant>

// One argument of a channel call: none, a 32-bit integer, a floating-point number or a text.
using ChannelArgument = std::variant<std::monostate, int, double, QString>;

struct ChannelSuccess {
    std::optional<QMap<QString, double>> result;
};

struct ChannelError {
    QString code;
    QString message;
};

struct ChannelNotImplemented { };

using ChannelReply = std::variant<ChannelSuccess, ChannelError, ChannelNotImplemented>;

// "palmcraft/floating": floating mode asks the top-level window to take the shape
// of a ball or a panel and back ("shape" 0, 1 or 2), and reads the cursor
// ("cursor") and the work area ("workArea") in logical pixels. Replies and error
// texts are the channel's own protocol and stay in English.
class WindowShapeChannel final {
public:
    explicit WindowShapeChannel(std::unique_ptr<ShapeableWindow> window);

    [[nodiscard]] ChannelReply call(QStringView method, const ChannelArgument &argument);

private:
    ChannelReply shape(const ChannelArgument &argument);
    ChannelReply cursor() const;
    ChannelReply workArea() const;

    std::unique_ptr<ShapeableWindow> m_window;
    WindowShape m_shape = WindowShape::normal;
};
