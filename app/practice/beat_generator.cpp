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
    m_perMinute = perMinute;
    m_anchorBeat = next;
    m_anchorFrame = m_lastClick ? std::max(m_position, *m_lastClick + qint64(m_sampleRate) * 60 / perMinute)
                                : m_position;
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
    const auto sound = [&](qint64 start) {
        const qint64 to = std::min(start + qint64(m_click.size()), end);
        for (qint64 frame = std::max(start, m_position); frame < to; ++frame) {
            const qint16 value = m_click[std::size_t(frame - start)];
            for (int channel = 0; channel < m_channels; ++channel)
                samples[std::size_t((frame - m_position) * m_channels + channel)] = value;
        }
    };
    // The click still ringing from before, then those that start in this stretch.
    if (m_lastClick)
        sound(*m_lastClick);
    for (qint64 beat = beatsBefore(m_position); beatStart(beat) < end; ++beat) {
        m_lastClick = beatStart(beat);
        sound(*m_lastClick);
    }
    m_position = end;
}
