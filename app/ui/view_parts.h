#pragma once

#include "app/ui/theme.h"

#include <QColor>
#include <QScrollArea>

class QLabel;
class QTextEdit;
class QVBoxLayout;

// Colours the answer views give a meaning to, beside those of the theme.
namespace viewColour {
inline constexpr theme::Colour paleGreen = theme::paleGreen; // teaching aids, the history sidebar
inline constexpr theme::Colour text = theme::text;
} // namespace viewColour

// A word-wrapped label in the given point size, weight and colour (the palette's
// text colour when none is given).
[[nodiscard]] QLabel *makeLabel(const QString &text, int pointSize, bool bold = false,
    const QColor &colour = QColor(), QWidget *parent = nullptr);

// Makes `field` the plain-text field where a learner writes an answer to a quiz
// question: the shared text-field look at 13 points, Tab moving on to the next control.
void setUpAnswerField(QTextEdit *field, const QString &objectName, const QString &placeholder);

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
