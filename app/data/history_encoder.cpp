#include "app/data/history_encoder.h"

#include <string>
#include <utility>

namespace {

// Gathers small pieces into writes of about this size.
constexpr std::size_t pieceSize = std::size_t(1) << 20;

class Gathered final {
public:
    explicit Gathered(const HistoryEncoder::Write &write)
        : m_write(write)
    {
        m_buffer.reserve(pieceSize);
    }

    void add(std::string_view text)
    {
        if (m_buffer.size() + text.size() > pieceSize)
            flush();
        if (text.size() >= pieceSize)
            m_write(text);
        else
            m_buffer.append(text);
    }
    void flush()
    {
        if (!m_buffer.empty())
            m_write(m_buffer);
        m_buffer.clear();
    }

private:
    const HistoryEncoder::Write &m_write;
    std::string m_buffer;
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
    std::unordered_map<const LearningAnswer *, Kept> kept;
    kept.reserve(turns.size());
    Gathered out(write);
    out.add("[");
    for (std::size_t index = 0; index < turns.size(); ++index) {
        Kept turn = take(turns[index]);
        if (index > 0)
            out.add(",");
        out.add(turn->text);
        kept.insert_or_assign(turns[index].lesson.get(), std::move(turn));
    }
    out.add("]");
    out.flush();
    m_kept = std::move(kept);
}
