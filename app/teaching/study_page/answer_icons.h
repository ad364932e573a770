#pragma once

#include <QColor>
#include <QIcon>

// The line icons of the answer views. Drawn from inline SVG so they stay sharp at
// every scale; disabled icons are drawn faded.
enum class AnswerIcon { factCheck, book, lightBulb, handTap, cardStack, quiz, expand, collapse };

[[nodiscard]] QIcon answerIcon(AnswerIcon which, const QColor &colour);
