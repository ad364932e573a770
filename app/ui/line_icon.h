#pragma once

#include <QColor>
#include <QIcon>

// A line icon from the inside of a 24-unit SVG drawing, stroked in `colour`
// ("@" in the shape stands for the colour). Drawn from the SVG at every size,
// so it stays sharp at any scale; disabled icons are drawn faded.
[[nodiscard]] QIcon lineIcon(const char *shape, const QColor &colour);
