#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <span>
#include <string>

struct ps_decoder_s;

// Dictation with PocketSphinx and its US English model: it recognises English only. The decoder
// takes seconds and tens of megabytes to load, so it is made once, on the first recording, and
// one recording is decoded at a time.
class Recogniser final {
public:
    // The folder holds the acoustic model en-us/, en-us.lm.bin and cmudict-en-us.dict.
    explicit Recogniser(std::filesystem::path modelFolder);
    ~Recogniser();
    Recogniser(const Recogniser &) = delete;
    Recogniser &operator=(const Recogniser &) = delete;

    // The words heard in 16 kHz mono samples, trimmed; empty when none. 503 when the model cannot load.
    [[nodiscard]] std::string recognise(std::span<const std::int16_t> samples);

private:
    void load();

    const std::filesystem::path m_modelFolder;
    std::mutex m_lock;
    ps_decoder_s *m_decoder = nullptr;
};
