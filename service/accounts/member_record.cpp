/*
 * Builds the JSON object the app reads from a user and their counted usage, writing an absent
 * limit as null because 0 would mean a pause.
 */
#include "service/accounts/member_record.h"

#include "service/accounts/accounts.h"
#include "service/accounts/usage.h"

#include <optional>

namespace {

Json fenOrNull(const std::optional<std::int64_t> &fen)
{
    return fen ? Json(*fen) : Json(nullptr);
}

} // namespace

Json memberRecord(const User &user, const Occupancy &occupancy)
{
    constexpr std::int64_t microsPerFen = 10000;
    // spentFen rounds up: 1 micro-yuan gives (1 + 9999) / 10000 = 1 fen, 10000 also give 1, and 0
    // stays 0.
    return Json { { "id", user.id }, { "username", user.username }, { "role", user.role },
        { "enabled", user.enabled }, { "quotaMode", user.quotaMode },
        { "dailyLimitFen", fenOrNull(user.dailyLimitFen) },
        { "monthlyLimitFen", fenOrNull(user.monthlyLimitFen) }, { "dayOccupiedMicros", occupancy.dayMicros },
        { "monthOccupiedMicros", occupancy.monthMicros }, { "limitFen", user.limitFen },
        { "spentFen", (occupancy.totalMicros + microsPerFen - 1) / microsPerFen } };
}
