#pragma once

#include <QtGlobal>

#include <optional>
#include <span>
#include <vector>

// The metronome's sound, generated sample by sample: a short click at the start of
// every beat. Beat k after the last tempo change starts at the frame
// anchor + floor(k · rate · 60 / perMinute), computed in whole numbers, so the
// beat never drifts by more than one frame however long it plays.
class BeatGenerator final {
public:
    BeatGenerator(int sampleRate, int channels, int perMinute);

    [[nodiscard]] int sampleRate() const { return m_sampleRate; }
    [[nodiscard]] int perMinute() const { return m_perMinute; }
    // Frames rendered so far.
    [[nodiscard]] qint64 position() const { return m_position; }

    // A new tempo from the next beat on: it comes one new period after the last
    // beat, or at once when that time has passed.
    void setPerMinute(int perMinute);
    // The frame at which beat `index` (counted from the start) begins, at the tempo set now.
    [[nodiscard]] qint64 beatStart(qint64 index) const;
    // How many beats began before `frame`.
    [[nodiscard]] qint64 beatsBefore(qint64 frame) const;

    // Fills `samples` (interleaved, 16-bit) with the next frames.
    void render(std::span<qint16> samples);

private:
    int m_sampleRate;
    int m_channels;
    int m_perMinute;
    std::vector<qint16> m_click;
    qint64 m_position = 0;
    // The tempo counts from this beat, which starts at this frame.
    qint64 m_anchorBeat = 0;
    qint64 m_anchorFrame = 0;
    std::optional<qint64> m_lastClick; // where the last click began, which may still ring
};
