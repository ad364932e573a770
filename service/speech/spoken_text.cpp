#include "service/speech/spoken_text.h"

#include "service/core/text.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace spokenText {

namespace {

bool endsSentence(char32_t c)
{
    return c == U'。' || c == U'！' || c == U'？' || c == U'；' || c == U'!' || c == U'?';
}

// Strips in a fixed order: quote marks, then one heading run, then one bullet, so "> ## Title"
// becomes "Title". A bullet needs the space after it, which leaves "**bold**" for the inline pass.
std::string_view withoutLineMarks(std::string_view line)
{
    const auto skipSpaces = [&line] {
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
    };
    skipSpaces();
    while (!line.empty() && line.front() == '>') {
        line.remove_prefix(1);
        skipSpaces();
    }
    if (line.starts_with('#')) {
        // A line of nothing but "#" gives npos here; the clamp keeps remove_prefix within the
        // line.
        line.remove_prefix(std::min(line.find_first_not_of('#'), line.size()));
        skipSpaces();
    }
    if (line.size() >= 2 && (line[0] == '-' || line[0] == '*' || line[0] == '+') && line[1] == ' ') {
        line.remove_prefix(2);
        skipSpaces();
    }
    return line;
}

// "[text](target)" keeps its text; "![text](target)" too. The "](" and the ")" last found are kept
// and reused while they lie ahead, so a line of many "[" is read once, not once per "[".
class Links final {
public:
    struct Link {
        std::size_t close; // of "]("
        std::size_t end; // of ")"
    };

    explicit Links(std::string_view line)
        : m_line(line)
    {
    }

    // The link that a "[" at `open` begins, if any. Called with `open` growing.
    [[nodiscard]] std::optional<Link> at(std::size_t open)
    {
        if (!m_ahead || (m_ahead->close != none && m_ahead->close < open)) {
            const std::size_t close = m_line.find("](", open);
            std::size_t end = none;
            if (close != none) {
                // The ")" found after an earlier "](" is the first after this one too when it lies beyond.
                const bool reuse = m_ahead && (m_ahead->end == none || m_ahead->end >= close + 2);
                end = reuse ? m_ahead->end : m_line.find(')', close + 2);
            }
            m_ahead = Link { close, end };
        }
        if (m_ahead->close == none || m_ahead->end == none)
            return std::nullopt;
        return m_ahead;
    }

private:
    static constexpr std::size_t none = std::string_view::npos;
    std::string_view m_line;
    std::optional<Link> m_ahead; // the next "](" from the last "[" searched, and the ")" after it
};

std::string withoutInlineMarks(std::string_view line)
{
    Links links(line);
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        const bool struckThrough = c == '~' && i + 1 < line.size() && line[i + 1] == '~';
        const bool image = c == '!' && i + 1 < line.size() && line[i + 1] == '[';
        if (c == '*' || c == '`' || c == '|' || struckThrough || image) {
            i += struckThrough ? 1 : 0;
            continue;
        }
        if (c == '_') {
            const std::size_t run = std::min(line.find_first_not_of('_', i), line.size()) - i;
            if (run >= 2)
                out += "……";
            i += run - 1;
            continue;
        }
        if (c == '[') {
            if (const std::optional<Links::Link> link = links.at(i)) {
                // The text holds no "](", so this reads it once more at most.
                out += withoutInlineMarks(line.substr(i + 1, link->close - i - 1));
                i = link->end;
                continue;
            }
        }
        out.push_back(c);
    }
    return out;
}

} // namespace

std::string withoutMarkdown(std::string_view markdown)
{
    // Marks are ASCII, and no byte of a multi-byte UTF-8 character is, so bytes can be read one by one.
    std::string out;
    std::size_t start = 0;
    // With <= the text after the last line end counts as a line too, so "a" gives "a\n" and empty
    // input gives "\n".
    while (start <= markdown.size()) {
        const std::size_t end = std::min(markdown.find('\n', start), markdown.size());
        const std::string_view line = markdown.substr(start, end - start);
        // Fence lines turn into empty lines; the text between them is kept.
        if (!line.starts_with("```") && !line.starts_with("~~~"))
            out += withoutInlineMarks(withoutLineMarks(line));
        out.push_back('\n');
        start = end + 1;
    }
    return out;
}

void cut(std::string_view text, std::size_t limit, const std::function<void(std::string piece)> &take)
{
    // Units are sentences and lines; a unit that ends a line keeps its line end, so that lines
    // packed into one piece are still heard apart.
    std::vector<std::u32string> units;
    std::u32string unit;
    for (const char32_t c : text::decode(text)) {
        unit.push_back(c);
        if (c == U'\n' || endsSentence(c)) {
            units.push_back(std::move(unit));
            unit.clear();
        }
    }
    units.push_back(std::move(unit));

    std::u32string piece;
    const auto flush = [&] {
        if (std::string kept = text::trim(text::encode(piece)); !kept.empty())
            take(std::move(kept));
        piece.clear();
    };
    for (const std::u32string &next : units) {
        if (piece.size() + next.size() > limit)
            flush();
        std::u32string_view rest(next);
        for (; rest.size() > limit; rest.remove_prefix(limit)) {
            piece = rest.substr(0, limit);
            flush();
        }
        piece += rest;
    }
    flush();
}

std::string asSentence(std::string_view text)
{
    const std::string trimmed = text::trim(text);
    const std::u32string decoded = text::decode(trimmed);
    if (decoded.empty() || endsSentence(decoded.back()) || decoded.back() == U'，' || decoded.back() == U'：'
        || decoded.back() == U'…')
        return trimmed;
    return trimmed + "。";
}

} // namespace spokenText
