/*
 * Keeps a run of review days as its last day and its length. after() extends or restarts the run,
 * shown() judges whether it still stands without changing it, and derived() rebuilds it from the
 * items.
 */
#include "app/teaching/review/review_streak.h"

#include "app/teaching/review/review_schedule.h"

#include <set>

namespace reviewStreak {

ReviewStreak after(const std::optional<ReviewStreak> &streak, const QDate &day)
{
    if (!streak)
        return ReviewStreak { day, 1 };
    const qint64 since = streak->lastDay.daysTo(day);
    if (since <= 0)
        return *streak;
    // A run of 4 ending on 5 January becomes 5 with a review on the 6th, but starts again at 1 on
    // the 7th.
    return ReviewStreak { day, since == 1 ? streak->days + 1 : 1 };
}

int shown(const std::optional<ReviewStreak> &streak, const QDate &today)
{
    if (!streak)
        return 0;
    const qint64 since = streak->lastDay.daysTo(today);
    return since == 0 || since == 1 ? streak->days : 0;
}

std::optional<ReviewStreak> derived(const std::vector<ReviewItem> &items)
{
    std::set<QDate> days;
    for (const ReviewItem &item : items) {
        if (item.reviews > 0)
            days.insert(reviewSchedule::beijingDay(item.answeredAt));
    }
    if (days.empty())
        return std::nullopt;
    // The set is sorted, so the run starts from the latest day and reaches back. For the 3rd, 5th
    // and 6th it finds the 5th, misses the 4th and ends with 2.
    ReviewStreak streak { *days.rbegin(), 1 };
    while (days.contains(streak.lastDay.addDays(-streak.days)))
        streak.days += 1;
    return streak;
}

} // namespace reviewStreak
