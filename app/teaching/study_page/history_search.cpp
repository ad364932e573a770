/*
 * Searches turns by text with two stores derived from them: one folded string per turn, and for
 * each character a row of bits for the turns that contain it. Turns are folded in order, so the
 * number of folded strings tells how far both stores reach. A query is cut into terms, the bits
 * rule out turns that lack one of its characters, and a substring test settles the rest. The last
 * terms and matches are kept for the next query or appended turn to build on.
 */
#include "app/teaching/study_page/history_search.h"

#include "app/core/json.h"
#include "app/data/history_release.h"

#include <QStringList>

#include <algorithm>

namespace {

std::string folded(const QString &text)
{
    return text.toCaseFolded().toStdString();
}

bool hasBit(const std::vector<std::uint64_t> &bits, std::size_t index)
{
    return index / 64 < bits.size() && (bits[index / 64] >> (index % 64)) & 1;
}

// Every text of a lesson a learner reads: title, sections, quiz; not its kinds or references.
void gatherText(const Json &value, QString &into)
{
    if (value.is_string()) {
        into += QString::fromStdString(value.get_ref<const std::string &>());
        // The line break after each string keeps a term from matching across two of them, as terms
        // never contain white space.
        into += u'\n';
    } else if (value.is_array()) {
        for (const Json &item : value)
            gatherText(item, into);
    } else if (value.is_object()) {
        for (const auto &[key, item] : value.items()) {
            if (key != "kind" && key != "evidence_ids")
                gatherText(item, into);
        }
    }
}

// Only turns whose characters the index already matched get here, so a plain find serves.
bool contains(const std::string &text, const std::string &term)
{
    return text.find(term) != std::string::npos;
}

// Each old term inside some new one: the new matches are among the old.
bool narrows(const std::vector<std::string> &newer, const std::vector<std::string> &older)
{
    // Going from "推" to "推手" narrows, and so does adding a second term; going back to "推" does
    // not. An empty older list would give true, so find rules that out first.
    return std::all_of(older.begin(), older.end(), [&](const std::string &old) {
        return std::any_of(newer.begin(), newer.end(),
            [&](const std::string &term) { return term.find(old) != std::string::npos; });
    });
}

// Answers are Markdown: the marks of emphasis and code sit inside phrases the learner
// reads as one ("**推法**要点" shows as 推法要点), so they are left out of the search.
void dropInlineMarks(QString &text)
{
    text.remove(u'*');
    text.remove(u'`');
    text.remove(QStringLiteral("~~"));
    text.remove(QStringLiteral("__"));
}

QString foldedText(const StudyTurn &turn)
{
    QString answer;
    if (const QuickAnswer *quick = turn.asQuick())
        answer = quick->title + u'\n' + quick->text;
    else if (const Lesson *lesson = turn.asLesson())
        gatherText(lesson->data(), answer);
    // Only the answer loses its marks; the question stays as typed. Folding covers both, so the
    // text compares with terms folded the same way.
    dropInlineMarks(answer);
    return (turn.question + u'\n' + answer).toCaseFolded();
}

// Each character once.
std::vector<char32_t> charactersOf(const QString &text)
{
    std::vector<char32_t> characters;
    characters.reserve(std::size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A character outside the basic plane takes two UTF-16 units. Joined here, it gets the
        // same key that toUcs4 gives it in candidates.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            characters.push_back(QChar::surrogateToUcs4(text[i], text[i + 1]));
            ++i;
        } else {
            characters.push_back(text[i].unicode());
        }
    }
    std::sort(characters.begin(), characters.end());
    characters.erase(std::unique(characters.begin(), characters.end()), characters.end());
    return characters;
}

} // namespace

std::string HistorySearch::searchText(const StudyTurn &turn)
{
    return foldedText(turn).toStdString();
}

std::vector<std::string> HistorySearch::terms(const QString &query)
{
    std::vector<std::string> found;
    // Any space separates words, also the full-width one of Chinese input.
    for (const QString &term : query.simplified().split(u' ', Qt::SkipEmptyParts))
        found.push_back(folded(term));
    return found;
}

HistorySearch::~HistorySearch()
{
    releaseHistory(std::move(m_turns));
}

void HistorySearch::setTurns(const std::vector<StudyTurn> &turns)
{
    m_turns = turns;
    // Bits and matches are stored by turn index, so those of the old turns would point at the
    // wrong ones here.
    m_folded.clear();
    m_turnsWith.clear();
    m_lastTerms.clear();
    m_found.clear();
    m_searched = 0;
}

bool HistorySearch::append(const StudyTurn &turn)
{
    m_turns.push_back(turn);
    if (m_lastTerms.empty())
        return true;
    const int index = int(m_turns.size()) - 1;
    foldUpTo(m_turns.size());
    const bool found = holds(index, m_lastTerms);
    // The kept result can take in the new turn only if it covered all those before. With 10 turns
    // searched, the new one has index 10 and goes to the front, as matches run newest first.
    if (found && m_searched == m_turns.size() - 1)
        m_found.insert(m_found.begin(), index);
    if (m_searched == m_turns.size() - 1)
        ++m_searched;
    return found;
}

const std::vector<int> &HistorySearch::find(const QString &query)
{
    std::vector<std::string> wanted = terms(query);
    const int count = int(m_turns.size());
    std::vector<int> found;
    if (wanted.empty()) {
        // Everything, without folding anything.
        found.resize(m_turns.size());
        for (int index = 0; index < count; ++index)
            found[std::size_t(index)] = count - 1 - index;
        m_lastTerms.clear();
        m_found = std::move(found);
        m_searched = m_turns.size();
        return m_found;
    }
    // Both candidates and holds read what folding leaves behind, so every turn must be folded
    // before they run.
    foldUpTo(m_turns.size());
    const TurnBits possible = candidates(query);
    // A one-character term is known from the index alone.
    const bool exact = std::all_of(wanted.begin(), wanted.end(),
        [](const std::string &term) { return QString::fromStdString(term).toUcs4().size() == 1; });
    const auto check = [&](int index) {
        if (hasBit(possible, std::size_t(index)) && (exact || holds(index, wanted)))
            found.push_back(index);
    };
    // The last matches can stand in for all turns only if they covered every turn and the new
    // terms are at least as strict. Both loops keep the order newest first.
    if (!m_lastTerms.empty() && m_searched == m_turns.size() && narrows(wanted, m_lastTerms)) {
        for (int index : m_found)
            check(index);
    } else {
        for (int index = count - 1; index >= 0; --index)
            check(index);
    }
    // Stored only now, because the loops above still read the old matches and the wanted terms.
    m_lastTerms = std::move(wanted);
    m_found = std::move(found);
    m_searched = m_turns.size();
    return m_found;
}

bool HistorySearch::prepare(std::size_t count)
{
    // With 120 turns and 50 a call, the folded count goes 50, 100, 120, and the third call returns
    // false.
    foldUpTo(std::min(m_turns.size(), m_folded.size() + count));
    return m_folded.size() < m_turns.size();
}

std::size_t HistorySearch::foldedBytes() const
{
    std::size_t bytes = 0;
    for (const std::string &text : m_folded)
        bytes += text.capacity();
    for (const auto &[character, bits] : m_turnsWith)
        bytes += sizeof(character) + bits.capacity() * sizeof(std::uint64_t);
    return bytes;
}

void HistorySearch::foldUpTo(std::size_t count)
{
    m_folded.reserve(m_turns.size());
    while (m_folded.size() < count) {
        const std::size_t index = m_folded.size();
        const QString text = foldedText(m_turns[index]);
        m_folded.push_back(text.toStdString());
        // Turn 130 sets bit 2 of word 2. Text and bits are added in the same step, so one count
        // serves both.
        const std::size_t word = index / 64;
        const std::uint64_t bit = std::uint64_t(1) << (index % 64);
        for (const char32_t character : charactersOf(text)) {
            TurnBits &bits = m_turnsWith[character];
            if (bits.size() <= word)
                bits.resize(word + 1);
            bits[word] |= bit;
        }
    }
}

HistorySearch::TurnBits HistorySearch::candidates(const QString &query) const
{
    // Starts with every turn and strikes out those lacking a character; 70 turns need (70 + 63) /
    // 64 = 2 words. Spare bits past the last turn may stay set, but find asks only for real
    // indices.
    TurnBits found((m_turns.size() + 63) / 64, ~std::uint64_t(0));
    for (const char32_t character : query.toCaseFolded().toUcs4()) {
        if (QChar::isSpace(character))
            continue;
        // A character that no turn holds clears every word. A row may also be shorter than the
        // history, and its absent words count as zero.
        const auto with = m_turnsWith.find(character);
        for (std::size_t word = 0; word < found.size(); ++word)
            found[word] &= with == m_turnsWith.end() || word >= with->second.size() ? 0 : with->second[word];
    }
    return found;
}

bool HistorySearch::holds(int turnIndex, const std::vector<std::string> &terms) const
{
    // The turn must be folded already; append and find see to that with foldUpTo.
    const std::string &text = m_folded[std::size_t(turnIndex)];
    return std::all_of(
        terms.begin(), terms.end(), [&](const std::string &term) { return contains(text, term); });
}
