#pragma once

#include "app/data/models.h"

#include <QString>

#include <vector>

// Answers as Markdown for copying, exporting and printing. Pure: the same turn
// always gives the same text, so a saved file can be compared byte for byte.

// The title an answer is kept under: the lesson's title, the quick answer's
// title, else the question.
[[nodiscard]] QString answerTitle(const StudyTurn &turn);

// One turn: its title as a heading of `level` (1 to 4), the question, then for a
// lesson its sections, "小测验" and "教材依据", for a quick answer its text with its
// headings moved below the title.
// Ends with exactly one newline.
[[nodiscard]] QString answerMarkdown(const StudyTurn &turn, int level = 1);

// The whole history under one title, oldest turn first, turns apart by a rule.
[[nodiscard]] QString historyMarkdown(const std::vector<StudyTurn> &turns);

// The title of an exported history.
[[nodiscard]] QString historyTitle();
