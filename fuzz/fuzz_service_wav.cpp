// The service's recording reader on any file: nothing but a 400 refusal comes
// out, and samples that read are written and read back unchanged.

#include "fuzz/fuzz_check.h"
#include "service/core/service_failure.h"
#include "service/speech/wav.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// Turns a refusal with status 400 into an empty optional and reports any other status, while other
// exception types pass through uncaught. The entry point reads the input with it, then writes the
// samples out and reads them a second time.
std::optional<std::vector<std::int16_t>> samplesOf(std::string_view file)
{
    try {
        return wav::speechSamples(file);
    } catch (const ServiceFailure &failure) {
        if (failure.status() != 400)
            fuzzCheck::fail("a recording is refused with 400", QString::fromStdString(failure.what()));
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto samples = samplesOf(std::string_view(reinterpret_cast<const char *>(data), size));
    if (!samples)
        return 0;
    // Both limits are themselves allowed lengths.
    if (samples->size() < wav::shortestSamples || samples->size() > wav::longestSamples)
        fuzzCheck::fail("a recording has an allowed length", QString::number(samples->size()));
    const std::string written = wav::fromSamples(*samples, wav::speechSampleRate);
    const auto reread = samplesOf(written);
    // The rewritten file must not be refused either, so an empty result counts as a failure here,
    // unlike for the input.
    if (!reread || *reread != *samples)
        fuzzCheck::fail("written samples read back unchanged", QString::number(samples->size()));
    return 0;
}
