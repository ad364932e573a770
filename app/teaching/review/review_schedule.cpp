/*
 * Counts review intervals in Beijing calendar days, so a question comes due at midnight there, not
 * a fixed number of hours after its answer.
 */
#include "app/teaching/review/review_schedule.h"

#include <algorithm>

namespace reviewSchedule {

namespace {

constexpr int beijingOffset = 8 * 60 * 60;
constexpr int lastStep = int(intervalDays.size()) - 1;

} // namespace

QDate beijingDay(const QDateTime &moment)
{
    return moment.toOffsetFromUtc(beijingOffset).date();
}

Slot next(std::optional<int> step, bool right, const QDateTime &answeredAt)
{
    // A first answer and a wrong one both get step 0; a right one climbs a step and stays at the
    // last.
    int nextStep = 0;
    if (step && right)
        nextStep = std::min(std::max(*step, 0) + 1, lastStep);
    return Slot { nextStep, beijingDay(answeredAt).addDays(intervalDays[std::size_t(nextStep)]) };
}

bool isDue(const QDate &due, const QDateTime &now)
{
    return beijingDay(now) >= due;
}

} // namespace reviewSchedule
