/*
 * Turns samples into WAV bytes and WAV bytes back into samples, with one pair of little-endian
 * helpers serving both directions. Reading goes in stages: the RIFF/WAVE marks, a walk over the
 * chunks, the format fields, the length, and only then the copy. Each refusal is a 400 failure.
 */
#include "service/speech/wav.h"

#include "service/core/service_failure.h"

#include <optional>

namespace wav {

namespace {

const std::string notWav = "录音不是有效的WAV文件";
const std::string wrongFormat = "录音格式须为16位、单声道、16000Hz的PCM";
const std::string tooShort = "录音太短，请重新录制。";
const std::string tooLong = "录音超过60秒，请缩短后重试。";

// Lowest byte first, as WAV stores numbers: 16000 in four bytes comes out as 80 3E 00 00.
void putNumber(std::string &out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The caller ensures that `at + size` lies within `bytes`. The cast to unsigned char keeps a byte
// of 0x80 or more from setting the higher bits.
std::uint32_t number(std::string_view bytes, std::size_t at, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// The data chunk and the format it comes under: the last format chunk before it, as each
// one states the samples anew. The walk stops at a chunk that runs past the end of the file.
// Chunks of odd size are followed by a pad byte.
struct Chunks final {
    std::optional<std::string_view> format;
    std::optional<std::string_view> data;
};

Chunks chunks(std::string_view file)
{
    Chunks found;
    // With fewer than 12 bytes the subtraction below would wrap, so the caller checks the size
    // first.
    std::size_t at = 12;
    while (file.size() - at >= 8) {
        const std::uint32_t size = number(file, at + 4, 4);
        if (size > file.size() - at - 8)
            break;
        const std::string_view id = file.substr(at, 4);
        const std::string_view body = file.substr(at + 8, size);
        if (id == "fmt ") {
            found.format = body;
        } else if (id == "data") {
            found.data = body;
            break;
        }
        at += 8 + size + (size & 1U);
        // A last chunk of odd size may lack its pad byte; `at` is then one past the end and would
        // wrap the subtraction in the loop condition.
        if (at > file.size())
            break;
    }
    return found;
}

} // namespace

std::string fromSamples(std::span<const std::int16_t> samples, int sampleRate)
{
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::string file = "RIFF";
    file.reserve(44 + dataBytes);
    // The RIFF size leaves out the first 8 bytes: 1600 samples give 3200 data bytes, 3236 here and
    // a file of 3244.
    putNumber(file, 36 + dataBytes, 4);
    file += "WAVEfmt ";
    putNumber(file, 16, 4);
    putNumber(file, 1, 2); // integer PCM
    putNumber(file, 1, 2); // one channel
    putNumber(file, static_cast<std::uint32_t>(sampleRate), 4);
    putNumber(file, static_cast<std::uint32_t>(sampleRate) * 2, 4);
    putNumber(file, 2, 2); // bytes per frame
    putNumber(file, 16, 2);
    file += "data";
    putNumber(file, dataBytes, 4);
    for (const std::int16_t sample : samples)
        putNumber(file, static_cast<std::uint16_t>(sample), 2);
    return file;
}

std::vector<std::int16_t> speechSamples(std::string_view file)
{
    if (file.size() < 12 || file.substr(0, 4) != "RIFF" || file.substr(8, 4) != "WAVE")
        throw ServiceFailure(400, notWav);
    const Chunks found = chunks(file);
    if (!found.format || found.format->size() < 16 || !found.data)
        throw ServiceFailure(400, notWav);
    const std::string_view format = *found.format;
    const std::string_view data = *found.data;
    const bool speechFormat = number(format, 0, 2) == 1 && number(format, 2, 2) == 1
        && number(format, 4, 4) == speechSampleRate && number(format, 14, 2) == 16;
    if (!speechFormat)
        throw ServiceFailure(400, wrongFormat);
    // An odd last byte is dropped: 3201 bytes still make 1600 samples, the shortest length
    // accepted.
    const std::size_t count = data.size() / 2;
    if (count < shortestSamples)
        throw ServiceFailure(400, tooShort);
    if (count > longestSamples)
        throw ServiceFailure(400, tooLong);
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = static_cast<std::int16_t>(number(data, 2 * i, 2));
    return samples;
}

} // namespace wav
