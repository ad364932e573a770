#pragma once

#include "app/data/review_record.h"

#include <QDate>

#include <optional>
#include <vector>

// The learner's run of days in Beijing with at least one answer given in review.
namespace reviewStreak {

// The run after an answer in review on `day`. The same day changes nothing; a day
// before the run's last (the clock set back) leaves the run as it is.
[[nodiscard]] ReviewStreak after(const std::optional<ReviewStreak> &streak, const QDate &day);
// The days of the run as of `today`: today counts once reviewed; a run that ended
// yesterday still stands, one that ended earlier is broken.
[[nodiscard]] int shown(const std::optional<ReviewStreak> &streak, const QDate &today);
// For a file from before the streak: the run that the items' last answers in review
// show, which may fall short of the real one; none without any.
[[nodiscard]] std::optional<ReviewStreak> derived(const std::vector<ReviewItem> &items);

} // namespace reviewStreak
