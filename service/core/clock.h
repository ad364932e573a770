#pragma once

#include <cstdint>

// Service times are milliseconds since 1970 UTC; quotas follow Beijing natural days and months.
namespace serviceClock {

[[nodiscard]] std::int64_t nowMs();
// The start of the Beijing (UTC+8) calendar day that holds `ms`.
[[nodiscard]] std::int64_t beijingDayStart(std::int64_t ms);
// The start of the Beijing calendar month that holds `ms`.
[[nodiscard]] std::int64_t beijingMonthStart(std::int64_t ms);

} // namespace serviceClock
