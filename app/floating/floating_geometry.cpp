/*
 * Shrinks a rectangle first, so that clamping and snapping work with its final size.
 */
#include "app/floating/floating_geometry.h"

#include <algorithm>

namespace {

// Clamped to [low, high]; `low` wins when the range is empty.
double clamped(double value, double low, double high)
{
    return std::max(low, std::min(value, high));
}

} // namespace

QRectF fit(const QRectF &bounds, const QRectF &area, bool snap)
{
    const double width = std::max(1.0, std::min(bounds.width(), area.width()));
    const double height = std::max(1.0, std::min(bounds.height(), area.height()));
    double left = clamped(bounds.left(), area.left(), area.right() - width);
    const double top = clamped(bounds.top(), area.top(), area.bottom() - height);
    // In an area from 0 to 1920, a 44-wide ball at 900 has its middle at 922, below 960, and goes
    // to 0; at 938 the middle is 960 and it goes to 1876.
    if (snap)
        left = left + width / 2 < area.center().x() ? area.left() : area.right() - width;
    return { left, top, width, height };
}
