#pragma once

#include <QColor>
#include <QStringList>

class QApplication;
class QWidget;

// The app's colours: a calm scheme grown from its green seed colour, light or dark.
namespace theme {

enum class Mode { light, dark };

// The mode every colour below is read in. Set before the screens are built; a
// switch while they are open goes through switchMode.
[[nodiscard]] Mode mode();
void setMode(Mode mode);

// One colour of the scheme, named by its light value. In dark mode text and icons
// take `darkText` and filled areas `darkFill` (seed green is a brighter text on a
// dark page, but a fill must stay deep enough for white text on it).
class Colour final {
public:
    constexpr Colour(QRgb light, QRgb darkText, QRgb darkFill)
        : m_light(light)
        , m_darkText(darkText)
        , m_darkFill(darkFill)
    {
    }
    constexpr Colour(QRgb light, QRgb dark)
        : Colour(light, dark, dark)
    {
    }

    // For text, icons and lines drawn in this colour.
    [[nodiscard]] QRgb text() const { return mode() == Mode::dark ? m_darkText : m_light; }
    [[nodiscard]] QRgb fill() const { return mode() == Mode::dark ? m_darkFill : m_light; }
    operator QRgb() const { return text(); } // NOLINT: read where a colour was a constant
    // The light value for a style sheet, which styled() turns into the shown one.
    [[nodiscard]] QString name() const { return QColor(m_light).name(); }
    [[nodiscard]] constexpr QRgb light() const { return m_light; }
    [[nodiscard]] constexpr QRgb darkText() const { return m_darkText; }
    [[nodiscard]] constexpr QRgb darkFill() const { return m_darkFill; }

private:
    QRgb m_light;
    QRgb m_darkText;
    QRgb m_darkFill;
};

inline constexpr Colour seed { 0xFF28776B, 0xFF6CC5B3, 0xFF2A8070 }; // primary green
inline constexpr Colour surface { 0xFFF7F8F3, 0xFF151A19 }; // page background
inline constexpr Colour surfaceDim { 0xFFE7EBE6,
    0xFF0F1312 }; // behind white sheets, such as the pages of a book
inline constexpr Colour darkGreen { 0xFF203E3A, 0xFFBFE0D7, 0xFF2C4F49 }; // version label, strong text
inline constexpr Colour primaryContainer { 0xFFD3EDE6, 0xFF1F4A43 };
inline constexpr Colour onPrimaryContainer { 0xFF0E3A33, 0xFFCDEDE5 };
inline constexpr Colour outline { 0xFFB9C8C2, 0xFF4D5E58 };
inline constexpr Colour mutedText { 0xFF5B6B66, 0xFFA2B3AD };
inline constexpr Colour error { 0xFFB3261E, 0xFFFFB4AB, 0xFFE5544B };
inline constexpr Colour errorContainer { 0xFFFBE4E1, 0xFF5C1F1A };
// Cards, bars and fields: white in light mode.
inline constexpr Colour card { 0xFFFFFFFF, 0xFFE2E6E4, 0xFF1E2523 };
inline constexpr Colour text { 0xFF1A1C1B, 0xFFE2E6E4 };
inline constexpr Colour paleGreen { 0xFFE8F2EC, 0xFF1C2B27 }; // teaching aids, hovered buttons
inline constexpr Colour seedHover { 0xFF22685D, 0xFF8FD6C7, 0xFF236B5E };
inline constexpr Colour faintOutline { 0xFFDCE3E0, 0xFF33403C };
inline constexpr Colour divider { 0xFFE1E8E4, 0xFF2A3431 };
inline constexpr Colour cardOutline { 0xFFC5D3CD, 0xFF3F4E49 };
inline constexpr Colour disabledFill { 0xFFA9BDB7, 0xFF34423E };
inline constexpr Colour disabledText { 0xFF9AA6A2, 0xFF6E7C78, 0xFF5E6B67 };
inline constexpr Colour disabledCard { 0xFFF2F4F1, 0xFF8A9995, 0xFF1A201E };
inline constexpr Colour pendingText { 0xFF8A9490, 0xFF7F8B87 }; // an answer still to come
inline constexpr Colour switchTrack { 0xFFE6ECE9, 0xFF2A3330 }; // a switch that is off
inline constexpr Colour strongOutline { 0xFF8FA8A0, 0xFF6E8780 }; // its border, a hovered scroll handle
inline constexpr Colour recording { 0xFFC2412D, 0xFFFF9E85, 0xFFD9503B };
inline constexpr Colour warning { 0xFFA53B24, 0xFFFF9E85 };
// The chosen entry of a list on a pale green panel: a card in light mode, a deep green
// in dark mode, where a card is hardly darker than the panel. Painted, never in a sheet.
inline constexpr Colour chosenItem { 0xFFFFFFFF, 0xFF1F4A43 };
// Words a search found, behind the text: a marker's yellow, a dim amber under pale dark-mode text.
// Painted, never in a sheet.
inline constexpr Colour searchMatch { 0xFFFFE08A, 0xFF6B5517 };

// The interface font first, then the faces that fill in what it lacks.
[[nodiscard]] QStringList fontFamilies();

// A style sheet written in light colours, in the colours of the mode: "color" takes a
// colour's text value, every other property its fill. Unchanged in light mode.
[[nodiscard]] QString styled(const QString &sheet);

// Sets a style sheet written in light colours on `widget`, shown in the mode's colours
// now and again after every switch of mode.
void setSheet(QWidget &widget, const QString &lightSheet);

// A colour of the scheme as shown in `from`, in its value for `to`: text for text, fill for
// fill. A colour the scheme does not hold stays.
[[nodiscard]] QColor remapped(const QColor &colour, Mode from, Mode to, bool forText);

// Font, palette, focus rings and the shared look of text fields, in the mode's colours.
void apply(QApplication &application);

// Switches every open window to `mode` at once: the application's palette and sheet, the
// sheets set through setSheet and the scheme's colours widgets keep in their own palettes;
// painted colours and line icons follow on the repaint. Widgets that keep other colours
// take them again on QEvent::PaletteChange.
void switchMode(QApplication &application, Mode mode);

} // namespace theme
