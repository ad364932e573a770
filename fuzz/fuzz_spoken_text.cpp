// Answer text made ready for the ear, from any bytes: the marks the voice would
// read go and the lines stay; the pieces keep every character that is not space,
// in order, each trimmed and within its limit; a sentence ends in a mark.

#include "fuzz/fuzz_check.h"
#include "service/core/text.h"
#include "service/speech/spoken_text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

bool isSpace(char32_t c)
{
    return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == U'\f' || c == U'\v' || c == 0x3000;
}

std::u32string withoutSpace(std::u32string text)
{
    text.erase(std::remove_if(text.begin(), text.end(), isSpace), text.end());
    return text;
}

QString shown(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses the piece length.
    const std::size_t limit = std::size_t(data[0] % 64) + 1;
    const std::string_view text(reinterpret_cast<const char *>(data) + 1, size - 1);

    const std::string plain = spokenText::withoutMarkdown(text);
    if (plain.find_first_of("*`|") != std::string::npos
        || std::count(plain.begin(), plain.end(), '\n') != std::count(text.begin(), text.end(), '\n') + 1)
        fuzzCheck::fail("the marks go and the lines stay", shown(plain));

    std::u32string joined;
    spokenText::cut(text, limit, [&](const std::string &piece) {
        const std::u32string decoded = text::decode(piece);
        if (decoded.empty() || decoded.size() > limit || isSpace(decoded.front()) || isSpace(decoded.back()))
            fuzzCheck::fail("a piece is trimmed text within its limit", shown(piece));
        joined += decoded;
    });
    if (withoutSpace(joined) != withoutSpace(text::decode(text)))
        fuzzCheck::fail("the pieces keep every character but space", shown(text));

    const std::string sentence = spokenText::asSentence(text);
    if (sentence.empty() != text::isBlank(text))
        fuzzCheck::fail("only blank text is no sentence", shown(sentence));
    return 0;
}
