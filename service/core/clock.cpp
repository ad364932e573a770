#include "clock.h"

#include <chrono>

namespace serviceClock {

namespace {

using namespace std::chrono;

constexpr std::int64_t beijingOffsetMs = 8 * 3600 * 1000;
constexpr std::int64_t dayMs = 24 * 3600 * 1000;

std::int64_t floorDiv(std::int64_t value, std::int64_t divisor)
{
    return value / divisor - (value % divisor < 0 ? 1 : 0);
}

} // namespace

std::int64_t nowMs()
{
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t beijingDayStart(std::int64_t ms)
{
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
