// The parts an answer is read aloud in, from any JSON: nothing but a 400 refusal
// comes out; every part is text to hear, without the marks the voice would read,
// short enough to stop after; and the quiz's answer only adds parts at the end.

#include "fuzz/fuzz_check.h"
#include "service/core/service_failure.h"
#include "service/core/text.h"
#include "service/speech/speech_parts.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace {

std::optional<std::vector<std::string>> partsOf(const Json &answer, bool revealAnswer)
{
    try {
        return speechParts(answer, revealAnswer);
    } catch (const ServiceFailure &failure) {
        if (failure.status() != 400)
            fuzzCheck::fail("an answer is refused with 400", QString::fromStdString(failure.what()));
        return std::nullopt;
    }
}

void checkParts(const std::vector<std::string> &parts)
{
    if (parts.size() > mostSpeechParts)
        fuzzCheck::fail("an answer has a bounded number of parts", QString::number(parts.size()));
    for (const std::string &part : parts) {
        if (text::isBlank(part) || text::length(part) > comfortablePartLength
            || part.find_first_of("*`|") != std::string::npos)
            fuzzCheck::fail("a part is short text without marks", QString::fromStdString(part));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const Json answer = Json::parse(data, data + size, nullptr, false);
    if (answer.is_discarded())
        return 0;
    const auto hidden = partsOf(answer, false);
    const auto revealed = partsOf(answer, true);
    if (hidden)
        checkParts(*hidden);
    if (revealed)
        checkParts(*revealed);
    if (revealed
        && (!hidden || hidden->size() > revealed->size()
            || !std::equal(hidden->begin(), hidden->end(), revealed->begin())))
        fuzzCheck::fail(
            "the quiz's answer only adds parts at the end", QString::fromStdString(answer.dump()));
    return 0;
}
