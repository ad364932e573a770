#pragma once

#include <QByteArray>

// Speech audio: 16-bit signed little-endian PCM, 16 000 samples a second, one channel.
namespace speechAudio {
inline constexpr int sampleRate = 16000;
inline constexpr int bytesPerSecond = 32000;
inline constexpr qsizetype shortestBytes = 3200; // 0.1 s
inline constexpr qsizetype longestBytes = 1920000; // 60 s
} // namespace speechAudio

// The WAV file recognition expects: a 44-byte header, then the samples unchanged.
// Fails with an InputFailure carrying the learner's text when the capture is
// empty, shorter than 0.1 s, longer than 60 s or of odd length.
[[nodiscard]] QByteArray pcmToWav(const QByteArray &pcm);

// The audio of a PCM WAV file as its header describes it.
struct WavAudio final {
    enum class Samples { integer, floatingPoint };

    Samples samples = Samples::integer;
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    QByteArray data; // interleaved frames, little-endian

    [[nodiscard]] int bytesPerFrame() const { return channels * bitsPerSample / 8; }
    // Whether the samples can be read as described: 1 to 8 channels of whole-byte
    // integers of 8 to 32 bits, or of 32-bit floats.
    [[nodiscard]] bool wellFormed() const
    {
        const bool sampleSize = samples == Samples::floatingPoint
            ? bitsPerSample == 32
            : bitsPerSample % 8 == 0 && bitsPerSample >= 8 && bitsPerSample <= 32;
        return sampleSize && channels >= 1 && channels <= 8;
    }
};

// A WAV file of the audio: a 44-byte header, then the data unchanged.
[[nodiscard]] QByteArray writeWav(const WavAudio &audio);

// Reads a RIFF/WAVE file of integer PCM (8, 16, 24 or 32 bits) or 32-bit float
// samples, skipping chunks it does not need. Anything else is a FormatFailure.
[[nodiscard]] WavAudio readWav(const QByteArray &file);

// The audio as speech PCM: channels mixed down, resampled to 16 kHz, 16 bits.
[[nodiscard]] QByteArray toSpeechPcm(const WavAudio &audio);
