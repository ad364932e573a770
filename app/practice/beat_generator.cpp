#include "app/practice/beat_generator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double clickHertz = 1760;
constexpr double clickSeconds = 0.03;
constexpr double clickLevel = 0.6;

} // namespace

BeatGenerator::BeatGenerator(int sampleRate, int channels, int perMinute)
    : m_sampleRate(sampleRate)
    , m_channels(channels)
    , m_perMinute(perMinute)
{
    // A tone that starts at full level and dies away: a sharp onset the ear places exactly.
    const int length = int(sampleRate * clickSeconds);
    m_click.resize(std::size_t(length));
    for (int at = 0; at < length; ++at) {
        const double time = double(at) / sampleRate;
        const double fade = std::exp(-time / (clickSeconds / 5));
        m_click[std::size_t(at)] = qint16(
            std::lround(32767 * clickLevel * fade * std::cos(2 * std::numbers::pi * clickHertz * time)));
    }
}

void BeatGenerator::setPerMinute(int perMinute)
{
    const qint64 next = beatsBefore(m_position);
    const qint64 last = next > 0 ? beatStart(next - 1) : m_position;
    m_perMinute = perMinute;
    m_anchorBeat = next;
    m_anchorFrame = std::max(m_position, last + qint64(m_sampleRate) * 60 / perMinute);
}

qint64 BeatGenerator::beatStart(qint64 index) const
{
    return m_anchorFrame + (index - m_anchorBeat) * m_sampleRate * 60 / m_perMinute;
}

qint64 BeatGenerator::beatsBefore(qint64 frame) const
{
    // The beats before the anchor began before the tempo changed; a frame played
    // before that change is counted as if it came after.
    if (frame <= m_anchorFrame)
        return m_anchorBeat;
    // The first beat at or after `frame`: ceil((frame − anchor) · perMinute / (rate · 60)).
    const qint64 span = qint64(m_sampleRate) * 60;
    return m_anchorBeat + ((frame - m_anchorFrame) * m_perMinute + span - 1) / span;
}

void BeatGenerator::render(std::span<qint16> samples)
{
    const qint64 frames = qint64(samples.size()) / m_channels;
    const qint64 end = m_position + frames;
    std::fill(samples.begin(), samples.end(), qint16(0));
    // The clicks that sound in this stretch: the one still ringing, and those that start in it.
    const qint64 clickLength = qint64(m_click.size());
    for (qint64 beat = std::max<qint64>(0, beatsBefore(m_position) - 1);; ++beat) {
        const qint64 start = beatStart(beat);
        if (start >= end)
            break;
        const qint64 from = std::max(start, m_position);
        const qint64 to = std::min(start + clickLength, end);
        for (qint64 frame = from; frame < to; ++frame) {
            const qint16 value = m_click[std::size_t(frame - start)];
            for (int channel = 0; channel < m_channels; ++channel)
                samples[std::size_t((frame - m_position) * m_channels + channel)] = value;
        }
    }
    m_position = end;
}
