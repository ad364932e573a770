#pragma once

#include "app/core/json.h"

#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// Where a card's back comes from: a textbook excerpt of the lesson, named as its
// evidence is (the excerpt's text stays in the history).
struct ReviewSource final {
    QString id;
    QString document;
    std::optional<qint64> fragmentPage;

    bool operator==(const ReviewSource &) const = default;
};

// One quiz question the learner answered, kept for review with what they saw.
struct ReviewItem final {
    QString question;
    std::vector<QString> options; // the quiz's choices, when it offers any
    QString answer; // the learner's latest answer
    bool correct = false;
    QString feedback; // the explanation shown with the answer
    QString lessonTitle;
    QString turnId; // one quiz per turn: the same quiz answered again is the same item
    // A card the learner made from an answer has an id of its own, as one turn may give
    // several; empty for a lesson's quiz. Then `question` is the front the learner wrote
    // and `feedback` the text they chose.
    QString cardId;
    std::vector<ReviewSource> sources; // the evidence behind `feedback`
    QDateTime answeredAt; // UTC; when the card was made while `answer` is empty
    int reviews = 0; // answers given in review
    int step = 0; // index into the review intervals (a larger one counts as the last)
    QDate due; // the day in Beijing time from which it is due

    // The item's key in the book: a made card's id, else its turn's.
    [[nodiscard]] const QString &key() const { return cardId.isEmpty() ? turnId : cardId; }

    // A value of the wrong type, a missing key or a negative count is a failure; "cardId"
    // and "sources", which earlier files lack, may be missing.
    [[nodiscard]] static ReviewItem fromJson(const Json &object);
    [[nodiscard]] Json toJson() const;
    bool operator==(const ReviewItem &) const = default;
};

// The run of days in Beijing on which the learner answered in review, up to `lastDay`.
struct ReviewStreak final {
    QDate lastDay;
    int days = 1;

    bool operator==(const ReviewStreak &) const = default;
};

// The review file: {"version": 1, "items": […], "streak": {"lastDay": …, "days": …}}.
// Files from before the streak have none; readers that do not know a key pass over it.
struct ReviewFile final {
    std::vector<ReviewItem> items;
    std::optional<ReviewStreak> streak {};

    bool operator==(const ReviewFile &) const = default;
};

[[nodiscard]] ReviewFile parseReviewFile(QByteArrayView bytes);
[[nodiscard]] Json reviewFileJson(const ReviewFile &file);
