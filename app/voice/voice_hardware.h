#pragma once

#include "app/core/app_export.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// One capture or playback device. The id is the platform's own and stays the same
// across runs, so it can be saved and used to find the device again; the label is for people.
struct AudioDevice final {
    QString id;
    QString label;

    friend bool operator==(const AudioDevice &, const AudioDevice &) = default;
};
using AudioInputDevice = AudioDevice;
using AudioOutputDevice = AudioDevice;

// A device as the settings keep it: none without an id; one kept without a label shows its id.
[[nodiscard]] inline std::optional<AudioDevice> savedDevice(
    const std::optional<QString> &id, const std::optional<QString> &label)
{
    if (!id)
        return std::nullopt;
    return AudioDevice { *id, label.value_or(*id) };
}

// A running capture: chunks of 16-bit mono 16 kHz PCM until the capture stops.
// Exactly one of `ended` and `failed` closes the stream. The caller owns it;
// dropping it unsubscribes.
class APP_EXPORT AudioCapture final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void chunk(const QByteArray &pcm);
    // The capture was stopped or cancelled.
    void ended();
    // The capture broke (device removed, driver error); the text says why.
    void failed(const QString &reason);
};

// The one place that touches sound hardware: microphones and playback of WAV bytes.
// Operations run on the event loop; callers do not overlap plays and queue the rest.
class VoiceHardware {
public:
    VoiceHardware() = default;
    VoiceHardware(const VoiceHardware &) = delete;
    VoiceHardware &operator=(const VoiceHardware &) = delete;
    virtual ~VoiceHardware() = default;

    // The current input devices, in the platform's order.
    virtual QCoro::Task<QList<AudioInputDevice>> listInputDevices() = 0;
    // Starts a capture on the device (none: the system default). Fails with an
    // InputFailure carrying the learner's text when permission is missing, no
    // microphone exists, or the device cannot deliver the capture format.
    virtual QCoro::Task<std::unique_ptr<AudioCapture>> record(std::optional<AudioInputDevice> device) = 0;
    // Ends the capture; its stream ends.
    virtual QCoro::Task<> stopRecording() = 0;
    // Ends the capture and throws its audio away; its stream ends.
    virtual QCoro::Task<> cancelRecording() = 0;
    // The current output devices, in the platform's order.
    virtual QCoro::Task<QList<AudioOutputDevice>> listOutputDevices() = 0;
    // Plays a whole WAV file on the device (none: the system default) and completes when
    // it has played or was stopped. A device that has gone fails the play.
    virtual QCoro::Task<> play(QByteArray wav, std::optional<AudioOutputDevice> device) = 0;
    // Stops playback; a waiting play completes normally.
    virtual QCoro::Task<> stopPlayback() = 0;
    // Stops playback and releases the devices. The object is not used afterwards.
    virtual QCoro::Task<> dispose() = 0;
};
