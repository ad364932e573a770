/*
 * Turns UTC milliseconds into Beijing calendar days, and those into the history's groups, headings
 * and short times. Days come from integer division after adding eight hours; QDateTime, with the
 * same fixed offset, supplies the clock, weekday and date text. The current time is passed in,
 * never read here. timeText() picks its form through group(), so a heading and a time agree when
 * both are given the same `now`.
 */
#include "app/teaching/study_page/history_dates.h"

#include <QDateTime>
#include <QTimeZone>

namespace historyDates {

namespace {

// C++ division rounds towards zero, this rounds down, so times before 1970 fall on the right day:
// -1 / 7 is 0 with a remainder, which makes -1.
qint64 floorDivide(qint64 value, qint64 divisor)
{
    const qint64 quotient = value / divisor;
    return quotient - ((value % divisor != 0) && ((value < 0) != (divisor < 0)) ? 1 : 0);
}

// 0 for Monday: 1970-01-01 was a Thursday.
qint64 daysSinceMonday(qint64 day)
{
    // Day 0 gives 0 + 3 - 0 = 3, a Thursday; day 4 gives 7 - 7 = 0, a Monday.
    return day + 3 - 7 * floorDivide(day + 3, 7);
}

QDateTime inBeijing(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone(int(beijingOffsetMsecs / 1000)));
}

} // namespace

qint64 beijingDay(qint64 msecs)
{
    return floorDivide(msecs + beijingOffsetMsecs, dayMsecs);
}

HistoryGroup group(std::optional<qint64> askedAt, qint64 now)
{
    if (!askedAt)
        return HistoryGroup::earlier;
    const qint64 today = beijingDay(now);
    const qint64 day = beijingDay(*askedAt);
    if (day >= today)
        return HistoryGroup::today;
    if (day == today - 1)
        return HistoryGroup::yesterday;
    // On a Wednesday two days have passed since Monday, so only Monday is left for this group. On
    // a Monday or Tuesday it stays empty.
    if (day >= today - daysSinceMonday(today))
        return HistoryGroup::thisWeek;
    return HistoryGroup::earlier;
}

QString heading(HistoryGroup group)
{
    switch (group) {
    case HistoryGroup::today:
        return QStringLiteral("今天");
    case HistoryGroup::yesterday:
        return QStringLiteral("昨天");
    case HistoryGroup::thisWeek:
        return QStringLiteral("本周");
    case HistoryGroup::earlier:
        break;
    }
    return QStringLiteral("更早");
}

QString timeText(std::optional<qint64> askedAt, qint64 now)
{
    if (!askedAt)
        return {};
    const QDateTime asked = inBeijing(*askedAt);
    static const QString weekdays[]
        = { QStringLiteral("周一"), QStringLiteral("周二"), QStringLiteral("周三"), QStringLiteral("周四"),
              QStringLiteral("周五"), QStringLiteral("周六"), QStringLiteral("周日") };
    const QString clock = asked.toString(QStringLiteral("HH:mm"));
    switch (group(askedAt, now)) {
    case HistoryGroup::today:
    case HistoryGroup::yesterday:
        return clock;
    case HistoryGroup::thisWeek:
        // dayOfWeek() runs from 1 for Monday to 7 for Sunday, the array from 0.
        return weekdays[asked.date().dayOfWeek() - 1] + u' ' + clock;
    case HistoryGroup::earlier:
        break;
    }
    const QDate date = asked.date();
    const QString dayText = QStringLiteral("%1月%2日").arg(date.month()).arg(date.day());
    // Both years are Beijing's: at 17:00 UTC on 31 December the new year has already begun there.
    if (date.year() == inBeijing(now).date().year())
        return dayText;
    return QStringLiteral("%1年").arg(date.year()) + dayText;
}

qint64 nextMidnight(qint64 now)
{
    // At 20:00 UTC on day 0 Beijing is in day 1, so the result is the start of day 2 less eight
    // hours: 16:00 UTC on day 1. Exactly at midnight it gives the following one.
    return (beijingDay(now) + 1) * dayMsecs - beijingOffsetMsecs;
}

} // namespace historyDates
