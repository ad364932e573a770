#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// Answer text made ready for the ear.
namespace spokenText {

// The Markdown marks dropped (headings, quotes, bullets, emphasis, code marks, link targets), so
// the voice does not read "#" or "*"; line ends stay. A blank to fill in ("____") becomes a pause.
[[nodiscard]] std::string withoutMarkdown(std::string_view markdown);

// The text in pieces of at most `limit` characters, cut after sentence ends (。！？；!?) and at line
// ends, handed to `take` in order; a sentence longer than the limit is cut within it. Blank pieces
// are left out. An exception from `take` ends the cutting there.
void cut(std::string_view text, std::size_t limit, const std::function<void(std::string piece)> &take);

// The text with a full stop unless it already ends in a mark, so that a title or heading is
// heard as a sentence of its own.
[[nodiscard]] std::string asSentence(std::string_view text);

} // namespace spokenText
