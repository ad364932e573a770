#pragma once

#include <string>
#include <string_view>
#include <vector>

class Corpus;

// A quick-mode answer: plain Markdown from the retrieved excerpts, without citations.
struct QuickText final {
    std::string title;
    std::string text;
};

[[nodiscard]] QuickText buildQuickAnswer(const Corpus &corpus, std::string_view question,
    std::string_view mode, const std::vector<std::string> &earlierQuestions);
