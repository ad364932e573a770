#pragma once

#include <QString>

#include <QtGlobal>
#include <optional>

// When a turn was asked, as the history shows it: headings and short times in
// Beijing time (UTC+8 all year), whatever the computer's own time zone.
enum class HistoryGroup { today, yesterday, thisWeek, earlier };

namespace historyDates {

inline constexpr qint64 dayMsecs = 24 * 3600 * 1000;
inline constexpr qint64 beijingOffsetMsecs = 8 * 3600 * 1000;

// Days since 1970-01-01 on Beijing's calendar.
[[nodiscard]] qint64 beijingDay(qint64 msecs);
// Weeks start on Monday. A turn without a time is older than any with one; a
// time after `now` (another computer's clock) counts as today.
[[nodiscard]] HistoryGroup group(std::optional<qint64> askedAt, qint64 now);
// "今天", "昨天", "本周" or "更早".
[[nodiscard]] QString heading(HistoryGroup group);
// "14:05" today and yesterday, "周三 14:05" this week, "3月2日" earlier this year,
// "2025年3月2日" before; empty without a time.
[[nodiscard]] QString timeText(std::optional<qint64> askedAt, qint64 now);
// The next Beijing midnight after `now`, when the headings move on.
[[nodiscard]] qint64 nextMidnight(qint64 now);

} // namespace historyDates
