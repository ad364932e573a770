#include "app/voice/system_voice_hardware.h"

#include "app/core/failures.h"
#include "app/core/module_entry.h"

namespace {

QString unavailable()
{
    return QStringLiteral("本机语音功能无法加载，请重新安装揉按学堂，或继续打字。");
}

// Hardware of an installation whose voice module is missing.
class UnavailableVoiceHardware final : public VoiceHardware {
public:
    QCoro::Task<QList<AudioInputDevice>> listInputDevices() override { co_return {}; }
    QCoro::Task<std::unique_ptr<AudioCapture>> record(std::optional<AudioInputDevice>) override
    {
        throw InputFailure(unavailable());
        // Not reached, but the `co_return` makes this a coroutine: the failure is kept in the task
        // and surfaces at `co_await`, not at the call.
        co_return std::unique_ptr<AudioCapture>();
    }
    QCoro::Task<> stopRecording() override { co_return; }
    QCoro::Task<> cancelRecording() override { co_return; }
    QCoro::Task<QList<AudioOutputDevice>> listOutputDevices() override { co_return {}; }
    QCoro::Task<> play(QByteArray, std::optional<AudioOutputDevice>) override
    {
        throw StateFailure(unavailable());
        co_return;
    }
    QCoro::Task<> stopPlayback() override { co_return; }
    QCoro::Task<> dispose() override { co_return; }
};

} // namespace

std::unique_ptr<VoiceHardware> systemVoiceHardware()
{
    // Looked up once per process; a null result is kept too, so later calls do not try the module
    // again.
    static const auto make
        = reinterpret_cast<MakeVoiceHardware>(moduleEntry(PALMCRAFT_VOICE_MODULE, makeVoiceHardwareEntry));
    if (!make)
        return std::make_unique<UnavailableVoiceHardware>();
    return std::unique_ptr<VoiceHardware>(make());
}
