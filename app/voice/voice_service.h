#pragma once

#include "app/core/app_export.h"
#include "app/core/audio_level.h"
#include "app/core/json.h"
#include "app/core/step_queue.h"
#include "app/voice/voice_hardware.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class CloudVoiceApi;

enum class VoicePhase {
    idle,
    starting, // the microphone is being opened
    recording,
    recognizing, // capture stopped, transcription running
    reading, // reading an answer aloud
};

// The clocks of a recording; tests shorten them.
struct VoiceTiming final {
    std::chrono::milliseconds tick = std::chrono::seconds(1); // one recorded second
    std::chrono::milliseconds streamEnd = std::chrono::seconds(3); // for the capture to end after a stop
};

// Dictation and read-aloud over one audio adapter and one speech client. Only one
// voice activity runs at a time: every start, read, stop and dispose raises the
// generation, and an operation that finds a newer generation after a wait changes
// nothing more. Every hardware step goes through one queue, in call order; playback
// does not, so that a stop can interrupt it.
class APP_EXPORT VoiceController final : public QObject {
    Q_OBJECT
public:
    // Sixty seconds of capture.
    static constexpr int secondsLimit = 60;

    VoiceController(std::unique_ptr<CloudVoiceApi> speech, std::unique_ptr<VoiceHardware> hardware,
        VoiceTiming timing = {}, QObject *parent = nullptr);
    ~VoiceController() override;

    [[nodiscard]] VoicePhase phase() const { return m_phase; }
    [[nodiscard]] const QString &status() const { return m_status; }
    [[nodiscard]] const std::optional<QString> &error() const { return m_error; }
    [[nodiscard]] int recordedSeconds() const { return m_recordedSeconds; }
    [[nodiscard]] const std::optional<AudioInputDevice> &selectedDevice() const { return m_selectedDevice; }
    [[nodiscard]] const std::optional<AudioOutputDevice> &selectedOutputDevice() const
    {
        return m_selectedOutputDevice;
    }
    // Starting, recording or recognising: the microphone is in use.
    [[nodiscard]] bool capturing() const;
    // Raised by every start, read, stop and dispose: a caller that noted it can tell
    // whether its recording is still the latest.
    [[nodiscard]] quint64 generation() const { return m_generation; }

    // Called when a recording reaches its limit; the owner finishes the recording.
    void setOnLimit(std::function<void()> onLimit) { m_onLimit = std::move(onLimit); }

    QCoro::Task<QList<AudioInputDevice>> listInputDevices();
    // Refused (false) once disposed or while anything runs.
    bool selectInputDevice(std::optional<AudioInputDevice> device);
    QCoro::Task<QList<AudioOutputDevice>> listOutputDevices();
    // The speaker that reading aloud plays on (none: the system default); refused like
    // selectInputDevice.
    bool selectOutputDevice(std::optional<AudioOutputDevice> device);
    QCoro::Task<> startRecording();
    // The recognised text, or none (the error says why, unless something newer took over).
    QCoro::Task<std::optional<QString>> finishRecording();
    // Reads the answer's JSON form aloud, part by part.
    QCoro::Task<> read(Json answer, bool revealAnswer);
    // Abandons whatever runs; completes once the devices are clear.
    QCoro::Task<> stop();
    // Stops everything and releases the adapter; nothing is notified afterwards.
    void dispose();

Q_SIGNALS:
    void changed();
    // The level of each buffer the microphone delivers while recording.
    void levelChanged(AudioLevel level);

private:
    template<typename Result> QCoro::Task<Result> _device(std::function<QCoro::Task<Result>()> action);
    QCoro::Task<> _device(StepQueue::Step action);
    [[nodiscard]] StepQueue::Step _clearDevices();
    void _changed();
    [[nodiscard]] static QString _message(const std::exception_ptr &failure, const QString &fallback);

    [[nodiscard]] bool _current(quint64 generation) const
    {
        return !m_disposed && m_generation == generation;
    }
    // Takes over from whatever runs: a new generation, no call in progress, the clock stopped.
    quint64 _supersede();
    // Starts a recording or a read-aloud: its phase and first status, the last error cleared.
    quint64 _begin(VoicePhase phase, const QString &status);
    void _subscribe(std::unique_ptr<AudioCapture> capture, quint64 generation);
    void _forgetCapture();
    void _onChunk(const QByteArray &pcm, quint64 generation);
    void _onTick(quint64 generation);
    void _limitReached();
    void _settle();

    std::unique_ptr<CloudVoiceApi> m_speech;
    std::shared_ptr<VoiceHardware> m_hardware; // queued steps keep it past the controller
    VoiceTiming m_timing;
    VoicePhase m_phase = VoicePhase::idle;
    QString m_status;
    std::optional<QString> m_error;
    int m_recordedSeconds = 0;
    std::optional<AudioInputDevice> m_selectedDevice;
    std::optional<AudioOutputDevice> m_selectedOutputDevice;
    std::function<void()> m_onLimit;
    quint64 m_generation = 0;
    quint64 m_tickGeneration = 0; // the recording the clock counts for
    bool m_disposed = false;
    QTimer m_tick;
    QPointer<AudioCapture> m_capture; // owned; released with deleteLater, as it may be signalling
    QByteArray m_pcm;
    OneShot<bool> m_streamEnd; // true when the stream ended, false when the wait gave up
    StepQueue m_devices;
};
