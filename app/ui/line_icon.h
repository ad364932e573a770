#pragma once

#include <QColor>
#include <QIcon>

class QLabel;

// A line icon from the inside of a 24-unit SVG drawing, stroked in `colour`
// ("@" in the shape stands for the colour). Drawn from the SVG at every size,
// so it stays sharp at any scale; disabled icons are drawn faded.
[[nodiscard]] QIcon lineIcon(const char *shape, const QColor &colour);

// Shows `icon` at `size` as the label's picture, drawn again when the look switches
// (a picture is pixels, which an icon's colour no longer reaches).
void showIconPicture(QLabel &label, const QIcon &icon, QSize size);
