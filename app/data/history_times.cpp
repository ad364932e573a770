/*
 * Writes the turns' asking times as a JSON array with one element per turn and reads them back by
 * position. A null fills the place of a turn without a time, so later elements stay aligned with
 * their turns.
 */
#include "app/data/history_times.h"

#include <algorithm>

namespace historyTimes {

bool anyKnown(const std::vector<StudyTurn> &turns)
{
    return std::any_of(
        turns.begin(), turns.end(), [](const StudyTurn &turn) { return turn.askedAt.has_value(); });
}

Json toJson(const std::vector<StudyTurn> &turns)
{
    Json times = Json::array();
    for (const StudyTurn &turn : turns) {
        if (turn.askedAt)
            times.push_back(Json { { "question", toStd(turn.question) }, { "askedAt", *turn.askedAt } });
        else
            times.push_back(nullptr);
    }
    return times;
}

void apply(const Json &times, std::vector<StudyTurn> &turns)
{
    if (!times.is_array())
        return;
    // With 3 entries and 5 turns, only the first 3 turns are compared; the last 2 keep the askedAt
    // they had.
    const std::size_t count = std::min(times.size(), turns.size());
    for (std::size_t i = 0; i < count; ++i) {
        const Json &entry = times[i];
        if (!entry.is_object())
            continue;
        const auto question = entry.find("question");
        const auto askedAt = entry.find("askedAt");
        if (question == entry.end() || !question->is_string() || askedAt == entry.end()
            || !askedAt->is_number_integer())
            continue;
        if (question->get_ref<const std::string &>() == toStd(turns[i].question))
            turns[i].askedAt = askedAt->get<qint64>();
    }
}

} // namespace historyTimes
