#pragma once

#include "app/core/json.h"
#include "app/data/models.h"

#include <vector>

// When each turn of a history was asked. The times live in a file of their own
// beside the history, so that the history file keeps the turns' stored form:
// element i is {"question", "askedAt"} for turn i, or null for a turn asked before
// times were kept. A time belongs to a turn only while the question at its place
// is the same, so a history replaced or merged by other means never shows the
// times of other turns.
namespace historyTimes {

// Whether any turn has a time to keep.
[[nodiscard]] bool anyKnown(const std::vector<StudyTurn> &turns);
[[nodiscard]] Json toJson(const std::vector<StudyTurn> &turns);
// Gives the turns the times of `times` that still belong to them; an entry of
// another shape is passed over.
void apply(const Json &times, std::vector<StudyTurn> &turns);

} // namespace historyTimes
