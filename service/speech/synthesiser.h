#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// Read-aloud with espeak-ng's Mandarin voice, made in memory. espeak-ng keeps one global state
// and is not thread-safe, so every use goes through one lock; it starts on the first use, so the
// service runs without its data until something is read aloud. One object per process.
class Synthesiser final {
public:
    struct Speech final {
        std::vector<std::int16_t> samples; // 16-bit mono
        int sampleRate = 0;
    };

    Synthesiser() = default;
    Synthesiser(const Synthesiser &) = delete;
    Synthesiser &operator=(const Synthesiser &) = delete;

    // 503 when espeak-ng or its Mandarin voice cannot start.
    [[nodiscard]] Speech speak(const std::string &text);

private:
    void start();

    std::mutex m_lock;
    int m_sampleRate = 0; // 0 until started
};
