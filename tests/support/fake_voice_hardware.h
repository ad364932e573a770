#pragma once

#include "app/core/one_shot.h"
#include "app/voice/voice_hardware.h"

#include <QPointer>
#include <QStringList>

#include <memory>

// An audio adapter for logic tests: a scripted device list, captures the test feeds
// by hand, and plays that last until the test ends them or playback is stopped.
// Every call is written to a shared log, which outlives the adapter.
class FakeVoiceHardware final : public VoiceHardware {
public:
    struct Script {
        QList<AudioInputDevice> devices { { QStringLiteral("mic-1"), QStringLiteral("内置麦克风") } };
        QList<AudioOutputDevice> outputs { { QStringLiteral("spk-1"), QStringLiteral("内置扬声器") } };
        bool holdRecord = false; // `record` waits for releaseRecord()
        QStringList log; // "list", "outputs", "record:<id or default>", "stop", "cancel",
                         // "play:<bytes>" (on the default) or "play:<bytes>@<id>", "stopPlayback", "dispose"
        QPointer<AudioCapture> capture; // the last capture handed out
        OneShot<> recordReleased;
        OneShot<> playEnded; // renewed for each play
        int plays = 0;
    };

    explicit FakeVoiceHardware(std::shared_ptr<Script> script)
        : m_script(std::move(script))
    {
    }

    QCoro::Task<QList<AudioInputDevice>> listInputDevices() override;
    QCoro::Task<std::unique_ptr<AudioCapture>> record(std::optional<AudioInputDevice> device) override;
    QCoro::Task<> stopRecording() override;
    QCoro::Task<> cancelRecording() override;
    QCoro::Task<QList<AudioOutputDevice>> listOutputDevices() override;
    QCoro::Task<> play(QByteArray wav, std::optional<AudioOutputDevice> device) override;
    QCoro::Task<> stopPlayback() override;
    QCoro::Task<> dispose() override;

private:
    void _endCapture();

    std::shared_ptr<Script> m_script;
};
