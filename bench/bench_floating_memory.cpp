// What floating mode adds to the app's memory: the floating window, a second
// teaching service, a second voice controller with its own speech client and audio
// adapter, the conversation and its screen (ball, then panel). Measured as resident
// memory before and after, with the page's own controller already alive, so the
// audio library's one-time start is not counted. Fake window manager; real audio
// adapters on whatever sound server the machine has.
// Usage: bench_floating_memory (offscreen platform)

#include "app/core/app_state.h"
#include "app/data/storage.h"
#include "app/floating/floating_assistant.h"
#include "app/floating/floating_conversation.h"
#include "app/floating/floating_window.h"
#include "app/net/cloud_client.h"
#include "app/teaching/teaching_service.h"
#include "app/voice/cloud_voice_api.h"
#include "app/voice/native_voice_hardware.h"
#include "app/voice/voice_service.h"
#include "tests/support/fake_floating_host.h"
#include "tests/support/fake_window_manager.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

namespace {

long residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

std::unique_ptr<VoiceController> voiceController(CloudClient &cloud)
{
    return std::make_unique<VoiceController>(
        std::make_unique<CloudVoiceApi>(cloud), std::make_unique<NativeVoiceHardware>());
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QTemporaryDir data;
    auto store = std::make_shared<LocalStore>(data.path());
    AppState state;
    CloudClient cloud(QStringLiteral("https://127.0.0.1:9"));
    const std::unique_ptr<VoiceController> pageVoice = voiceController(cloud);
    QCoro::waitFor(pageVoice->listInputDevices());
    QTest::qWait(200);
    const long before = residentKilobytes();

    FakeWindowManager windows;
    FakeFloatingHost host(windows);
    auto window = std::make_unique<FloatingWindow>(*store, windows, host, state);
    std::vector<StudyTurn> turns;
    auto conversation = std::make_unique<FloatingConversation>(
        std::make_unique<CloudTeachingService>(cloud), store, turns, voiceController(cloud), state);
    conversation->loadPreferences({});
    QCoro::waitFor(conversation->voice().listInputDevices());
    auto surface = std::make_unique<FloatingAssistant>(
        *conversation, *window, []() -> QCoro::Task<> { co_return; },
        [](QWidget &, std::optional<QString>) -> QCoro::Task<std::optional<AudioInputDevice>> {
            co_return {};
        },
        nullptr);
    surface->setFixedSize(44, 44);
    surface->show();
    QTest::qWait(200);
    const long ball = residentKilobytes();
    QCoro::waitFor(surface->resize(true));
    surface->setFixedSize(380, 560);
    QTest::qWait(200);
    const long panel = residentKilobytes();

    std::printf(
        "floating mode adds %ld KiB with the ball, %ld KiB with the panel (resident, before %ld KiB)\n",
        ball - before, panel - before, before);
    surface.reset();
    conversation.reset();
    return 0;
}
