#pragma once

#include "app/data/review_record.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

// What comes back in the days ahead, in calendar days of Beijing time as the
// schedule counts them.
namespace reviewPlan {

inline constexpr int daysAhead = 7;

struct Day final {
    QDate day;
    int count = 0; // questions due that day
    bool operator==(const Day &) const = default;
};

// The next `daysAhead` days after `today`, each with the questions that come due on it.
[[nodiscard]] std::vector<Day> weekAhead(const std::vector<ReviewItem> &items, const QDate &today);
// The first day after `today` on which a question comes due; none when none will.
[[nodiscard]] std::optional<QDate> nextReturn(const std::vector<ReviewItem> &items, const QDate &today);

// "1月6日".
[[nodiscard]] QString dateText(const QDate &day);
// "明天" for the day after `today`, otherwise the weekday and date: "周三 1月6日".
[[nodiscard]] QString dayLabel(const QDate &day, const QDate &today);

} // namespace reviewPlan
