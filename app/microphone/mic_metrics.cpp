/*
 * Condenses raw capture bytes into running counters and derives a verdict, a ranking figure and a
 * text from them. `add` is fed during a capture and keeps half samples and half windows between
 * calls. `micVerdict` reads the counters when the capture is over, and `recommendMicrophone` ranks
 * only the results whose verdict was clear sound.
 */
#include "app/microphone/mic_metrics.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

void MicMetrics::add(QByteArrayView chunk)
{
    for (const char byte : chunk) {
        if (!pendingByte) {
            pendingByte = quint8(byte);
            continue;
        }
        // Low byte first: 0x00 then 0x40 gives 0x4000, 16384, which scales to 0.5 below.
        const auto sample = qint16(quint16(*pendingByte) | quint16(quint8(byte)) << 8);
        pendingByte.reset();
        ++samples;
        const double x = sample / 32768.0;
        if (x != 0 && std::abs(x) >= clipLevel)
            ++clipped;
        windowSquares += x * x;
        // A window may span several chunks. One left incomplete at the end counts in `samples`,
        // but not in `windows`.
        if (++windowFill == windowSamples) {
            lastRms = std::sqrt(windowSquares / double(windowSamples));
            ++windows;
            if (lastRms >= activeRms)
                ++activeWindows;
            windowFill = 0;
            windowSquares = 0;
        }
    }
}

// With 100 of 200 windows active and 640 of 64000 samples clipped, this is 0.5 - 0.03 = 0.47.
// Heavy clipping can push it below zero.
double MicMetrics::quality() const
{
    const double active = windows > 0 ? double(activeWindows) / double(windows) : 0.0;
    const double clipping = samples > 0 ? 3.0 * double(clipped) / double(samples) : 0.0;
    return active - clipping;
}

bool MicResult::isVirtual() const
{
    static const QRegularExpression pattern(
        QStringLiteral("todesk|virtual|voicemeeter|cable|虚拟"), QRegularExpression::CaseInsensitiveOption);
    return pattern.match(device.label).hasMatch();
}

QString MicResult::summary() const
{
    switch (signal) {
    case MicSignal::sound:
        return double(metrics.clipped) > double(metrics.samples) * 0.02
            ? QStringLiteral("收到明显声音，但音量可能过大")
            : QStringLiteral("收到明显声音，可以使用");
    case MicSignal::quiet:
        return QStringLiteral("声音很小：请靠近说话，或检查是否静音");
    case MicSignal::noData:
        return QStringLiteral("未收到音频数据：建议检查连接或换一个设备");
    case MicSignal::unavailable:
        return message.value_or(QStringLiteral("无法打开设备：检查连接、权限或是否被其他程序占用"));
    case MicSignal::skipped:
        break;
    }
    return QStringLiteral("已跳过");
}

MicSignal micVerdict(bool skipped, bool failed, const MicMetrics &metrics)
{
    if (skipped)
        return MicSignal::skipped;
    if (failed)
        return MicSignal::unavailable;
    if (metrics.samples == 0)
        return MicSignal::noData;
    // Ten windows are 3200 samples, so a shorter capture is quiet however loud it was.
    if (metrics.activeWindows < 5 || metrics.windows < 10)
        return MicSignal::quiet;
    return MicSignal::sound;
}

std::optional<MicResult> recommendMicrophone(const QList<MicResult> &results)
{
    QList<MicResult> candidates;
    std::copy_if(results.begin(), results.end(), std::back_inserter(candidates),
        [](const MicResult &result) { return result.signal == MicSignal::sound; });
    // Stable: equals keep their scan order.
    std::stable_sort(candidates.begin(), candidates.end(), [](const MicResult &a, const MicResult &b) {
        // Returns false both ways for equal devices, as the sort requires.
        if (a.isVirtual() != b.isVirtual())
            return !a.isVirtual();
        return a.metrics.quality() > b.metrics.quality();
    });
    if (candidates.isEmpty())
        return std::nullopt;
    return candidates.first();
}
