#pragma once

#include <QColor>
#include <QScrollArea>

class QLabel;
class QVBoxLayout;

// Colours the answer views give a meaning to, beside those of the theme.
namespace viewColour {
inline constexpr QRgb paleGreen = 0xFFE8F2EC; // teaching aids, the history sidebar
inline constexpr QRgb text = 0xFF1A1C1B;
} // namespace viewColour

// A word-wrapped label in the given point size, weight and colour (the palette's
// text colour when none is given).
[[nodiscard]] QLabel *makeLabel(const QString &text, int pointSize, bool bold = false,
    const QColor &colour = QColor(), QWidget *parent = nullptr);

// A scrolling page whose content is a centred column of at most `maxWidth` pixels,
// its items stacked from the top.
class CenteredScroll : public QScrollArea {
    Q_OBJECT
public:
    explicit CenteredScroll(int maxWidth, QWidget *parent = nullptr);

    [[nodiscard]] QVBoxLayout *column() const { return m_column; }

private:
    QVBoxLayout *m_column;
};
