#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Speech audio in WAV files: what synthesis answers and what recognition accepts.
namespace wav {

// Recordings for recognition: 16-bit mono PCM at 16 000 Hz, 0.1 to 60 seconds.
inline constexpr int speechSampleRate = 16000;
inline constexpr std::size_t shortestSamples = speechSampleRate / 10;
inline constexpr std::size_t longestSamples = speechSampleRate * 60;

// The samples as a complete WAV file: 16-bit mono PCM at `sampleRate`.
[[nodiscard]] std::string fromSamples(std::span<const std::int16_t> samples, int sampleRate);

// The samples of a recording for recognition. 400 with a Chinese text for the learner unless it is
// a RIFF/WAVE file of integer PCM in the speech format, of an allowed length.
[[nodiscard]] std::vector<std::int16_t> speechSamples(std::string_view file);

} // namespace wav
