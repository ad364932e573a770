#include "app/data/history_encoder.h"

#include <string>
#include <utility>

namespace {

// Gathers small pieces into writes of about this size.
constexpr std::size_t pieceSize = std::size_t(1) << 20;

// Hands out the array text. Turns whose texts lie one after the other in the file
// they were read from, separated by a comma, go out as that stretch of the file,
// without a copy; the rest is gathered into larger pieces.
class Gathered final {
public:
    explicit Gathered(const HistoryEncoder::Write &write)
        : m_write(write)
    {
        m_buffer.reserve(pieceSize);
    }

    // The turn's text must stay alive until the end of the encoding.
    void addTurn(std::string_view text)
    {
        const bool follows = !m_stretch.empty() && text.data() == m_stretch.data() + m_stretch.size() + 1
            && m_stretch.data()[m_stretch.size()] == ',';
        if (follows) {
            m_stretch = std::string_view(m_stretch.data(), m_stretch.size() + 1 + text.size());
            return;
        }
        if (m_turns++ > 0)
            add(",");
        m_stretch = text;
    }
    void add(std::string_view text)
    {
        endStretch();
        if (m_buffer.size() + text.size() > pieceSize)
            flush();
        if (text.size() >= pieceSize)
            m_write(text);
        else
            m_buffer.append(text);
    }
    void flush()
    {
        endStretch();
        if (!m_buffer.empty())
            m_write(m_buffer);
        m_buffer.clear();
    }

private:
    void endStretch()
    {
        const std::string_view stretch = std::exchange(m_stretch, {});
        if (!stretch.empty())
            add(stretch);
    }

    const HistoryEncoder::Write &m_write;
    std::string m_buffer;
    std::string_view m_stretch;
    std::size_t m_turns = 0;
};

} // namespace

HistoryEncoder::Kept HistoryEncoder::take(const StudyTurn &turn) const
{
    if (turn.source && turn.source->holds(turn))
        return turn.source;
    if (const auto found = m_kept.find(turn.lesson.get());
        found != m_kept.end() && found->second->holds(turn))
        return found->second;
    auto text = std::make_shared<const std::string>(turn.toJson().dump());
    return std::make_shared<const TurnText>(TurnText { text, *text, turn.lesson, turn.question, turn.mode });
}

// For turns made or changed since they were read, the same bytes as dumping the
// array of the turns' JSON forms.
void HistoryEncoder::encode(const std::vector<StudyTurn> &turns, const Write &write)
{
    // Every text stays alive until the last piece is out (an answer in two turns
    // is kept once in the map).
    std::vector<Kept> texts;
    texts.reserve(turns.size());
    Gathered out(write);
    out.add("[");
    for (const StudyTurn &turn : turns) {
        texts.push_back(take(turn));
        out.addTurn(texts.back()->text);
    }
    out.add("]");
    out.flush();
    std::unordered_map<const LearningAnswer *, Kept> kept;
    kept.reserve(turns.size());
    for (Kept &text : texts)
        kept.insert_or_assign(text->lesson.get(), std::move(text));
    m_kept = std::move(kept);
}
