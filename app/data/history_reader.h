#pragma once

#include "app/core/json.h"
#include "app/data/file_bytes.h"
#include "app/data/models.h"

#include <memory>
#include <vector>

// The turns of a history file's text (a JSON array of turns), read in one pass
// straight into the records: only a lesson's data becomes a JSON tree. Each turn keeps its text in `bytes`
// for the next save. The failures are those of reading the whole tree first: malformed JSON, and also nesting
// deeper than jsonDepthLimit and integers outside the signed 64-bit range, is the format failure
// "学习记录不是有效的 JSON"; then the turns' own failures in order; then a type failure when the text is not
// a list or holds items that are not objects.
[[nodiscard]] std::vector<StudyTurn> readHistoryTurns(const std::shared_ptr<const FileBytes> &bytes);
