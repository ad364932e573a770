#pragma once

class QWidget;

// Answer text in `area` shows at `percent` of its own size: the views and the scaled
// labels there now, and those shown there later.
void setAnswerTextPercent(QWidget &area, int percent);

// The size set on the nearest area above `widget`, 100 where none is.
[[nodiscard]] int answerTextPercentAbove(const QWidget &widget);

// A heading, title or question line of an answer that grows and shrinks with its text,
// from the point size it has now.
void scaleWithAnswerText(QWidget &label);
