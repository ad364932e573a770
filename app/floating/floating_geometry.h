#pragma once

#include <QRectF>
#include <QSizeF>

// Sizes of floating mode in logical pixels.
inline constexpr QSizeF ballSize { 44, 44 };
inline constexpr QSizeF panelSize { 380, 560 };
// Smaller than the ball, so the host never holds the window larger than it.
inline constexpr QSizeF floatingMinimumSize { 40, 40 };

// Shape modes of the host's window-shape channel.
inline constexpr int normalShape = 0;
inline constexpr int ballShape = 1;
inline constexpr int panelShape = 2;

[[nodiscard]] constexpr int shapeFor(bool expanded)
{
    return expanded ? panelShape : ballShape;
}
[[nodiscard]] constexpr QSizeF sizeFor(bool expanded)
{
    return expanded ? panelSize : ballSize;
}

// `bounds` made to fit inside `area`: no larger than the area (and at least 1 × 1),
// pushed inside it, and with `snap` moved to the nearer side edge; a window
// centred exactly goes to the right.
[[nodiscard]] QRectF fit(const QRectF &bounds, const QRectF &area, bool snap);
