#pragma once

// The window-shape channel on the app's real top-level window: cut with window
// regions and a message filter on Windows, with a window mask on Linux.

#include <memory>

class QWidget;
class WindowShapeChannel;

// The window must outlive the channel.
[[nodiscard]] std::unique_ptr<WindowShapeChannel> createWindowShapeChannel(QWidget &topLevelWindow);
