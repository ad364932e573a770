#pragma once

#include <QDate>
#include <QDateTime>

#include <array>
#include <optional>

// When a quiz question comes back: 1, 3, 7, 14 and 30 days after an answer, counted
// in calendar days of Beijing time (UTC+8, no daylight saving), so a question is
// due from midnight there whatever the computer's own time zone.
namespace reviewSchedule {

inline constexpr std::array<int, 5> intervalDays { 1, 3, 7, 14, 30 };

struct Slot final {
    int step = 0; // index into intervalDays
    QDate due;
    bool operator==(const Slot &) const = default;
};

// The calendar day in Beijing at `moment`.
[[nodiscard]] QDate beijingDay(const QDateTime &moment);

// The next review after an answer at `answeredAt`. A first answer (no step yet)
// starts at the first interval; in review a right answer moves one step up and
// stays on the last, a wrong one goes back to the first.
[[nodiscard]] Slot next(std::optional<int> step, bool right, const QDateTime &answeredAt);

// Due from the start of its day in Beijing.
[[nodiscard]] bool isDue(const QDate &due, const QDateTime &now);

} // namespace reviewSchedule
