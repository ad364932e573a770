/*
 * Turns Markdown answers into plain text for a speech engine and divides it into pieces.
 * withoutMarkdown goes line by line, taking off leading marks first and inline marks second. cut
 * works on decoded characters instead of bytes, so a piece does not end inside a UTF-8 character.
 * The functions share no state.
 */
#include "service/speech/spoken_text.h"

#include "service/core/text.h"

#include <algorithm>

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

// "[text](target)" keeps its text; "![text](target)" too.
std::size_t linkEnd(std::string_view line, std::size_t open)
{
    const std::size_t close = line.find("](", open);
    if (close == std::string_view::npos)
        return std::string_view::npos;
    return line.find(')', close + 2);
}

std::string withoutInlineMarks(std::string_view line)
{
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
            // Stops on the run's last underscore, since the loop's own increment steps past it.
            i += run - 1;
            continue;
        }
        if (c == '[') {
            if (const std::size_t end = linkEnd(line, i); end != std::string_view::npos) {
                const std::size_t close = line.find("](", i);
                out += withoutInlineMarks(line.substr(i + 1, close - i - 1));
                i = end;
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

// Packs units greedily: with a limit of 5, "你好。再见。" has units of 3 and 3, and 6 is over the limit,
// so two pieces result. limit must be at least 1, because the splitting loop shortens the unit by
// limit each round.
std::vector<std::string> cut(std::string_view text, std::size_t limit)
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

    std::vector<std::string> pieces;
    std::u32string piece;
    const auto flush = [&] {
        if (std::string kept = text::trim(text::encode(piece)); !kept.empty())
            pieces.push_back(std::move(kept));
        piece.clear();
    };
    for (std::u32string &next : units) {
        if (piece.size() + next.size() > limit)
            flush();
        while (next.size() > limit) {
            // piece is empty here, as a unit above the limit has just forced a flush. 450
            // characters at a limit of 200 give 200, 200 and a rest of 50 that later units may
            // join.
            piece = next.substr(0, limit);
            flush();
            next.erase(0, limit);
        }
        piece += next;
    }
    flush();
    return pieces;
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
