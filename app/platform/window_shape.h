#pragma once

// The app's real top-level window as the window-shape channel cuts it: with window
// regions and a message filter on Windows, with a window mask on Linux.

#include "app/platform/shapeable_window.h"

#include <memory>

class QWidget;

// The window must outlive the result.
[[nodiscard]] std::unique_ptr<ShapeableWindow> shapeableWindow(QWidget &topLevelWindow);
