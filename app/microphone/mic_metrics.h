#pragma once

#include "app/voice/voice_hardware.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

// The verdict for one microphone, in the order the texts are chosen by.
enum class MicSignal {
    sound, // clear sound arrived
    quiet, // audio arrived, but too little of it was loud enough
    noData, // the device opened but not a single sample arrived
    unavailable, // the device could not be opened or the capture broke
    skipped, // the learner skipped the device, or the capture was abandoned before it started
};

// Level statistics of one capture of 16-bit little-endian mono PCM, fed chunk by
// chunk as it arrives; a sample split between two chunks is put together.
struct MicMetrics final {
    // 20 ms at 16 kHz.
    static constexpr qint64 windowSamples = 320;
    // A window at least this loud (RMS, full scale 1) counts as speech.
    static constexpr double activeRms = 0.006;
    // A sample at least this loud (full scale 1) counts as clipped.
    static constexpr double clipLevel = 0.98;

    qint64 samples = 0;
    qint64 windows = 0; // complete windows
    qint64 activeWindows = 0;
    qint64 clipped = 0;
    std::optional<quint8> pendingByte; // the low byte of a sample whose high byte is still to come
    qint64 windowFill = 0; // samples in the window being filled
    double windowSquares = 0;
    double lastRms = 0; // of the last complete window

    void add(QByteArrayView chunk);
    // For ranking only: the share of active windows, less three times the share of clipped samples.
    [[nodiscard]] double quality() const;
};

// The outcome of one device's capture.
struct MicResult final {
    AudioInputDevice device;
    MicMetrics metrics;
    MicSignal signal = MicSignal::skipped;
    std::optional<QString> message; // the failure text, for `unavailable` only

    // A virtual or remote-desktop device by its label: recommended only when nothing else is.
    [[nodiscard]] bool isVirtual() const;
    // The one-line verdict for the learner and the setup report.
    [[nodiscard]] QString summary() const;
};

// The verdict of a capture, first match wins: skipped, a failure, no sample at all,
// fewer than 5 active or 10 complete windows, else sound.
[[nodiscard]] MicSignal micVerdict(bool skipped, bool failed, const MicMetrics &metrics);

// The best device that gave clear sound: physical before virtual, then by quality,
// then in scan order; none when no device gave clear sound.
[[nodiscard]] std::optional<MicResult> recommendMicrophone(const QList<MicResult> &results);
