/*
 * Plays the part of audio devices by following a shared script. Each call first writes its line to
 * the log, then answers from the script or waits on one of its gates. A test steers a recording or
 * a play through that script, while stopPlayback and dispose both open the gate that the latest
 * play waits on.
 */
#include "tests/support/fake_voice_hardware.h"

QCoro::Task<QList<AudioInputDevice>> FakeVoiceHardware::listInputDevices()
{
    m_script->log << QStringLiteral("list");
    // A copy: QCoro 0.8 moves from a non-const lvalue given to co_return.
    const QList<AudioInputDevice> devices = m_script->devices;
    co_return devices;
}

QCoro::Task<QList<AudioOutputDevice>> FakeVoiceHardware::listOutputDevices()
{
    m_script->log << QStringLiteral("outputs");
    const QList<AudioOutputDevice> devices = m_script->outputs;
    co_return devices;
}

QCoro::Task<std::unique_ptr<AudioCapture>> FakeVoiceHardware::record(std::optional<AudioInputDevice> device)
{
    // A copy of the pointer keeps the script alive across the wait, and nothing after it reads a
    // member of the adapter.
    const std::shared_ptr<Script> script = m_script;
    script->log << QStringLiteral("record:") + (device ? device->id : QStringLiteral("default"));
    if (script->holdRecord) {
        const OneShot<> released = script->recordReleased;
        co_await released;
    }
    auto capture = std::make_unique<AudioCapture>();
    // The caller owns the capture; the script's QPointer turns null by itself once that owner
    // deletes it.
    script->capture = capture.get();
    co_return capture;
}

QCoro::Task<> FakeVoiceHardware::stopRecording()
{
    m_script->log << QStringLiteral("stop");
    _endCapture();
    co_return;
}

QCoro::Task<> FakeVoiceHardware::cancelRecording()
{
    m_script->log << QStringLiteral("cancel");
    _endCapture();
    co_return;
}

QCoro::Task<> FakeVoiceHardware::play(QByteArray wav, std::optional<AudioOutputDevice> device)
{
    const std::shared_ptr<Script> script = m_script;
    script->log << QStringLiteral("play:%1").arg(wav.size())
            + (device ? QStringLiteral("@") + device->id : QString());
    ++script->plays;
    // A fresh gate for each play: one opened earlier, even by a stop with nothing playing, would
    // end this play at once.
    script->playEnded = OneShot<>();
    const OneShot<> ended = script->playEnded;
    co_await ended;
}

QCoro::Task<> FakeVoiceHardware::stopPlayback()
{
    m_script->log << QStringLiteral("stopPlayback");
    m_script->playEnded.give();
    co_return;
}

QCoro::Task<> FakeVoiceHardware::dispose()
{
    m_script->log << QStringLiteral("dispose");
    m_script->playEnded.give();
    co_return;
}

void FakeVoiceHardware::_endCapture()
{
    if (m_script->capture)
        Q_EMIT m_script->capture->ended();
    // Cleared after the signal, so a second stop or cancel does not announce the same end again.
    m_script->capture = nullptr;
}
