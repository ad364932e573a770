#pragma once

#include "service/core/ordered_json.h"

#include <string>
#include <string_view>
#include <vector>

class Corpus;

// A thought-mode answer {"data": lesson, "evidence": [...]} built from the retrieved excerpts.
// Every section and the quiz cite evidence that comes with it; the mode decides the lesson's shape:
// 讲解 explains, 学习卡 makes short cards with a mnemonic, 复习 lists key points and self-checks,
// 反馈 judges the learner's quiz answer against the textbook.
[[nodiscard]] Json buildLesson(const Corpus &corpus, std::string_view question, std::string_view mode,
    const std::vector<std::string> &earlierQuestions);
