#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// UTF-8 helpers. Inputs come from parsed JSON or our own corpus, so they are valid UTF-8;
// a stray byte decodes as U+FFFD rather than failing.
namespace text {

[[nodiscard]] std::u32string decode(std::string_view utf8);
[[nodiscard]] std::string encode(std::u32string_view codePoints);
[[nodiscard]] std::size_t length(std::string_view utf8);
// The first `count` code points.
[[nodiscard]] std::string cut(std::string_view utf8, std::size_t count);
[[nodiscard]] std::string trim(std::string_view utf8);
[[nodiscard]] bool isBlank(std::string_view utf8);
[[nodiscard]] bool contains(std::string_view haystack, std::string_view needle);
// Sentences ending in 。！？; (the mark stays with its sentence); a tail without a mark counts too.
[[nodiscard]] std::vector<std::string> sentences(std::string_view utf8);
// The part before the first Chinese comma or colon, for short card lines.
[[nodiscard]] std::string firstClause(std::string_view utf8);
[[nodiscard]] std::string join(const std::vector<std::string> &parts, std::string_view separator);

} // namespace text
