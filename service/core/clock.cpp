/*
 * Gives the current time as the system clock plus a fixed offset, and finds Beijing day and month
 * starts by shifting into UTC+8, rounding down to whole days and shifting back.
 */
#include "service/core/clock.h"

#include <chrono>

namespace {

using namespace std::chrono;

constexpr std::int64_t beijingOffsetMs = 8 * 3600 * 1000;
constexpr std::int64_t dayMs = 24 * 3600 * 1000;

std::int64_t floorDiv(std::int64_t value, std::int64_t divisor)
{
    // Division truncates towards zero, which would put times before 1970 a day late; -1 over dayMs
    // gives 0 - 1 = -1.
    return value / divisor - (value % divisor < 0 ? 1 : 0);
}

std::int64_t systemMs()
{
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

Clock Clock::startingAt(std::int64_t startMs)
{
    Clock clock;
    clock.m_offsetMs = startMs - systemMs();
    return clock;
}

std::int64_t Clock::nowMs() const
{
    return systemMs() + m_offsetMs;
}

namespace serviceClock {

std::int64_t beijingDayStart(std::int64_t ms)
{
    // With ms = 0 the shifted time is 08:00 on day 0, so the result is -28800000, eight hours
    // before the epoch.
    return floorDiv(ms + beijingOffsetMs, dayMs) * dayMs - beijingOffsetMs;
}

std::int64_t beijingMonthStart(std::int64_t ms)
{
    const sys_days day { days { floorDiv(ms + beijingOffsetMs, dayMs) } };
    const year_month_day date { day };
    const sys_days first { date.year() / date.month() / 1 };
    return static_cast<std::int64_t>(first.time_since_epoch().count()) * dayMs - beijingOffsetMs;
}

} // namespace serviceClock
