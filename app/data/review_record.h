#pragma once

#include "app/core/json.h"

#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <vector>

// One quiz question the learner answered, kept for review with what they saw.
struct ReviewItem final {
    QString question;
    std::vector<QString> options; // the quiz's choices, when it offers any
    QString answer; // the learner's latest answer
    bool correct = false;
    QString feedback; // the explanation shown with the answer
    QString lessonTitle;
    QString turnId; // one quiz per turn: the same quiz answered again is the same item
    QDateTime answeredAt; // UTC
    int reviews = 0; // answers given in review
    int step = 0; // index into the review intervals (a larger one counts as the last)
    QDate due; // the day in Beijing time from which it is due

    // A value of the wrong type, a missing key or a negative count is a failure.
    [[nodiscard]] static ReviewItem fromJson(const Json &object);
    [[nodiscard]] Json toJson() const;
    bool operator==(const ReviewItem &) const = default;
};

// The review file: {"version": 1, "items": […]}.
[[nodiscard]] std::vector<ReviewItem> parseReviewItems(QByteArrayView bytes);
[[nodiscard]] Json reviewItemsJson(const std::vector<ReviewItem> &items);
