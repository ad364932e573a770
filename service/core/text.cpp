/*
 * Converts between UTF-8 and code points and builds the text helpers on that pair. Functions that
 * count, cut, trim or split decode first, so a multi-byte Chinese character is handled as one
 * unit, and they encode the part they keep. Searching and joining work on the bytes directly.
 */
#include "service/core/text.h"

#include <algorithm>

namespace text {

namespace {

constexpr char32_t replacement = 0xFFFD;

// Length of the sequence a lead byte starts, or 0 for a byte that cannot lead.
std::size_t sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 0;
}

bool isSpace(char32_t c)
{
    // 0x3000 is the full-width space used in Chinese text.
    return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == U'\f' || c == U'\v' || c == 0x3000;
}

} // namespace

std::u32string decode(std::string_view utf8)
{
    std::u32string result;
    result.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t size = sequenceLength(lead);
        // A byte that cannot lead, or a sequence running past the end, costs one U+FFFD and one
        // byte, so decoding resumes at the next byte. A text ending in E4 B8 therefore yields two
        // replacements.
        if (size == 0 || i + size > utf8.size()) {
            result.push_back(replacement);
            ++i;
            continue;
        }
        // The shift leaves just the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for two,
        // three or four bytes. For E4 B8 AD this gives 4, then 0x138, then 0x4E2D (中).
        char32_t c = size == 1 ? lead : lead & (0x7F >> size);
        for (std::size_t k = 1; k < size; ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        result.push_back(c);
        i += size;
    }
    return result;
}

std::string encode(std::u32string_view codePoints)
{
    std::string result;
    // Chinese characters mostly take three bytes each; four-byte ones may still make the string
    // grow.
    result.reserve(codePoints.size() * 3);
    for (const char32_t c : codePoints) {
        if (c < 0x80) {
            result.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            // The first byte takes the bits above the low six, the next one the low six: U+00E9
            // becomes C3 A9.
            result.push_back(static_cast<char>(0xC0 | (c >> 6)));
            result.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            result.push_back(static_cast<char>(0xE0 | (c >> 12)));
            result.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            result.push_back(static_cast<char>(0xF0 | (c >> 18)));
            result.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return result;
}

std::size_t length(std::string_view utf8)
{
    return decode(utf8).size();
}

std::string cut(std::string_view utf8, std::size_t count)
{
    const std::u32string decoded = decode(utf8);
    // A text that already fits comes back byte for byte, without being encoded again.
    return decoded.size() <= count ? std::string(utf8)
                                   : encode(std::u32string_view(decoded).substr(0, count));
}

std::string trim(std::string_view utf8)
{
    const std::u32string decoded = decode(utf8);
    const auto first = std::find_if_not(decoded.begin(), decoded.end(), isSpace);
    // base() turns the reverse position into one past the last non-space character. In an
    // all-space text first is the end and last the beginning, so the test below fails and the
    // result is empty.
    const auto last = std::find_if_not(decoded.rbegin(), decoded.rend(), isSpace).base();
    return first < last ? encode(std::u32string(first, last)) : std::string();
}

bool isBlank(std::string_view utf8)
{
    return trim(utf8).empty();
}

bool contains(std::string_view haystack, std::string_view needle)
{
    // find reports an empty needle at position 0; here it counts as no match.
    return !needle.empty() && haystack.find(needle) != std::string_view::npos;
}

std::vector<std::string> sentences(std::string_view utf8)
{
    std::vector<std::string> result;
    std::u32string current;
    const auto flush = [&] {
        // Pieces that are only white space are dropped, but a lone mark is kept: 好！！ gives 好！ and
        // ！.
        const std::string sentence = trim(encode(current));
        if (!sentence.empty())
            result.push_back(sentence);
        current.clear();
    };
    for (const char32_t c : decode(utf8)) {
        current.push_back(c);
        if (c == U'。' || c == U'！' || c == U'？' || c == U'；')
            flush();
    }
    // Adds the tail after the last mark; when the text ends with a mark, nothing is left to add.
    flush();
    return result;
}

std::string firstClause(std::string_view utf8)
{
    const std::u32string decoded = decode(utf8);
    // Without any of these marks the whole text is returned; a text that opens with one gives an
    // empty string.
    const auto end = std::find_if(decoded.begin(), decoded.end(),
        [](char32_t c) { return c == U'，' || c == U'：' || c == U'。' || c == U'；'; });
    return encode(std::u32string(decoded.begin(), end));
}

std::string join(const std::vector<std::string> &parts, std::string_view separator)
{
    std::string result;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            result += separator;
        result += parts[i];
    }
    return result;
}

} // namespace text
