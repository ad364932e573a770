#pragma once

#include "app/data/models.h"

#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

// Encodes a history as the JSON array of its turns, handing the text out in large
// pieces. The whole history is saved after every answer, so it keeps the text of
// each turn and reuses it while the turn has the same answer object (answers are
// immutable and shared) and the same question and mode: saving a long history
// then encodes only the new turns. A turn read from a file brings the text it was
// read from, so the first save after a load copies bytes too. The kept text costs
// about the size of the file in memory, shared with the turns read.
// One encoding at a time (history writes are queued); any thread.
class HistoryEncoder final {
public:
    using Write = std::function<void(std::string_view piece)>;

    void encode(const std::vector<StudyTurn> &turns, const Write &write);

private:
    using Kept = std::shared_ptr<const TurnText>;

    [[nodiscard]] Kept take(const StudyTurn &turn) const;

    // By answer; each entry holds its answer, so no address is reused while kept.
    std::unordered_map<const LearningAnswer *, Kept> m_kept;
};
