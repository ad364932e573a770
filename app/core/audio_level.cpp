#include "app/core/audio_level.h"

#include <qendian.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double fullScale = 32768;

double decibels(double share)
{
    return share > 0 ? std::max(AudioLevel::floorDb, 20 * std::log10(share)) : AudioLevel::floorDb;
}

} // namespace

AudioLevel audioLevel(QByteArrayView pcm)
{
    const qsizetype samples = pcm.size() / 2;
    if (samples == 0)
        return {};
    double squares = 0;
    int peak = 0;
    for (qsizetype index = 0; index < samples; ++index) {
        const int sample = qFromLittleEndian<qint16>(pcm.data() + index * 2);
        squares += double(sample) * sample;
        peak = std::max(peak, std::abs(sample));
    }
    return AudioLevel { decibels(std::sqrt(squares / double(samples)) / fullScale),
        decibels(peak / fullScale) };
}
