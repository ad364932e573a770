#pragma once

#include "app/data/models.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Encodes a history as the compact JSON array of its turns, handing the text out
// in large pieces. The whole history is saved after every answer, so it keeps the
// text of each turn and reuses it while the turn has the same answer object
// (answers are immutable and shared) and the same question and mode: saving a
// long history then encodes only the new turns. The kept text costs about the
// size of the file in memory.
// One encoding at a time (history writes are queued); any thread.
class HistoryEncoder final {
public:
    using Write = std::function<void(std::string_view piece)>;

    void encode(const std::vector<StudyTurn> &turns, const Write &write);

private:
    struct Kept {
        std::weak_ptr<const LearningAnswer> answer;
        QString question;
        QString mode;
        std::string text;
    };

    [[nodiscard]] Kept take(const StudyTurn &turn);

    std::unordered_map<const LearningAnswer *, Kept> m_kept;
};
