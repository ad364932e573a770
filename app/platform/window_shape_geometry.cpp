#include "app/platform/window_shape_geometry.h"

namespace {

constexpr std::intptr_t frameBits = 0x00C70000; // caption, sizing frame, minimize and maximize boxes
constexpr std::intptr_t popupBit = 0x80000000;
constexpr double logicalDpi = 96.0;

} // namespace

std::intptr_t shapedStyle(std::intptr_t normalStyle)
{
    return (normalStyle & ~frameBits) | popupBit;
}

int panelCorner(int dpi)
{
    return int(dpi * 24 / logicalDpi);
}

std::optional<ShapeOutline> shapeOutline(WindowShape shape, int width, int height, int dpi)
{
    switch (shape) {
    case WindowShape::normal:
        return std::nullopt;
    case WindowShape::ball:
        return ShapeOutline { ShapeOutline::Form::ellipse, width, height, 0 };
    case WindowShape::panel:
        // One pixel more on the far edges: a rounded rectangle leaves out its
        // right and bottom lines, and the panel keeps them.
        return ShapeOutline { ShapeOutline::Form::roundedRectangle, width + 1, height + 1, panelCorner(dpi) };
    }
    return std::nullopt;
}

LogicalPoint logicalPoint(long x, long y, int dpi)
{
    const double scale = dpi / logicalDpi;
    return { x / scale, y / scale };
}

LogicalRect logicalRect(long left, long top, long right, long bottom, int dpi)
{
    const double scale = dpi / logicalDpi;
    return { left / scale, top / scale, double(right - left) / scale, double(bottom - top) / scale };
}
