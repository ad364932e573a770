#pragma once

#include <cstdint>

// Service times are milliseconds since 1970 UTC; quotas follow Beijing natural days and months.
// Everything that decides by the time of day (sessions, allowances, sign-in locks) reads one
// Clock, so a test can start the service on the day it needs.
class Clock final {
public:
    // The system's time.
    Clock() = default;
    // Reads `startMs` now and runs on at the system's pace.
    [[nodiscard]] static Clock startingAt(std::int64_t startMs);

    [[nodiscard]] std::int64_t nowMs() const;

private:
    std::int64_t m_offsetMs = 0;
};

namespace serviceClock {

// The start of the Beijing (UTC+8) calendar day that holds `ms`.
[[nodiscard]] std::int64_t beijingDayStart(std::int64_t ms);
// The start of the Beijing calendar month that holds `ms`.
[[nodiscard]] std::int64_t beijingMonthStart(std::int64_t ms);

} // namespace serviceClock
