#pragma once

// The arithmetic of the window-shape channel, shared by the Windows and the Linux
// window and free of Qt so that the Windows check builds it with plain mingw-w64.

#include <cstdint>
#include <optional>

enum class WindowShape { normal = 0, ball = 1, panel = 2 };

struct LogicalPoint {
    double x = 0;
    double y = 0;
};

struct LogicalRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// The outline a shaped window is cut to, from (0, 0) to (right, bottom) exclusive,
// in the pixels of the size it was made from.
struct ShapeOutline {
    enum class Form { ellipse, roundedRectangle };
    Form form = Form::ellipse;
    int right = 0;
    int bottom = 0;
    int corner = 0; // width and height of the corner ellipse; 0 for an ellipse
};

// The normal window style with the caption, sizing frame and the minimize and
// maximize boxes taken away and the pop-up bit set; the system menu stays.
[[nodiscard]] std::intptr_t shapedStyle(std::intptr_t normalStyle);

// The panel's corner ellipse: 24 logical pixels, truncated to whole physical ones.
[[nodiscard]] int panelCorner(int dpi);

// The outline for a window of width × height physical pixels; none for the normal window.
[[nodiscard]] std::optional<ShapeOutline> shapeOutline(WindowShape shape, int width, int height, int dpi);

// Physical screen pixels at `dpi` in the app's logical pixels (96 per inch), unrounded.
[[nodiscard]] LogicalPoint logicalPoint(long x, long y, int dpi);
// A rectangle given by its edges; width and height are taken before the division.
[[nodiscard]] LogicalRect logicalRect(long left, long top, long right, long bottom, int dpi);
