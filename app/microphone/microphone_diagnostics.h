#pragma once

#include "app/core/app_export.h"
#include "app/core/one_shot.h"
#include "app/microphone/mic_metrics.h"
#include "app/voice/voice_hardware.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// A fresh audio adapter: the check takes one for every listing, capture and playback,
// so that a device that hangs cannot hold up the next step.
using VoiceHardwareFactory = std::function<std::unique_ptr<VoiceHardware>()>;

// The check's clocks and limits; tests shorten them.
struct MicTiming final {
    std::chrono::milliseconds scanCapture = std::chrono::seconds(4); // per device
    std::chrono::milliseconds previewCapture = std::chrono::seconds(3);
    std::chrono::milliseconds tick = std::chrono::milliseconds(100); // countdown and stop check
    std::chrono::milliseconds open = std::chrono::seconds(5); // listing, or a device's capture to start
    std::chrono::milliseconds release = std::chrono::seconds(3); // a capture to stop, an adapter to go
    std::chrono::milliseconds playback = std::chrono::seconds(10);
};

// Finds out which microphones deliver usable sound: a scan records from every input
// in turn, measures what arrives and recommends one; a preview records a short
// sample from one device and plays it back. Nothing fails towards the caller: every
// failure ends in the status line or in a device's verdict. A newer run, `stop` and
// `close` raise the generation, and every step of an older run then changes nothing.
class APP_EXPORT MicrophoneDiagnostics final : public QObject {
    Q_OBJECT
public:
    // Preview audio kept at most: six seconds.
    static constexpr qsizetype previewCap = 192000;

    explicit MicrophoneDiagnostics(
        VoiceHardwareFactory adapters, MicTiming timing = {}, QObject *parent = nullptr);
    ~MicrophoneDiagnostics() override;

    [[nodiscard]] const QList<MicResult> &results() const { return m_results; }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] bool closed() const { return m_closed; }
    [[nodiscard]] bool playing() const { return m_playing; }
    [[nodiscard]] const QString &status() const { return m_status; }
    [[nodiscard]] double level() const { return m_level; } // 0 to 1
    [[nodiscard]] int remaining() const { return m_remaining; } // seconds of the running capture
    [[nodiscard]] const std::optional<AudioInputDevice> &currentDevice() const { return m_currentDevice; }
    [[nodiscard]] std::optional<MicResult> recommendation() const { return recommendMicrophone(m_results); }

    // Each does nothing while busy or once closed.
    QCoro::Task<> scan();
    QCoro::Task<> preview(AudioInputDevice device);
    // Abandons the running scan or preview; completes once it has wound down.
    QCoro::Task<> stop();
    // Ends the current device's capture early as skipped; not while a preview plays back.
    void skip();
    // Stops for good: no run starts and nothing is notified any more.
    QCoro::Task<> close();
    // Closes without waiting and drops the listeners.
    void dispose();

Q_SIGNALS:
    void changed();

private:
    struct Captured {
        MicResult result;
        QByteArray audio; // previews only
    };

    QCoro::Task<> _run(bool scanning, std::optional<AudioInputDevice> device);
    QCoro::Task<> _scan(quint64 generation);
    QCoro::Task<> _preview(AudioInputDevice device, quint64 generation);
    QCoro::Task<Captured> _capture(
        AudioInputDevice device, std::chrono::milliseconds duration, quint64 generation, bool keepAudio);
    QCoro::Task<> _release(std::shared_ptr<VoiceHardware> adapter) const;
    void _changed();
    [[nodiscard]] bool _current(quint64 generation) const { return !m_closed && m_generation == generation; }

    VoiceHardwareFactory m_adapters;
    MicTiming m_timing;
    QList<MicResult> m_results;
    bool m_busy = false;
    bool m_closed = false;
    bool m_playing = false;
    QString m_status = QStringLiteral("请连续说几句话，例如：你好，我正在测试麦克风。");
    double m_level = 0;
    int m_remaining = 0;
    std::optional<AudioInputDevice> m_currentDevice;

    quint64 m_generation = 0;
    std::optional<OneShot<>> m_stopCapture; // of the running capture
    std::optional<OneShot<>> m_runEnded; // of the running scan or preview
    std::shared_ptr<VoiceHardware> m_playback; // of a running preview
    bool m_skip = false;
};
