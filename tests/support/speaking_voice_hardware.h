#pragma once

#include "app/core/one_shot.h"
#include "tests/support/fake_voice_hardware.h"

#include <memory>

// The shared fake adapter with devices that behave by their id: "loud…" speaks
// (a 20 ms window every 20 ms, rising and falling), "hold…" opens only once `opened` is given,
// any other delivers nothing. For screens that show live levels and verdicts.
class SpeakingVoiceHardware final : public VoiceHardware {
public:
    SpeakingVoiceHardware(std::shared_ptr<FakeVoiceHardware::Script> script, OneShot<> opened);

    QCoro::Task<QList<AudioInputDevice>> listInputDevices() override { return m_fake.listInputDevices(); }
    QCoro::Task<std::unique_ptr<AudioCapture>> record(std::optional<AudioInputDevice> device) override;
    QCoro::Task<> stopRecording() override { return m_fake.stopRecording(); }
    QCoro::Task<> cancelRecording() override { return m_fake.cancelRecording(); }
    QCoro::Task<QList<AudioOutputDevice>> listOutputDevices() override { return m_fake.listOutputDevices(); }
    QCoro::Task<> play(QByteArray wav, std::optional<AudioOutputDevice> device) override
    {
        return m_fake.play(std::move(wav), std::move(device));
    }
    QCoro::Task<> stopPlayback() override { return m_fake.stopPlayback(); }
    QCoro::Task<> dispose() override { return m_fake.dispose(); }

private:
    FakeVoiceHardware m_fake;
    OneShot<> m_opened;
};
