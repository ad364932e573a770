#pragma once

#include <QColor>
#include <QStringList>

class QApplication;

// The app's colours: a calm scheme grown from its green seed colour.
namespace theme {

inline constexpr QRgb seed = 0xFF28776B; // primary green
inline constexpr QRgb surface = 0xFFF7F8F3; // page background
inline constexpr QRgb surfaceDim = 0xFFE7EBE6; // behind white sheets, such as the pages of a book
inline constexpr QRgb darkGreen = 0xFF203E3A; // version label, strong text
inline constexpr QRgb primaryContainer = 0xFFD3EDE6;
inline constexpr QRgb onPrimaryContainer = 0xFF0E3A33;
inline constexpr QRgb outline = 0xFFB9C8C2;
inline constexpr QRgb mutedText = 0xFF5B6B66;
inline constexpr QRgb error = 0xFFB3261E;
inline constexpr QRgb errorContainer = 0xFFFBE4E1;

// The interface font first, then the faces that fill in what it lacks.
[[nodiscard]] QStringList fontFamilies();

// Font, palette, focus rings and the shared look of text fields.
void apply(QApplication &application);

} // namespace theme
