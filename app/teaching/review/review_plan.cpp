/*
 * Counts and words the days on which questions come back. The functions keep no changing state:
 * they work from the items and the `today` they are given, so a caller should pass the same
 * `today` to calls whose results are shown together.
 */
#include "app/teaching/review/review_plan.h"

#include <array>

namespace reviewPlan {

std::vector<Day> weekAhead(const std::vector<ReviewItem> &items, const QDate &today)
{
    // The days are laid out first, empty ones included, so a day's position is always its distance
    // from today less one.
    std::vector<Day> days;
    for (int ahead = 1; ahead <= daysAhead; ++ahead)
        days.push_back(Day { today.addDays(ahead), 0 });
    for (const ReviewItem &item : items) {
        // With today 6 January, a question due on the 9th is 3 ahead and counts in days[2]. One
        // due today, overdue or 8 days ahead is left out.
        const qint64 ahead = today.daysTo(item.due);
        if (ahead >= 1 && ahead <= daysAhead)
            days[std::size_t(ahead - 1)].count += 1;
    }
    return days;
}

std::optional<QDate> nextReturn(const std::vector<ReviewItem> &items, const QDate &today)
{
    std::optional<QDate> next;
    for (const ReviewItem &item : items) {
        if (item.due > today && (!next || item.due < *next))
            next = item.due;
    }
    return next;
}

QString dateText(const QDate &day)
{
    return QStringLiteral("%1月%2日").arg(day.month()).arg(day.day());
}

QString dayLabel(const QDate &day, const QDate &today)
{
    static const std::array<QString, 7> weekdays { QStringLiteral("周一"), QStringLiteral("周二"),
        QStringLiteral("周三"), QStringLiteral("周四"), QStringLiteral("周五"), QStringLiteral("周六"),
        QStringLiteral("周日") };
    if (today.daysTo(day) == 1)
        return QStringLiteral("明天");
    // `day` must be a valid date: Qt then numbers Monday 1 to Sunday 7, which fits the array after
    // taking off one.
    return weekdays[std::size_t(day.dayOfWeek() - 1)] + u' ' + dateText(day);
}

} // namespace reviewPlan
