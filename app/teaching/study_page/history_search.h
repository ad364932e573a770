#pragma once

#include "app/data/models.h"

#include <QString>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// Finds turns by their question, title and answer text as the learner types.
// Each turn's text is folded once (case-folded, UTF-8) ahead of the search, and
// each character notes the turns that hold it: a keystroke scans only the turns
// holding every character of the query (none for a character never seen), and a
// query that narrows the last one looks only among the last matches.
class HistorySearch final {
public:
    HistorySearch() = default;
    HistorySearch(const HistorySearch &) = delete;
    HistorySearch &operator=(const HistorySearch &) = delete;
    ~HistorySearch();

    void setTurns(const std::vector<StudyTurn> &turns);
    // Adds a turn; true when it holds every term of the last query (then it leads
    // that query's result), as it does when there is none.
    bool append(const StudyTurn &turn);

    // The turns holding every whitespace-separated term of `query` (case-insensitive),
    // as oldest-first indices, newest first; all of them for a blank query.
    [[nodiscard]] const std::vector<int> &find(const QString &query);

    // Folds up to `count` more turns ahead of the first search, so that no keystroke
    // pays for it; false once every turn is folded.
    bool prepare(std::size_t count);
    // The memory the folded texts take.
    [[nodiscard]] std::size_t foldedBytes() const;

    // What is searched in a turn: question, title and answer text, folded.
    [[nodiscard]] static std::string searchText(const StudyTurn &turn);
    [[nodiscard]] static std::vector<std::string> terms(const QString &query);

private:
    using TurnBits = std::vector<std::uint64_t>; // bit i: turn i

    void foldUpTo(std::size_t count);
    [[nodiscard]] bool holds(int turnIndex, const std::vector<std::string> &terms) const;
    // The turns holding every character of `query`'s terms; every turn for none.
    [[nodiscard]] TurnBits candidates(const QString &query) const;

    std::vector<StudyTurn> m_turns; // cheap copies: shared strings and answers
    std::vector<std::string> m_folded; // the first turns' search texts
    std::unordered_map<char32_t, TurnBits> m_turnsWith; // by folded character
    std::vector<std::string> m_lastTerms;
    std::vector<int> m_found;
    std::size_t m_searched = 0; // turns the last result covers
};
