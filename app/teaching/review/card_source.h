#pragma once

#include "app/core/app_export.h"
#include "app/data/models.h"
#include "app/data/review_record.h"

#include <QString>

#include <optional>
#include <vector>

// What a review card can be made of: the sentences of an answer, part by part,
// each part with the evidence it cites. Pure; the dialog only shows the choice.
struct CardPassage final {
    QString heading; // a lesson section's heading; empty for a quick answer
    std::vector<QString> sentences;
    std::vector<ReviewSource> sources; // none for a quick answer, which cites nothing
};

// Which sentence of which passage.
struct SentencePick final {
    int passage = 0;
    int sentence = 0;
    auto operator<=>(const SentencePick &) const = default;
};

// Plain text cut after each 。！？；!?; or line end, closing quotes and brackets kept
// with their sentence; blank pieces dropped.
[[nodiscard]] APP_EXPORT std::vector<QString> sentencesOf(const QString &text);
// A lesson's sections or a quick answer's text, read from Markdown as it is shown.
[[nodiscard]] APP_EXPORT std::vector<CardPassage> passagesOf(const StudyTurn &turn);
// The evidence that `holder` (a section or the quiz) cites, as the lesson names it.
[[nodiscard]] std::vector<ReviewSource> sourcesOf(const Lesson &lesson, const Json &holder);

// A card of the learner's own: `front` as the question, the picked sentences in the
// answer's order, one a line, as the back, with the evidence of their passages. Ready
// for ReviewBook::add, which gives it its time and day.
[[nodiscard]] APP_EXPORT ReviewItem madeCard(const StudyTurn &turn, const QString &front,
    const std::vector<CardPassage> &passages, std::vector<SentencePick> picks);
// The lesson's quiz as a card: its question, its reference answer and evidence; the
// same item its mark keeps. None without a quiz.
[[nodiscard]] APP_EXPORT std::optional<ReviewItem> quizCard(const StudyTurn &turn);
