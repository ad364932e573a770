#pragma once

#include "app/platform/window_shape_geometry.h"

#include <optional>

// The window that the window-shape channel cuts into shapes. Each platform
// implements it on its real top-level window; tests use a fake. Free of Qt: the
// Windows implementation works on a bare window handle.
class ShapeableWindow {
public:
    virtual ~ShapeableWindow() = default;

    // Remember the normal frame and become a borderless window.
    virtual void dropFrame() = 0;
    // Go back to the frame that dropFrame remembered.
    virtual void restoreFrame() = 0;
    // Let the system lay out the frame again after a change of frame (or none).
    virtual void refreshFrame() = 0;
    // Cut the window to the shape for its present size and follow every later
    // resize, with no minimum size; the normal shape removes the cut.
    virtual void applyShape(WindowShape shape) = 0;

    // In logical pixels; none when the system cannot tell.
    [[nodiscard]] virtual std::optional<LogicalPoint> cursor() const = 0;
    // The work area of the monitor nearest to the window, in logical pixels.
    [[nodiscard]] virtual std::optional<LogicalRect> workArea() const = 0;
};
