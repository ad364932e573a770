#pragma once

#include "app/core/one_shot.h"
#include "app/voice/voice_hardware.h"

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

// The sound hardware through QtMultimedia: microphones as QAudioSource captures in
// speech format, WAV bytes played on the chosen output or the default one. Everything runs on the event
// loop; the recorder and the player come into being on first use and live until
// dispose().
class NativeVoiceHardware final : public VoiceHardware {
public:
    // A play that has not ended after `playbackLimit` fails with a time-out.
    explicit NativeVoiceHardware(std::chrono::milliseconds playbackLimit = std::chrono::seconds(300));
    ~NativeVoiceHardware() override;

    QCoro::Task<QList<AudioInputDevice>> listInputDevices() override;
    QCoro::Task<std::unique_ptr<AudioCapture>> record(std::optional<AudioInputDevice> device) override;
    QCoro::Task<> stopRecording() override;
    QCoro::Task<> cancelRecording() override;
    QCoro::Task<QList<AudioOutputDevice>> listOutputDevices() override;
    QCoro::Task<> play(QByteArray wav, std::optional<AudioOutputDevice> device) override;
    QCoro::Task<> stopPlayback() override;
    QCoro::Task<> dispose() override;

    // Whether a play waits for its end.
    [[nodiscard]] bool playbackPending() const { return m_pendingPlayback.has_value(); }

private:
    class Recorder;
    class Player;
    // The end of the play in progress: nothing when it ended normally or was stopped.
    struct PendingPlayback {
        qint64 generation;
        OneShot<std::exception_ptr> end;
    };

    void _ensureRecorder();

    std::chrono::milliseconds m_playbackLimit;
    std::unique_ptr<Recorder> m_recorder;
    std::unique_ptr<Player> m_player;
    std::optional<PendingPlayback> m_pendingPlayback;
    qint64 m_playbackGeneration = 0;
    // Plays that resume after the adapter went away leave it alone.
    std::shared_ptr<int> m_alive = std::make_shared<int>();
};
