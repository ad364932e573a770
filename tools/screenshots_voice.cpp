/*
 * Photographs the voice features on the study page and in the floating window, with real
 * controllers over fake devices and a local scripted server. Each half keeps a shared handle to
 * its device script, pushes sound through it, and waits for the controller or page to reach a
 * state before shooting. Recorded sound goes to the server, which returns a fixed question, while
 * the answers come from the fake teaching service. The order of steps matters, because each
 * picture starts from the state the one before left behind.
 */
#include "tools/screenshots_voice.h"

#include "app/core/app_state.h"
#include "app/data/storage.h"
#include "app/floating/floating_assistant.h"
#include "app/floating/floating_conversation.h"
#include "app/floating/floating_window.h"
#include "app/floating/window_shape_channel.h"
#include "app/net/cloud_client.h"
#include "app/platform/window_shape.h"
#include "app/teaching/study_page/controller_voice.h"
#include "app/teaching/study_page/study_page.h"
#include "app/teaching/study_page/study_page_view.h"
#include "app/voice/cloud_voice_api.h"
#include "app/voice/voice_service.h"
#include "tests/support/fake_floating_host.h"
#include "tests/support/fake_teaching_service.h"
#include "tests/support/fake_voice_hardware.h"
#include "tests/support/fake_window_manager.h"
#include "tests/support/scripted_http_server.h"
#include "tools/screenshot_kit.h"

#include <QDialog>
#include <QTemporaryDir>
#include <QToolButton>

#include <chrono>
#include <memory>

namespace {

using namespace std::chrono_literals;

// Serves both as the question in the study page's history and as the text the server recognises,
// so the two sets of pictures agree.
const QString question = QStringLiteral("肩井穴怎么拿？");
const QString answerText = QStringLiteral(
    "**拿肩井**：拇指在前、其余四指在后，对称用力把肩部肌肉提起，再轻轻放下，一提一放为一次。\n\n"
    "- 力量由轻到重，以局部酸胀为度；\n"
    "- 提拿时腕部放松，不要用指尖掐。");

// The speech service of the pictures: one part to read, a short sound, and every
// recording recognised as the question.
void answerSpeech(ScriptedHttpServer &server)
{
    // Requests are told apart by the end of their path alone. Whatever is neither prepare nor
    // transcribe gets the audio reply, so a new kind of request needs its own branch before the
    // last return.
    server.setHandler([](const RecordedRequest &request) {
        if (request.target.endsWith("/prepare"))
            return ScriptedAnswer::body(200, "{\"parts\":1,\"sourceId\":\"s\"}");
        // The question is put into the JSON unescaped, so it must not contain a double quote, a
        // backslash or a control character.
        if (request.target.endsWith("/transcribe"))
            return ScriptedAnswer::body(200, "{\"text\":\"" + question.toUtf8() + "\"}");
        return ScriptedAnswer::body(200, "{\"audio\":\"UklGRg==\"}");
    });
}

// The script is passed by shared pointer and the caller keeps its own copy, which is how the
// functions below still reach the devices once the controller owns the hardware.
std::unique_ptr<VoiceController> controller(
    CloudClient &cloud, std::shared_ptr<FakeVoiceHardware::Script> devices)
{
    // A short tick, so that the recording shows a few seconds at once.
    return std::make_unique<VoiceController>(std::make_unique<CloudVoiceApi>(cloud),
        std::make_unique<FakeVoiceHardware>(std::move(devices)), VoiceTiming { .tick = 100ms });
}

void studyShots(Shooter &shooter, AppState &appState, CloudClient &cloud)
{
    auto devices = std::make_shared<FakeVoiceHardware::Script>();
    StudyPageInputs inputs;
    inputs.userId = QStringLiteral("demo");
    inputs.history = { StudyTurn { question, teachingMode::explain, fakeAnswers::quick(answerText) } };
    inputs.service = std::make_unique<FakeTeachingService>(std::make_shared<FakeTeaching>());
    inputs.voice = std::make_unique<ControllerVoice>(controller(cloud, devices));
    StudyPageView view(std::make_unique<StudyPage>(std::move(inputs), appState));
    view.resize(1280, 850);
    view.show();
    StudyPage &page = view.page();
    // The settings load through the event loop, so recording starts only after they have arrived.
    waitUntil([&page] { return page.voicePreferencesLoaded(); }, 5s, "the voice settings");

    page.chooseVoice();
    page.startRecording();
    VoiceController &voice = *page.voice().controller();
    waitUntil([&voice] { return voice.recordedSeconds() >= 3; }, 5s, "three recorded seconds");
    // Each 16-bit sample is 0x1010, or 4112; 4112 / 32768 is about 0.125, which gives the -18
    // dBFS. At the 32000 bytes a second used for the floating window below, 3200 bytes last a
    // tenth of a second.
    Q_EMIT devices->capture->chunk(QByteArray(3200, '\x10')); // speech at -18 dBFS on the meter
    // The tick keeps counting; the picture holds the seconds it shows.
    shooter.shoot(view, "14a-study-recording");
    page.stopVoice();
    // Stopping takes effect over the event loop; reading aloud begins only once the controller is
    // idle again.
    waitUntil([&voice] { return voice.phase() == VoicePhase::idle; }, 5s, "the recording to stop");

    page.readCurrent();
    // The play count rises when the fake device is given sound, so the picture is taken after the
    // prepare and audio replies have been through the controller.
    waitUntil([&devices] { return devices->plays > 0; }, 5s, "the reading to start");
    shooter.shoot(view, "14b-study-reading-aloud");
    page.stopVoice();
}

void floatingShots(Shooter &shooter, AppState &appState, CloudClient &cloud)
{
    // Locals are destroyed in reverse order, so the assistant goes before the conversation and
    // window it was given, and the temporary folder is removed last. Keep that order when adding
    // objects here.
    QTemporaryDir data;
    auto store = std::make_shared<LocalStore>(data.path());
    FakeWindowManager windows;
    FakeFloatingHost host(windows);
    FloatingWindow window(*store, windows, host, appState);
    auto devices = std::make_shared<FakeVoiceHardware::Script>();
    auto teaching = std::make_shared<FakeTeaching>();
    std::vector<StudyTurn> turns;
    FloatingConversation conversation(
        std::make_unique<FakeTeachingService>(teaching), store, turns, controller(cloud, devices), appState);
    VoicePreferences quiet;
    quiet.autoRead = false;
    conversation.loadPreferences(quiet);
    // The offer of a microphone check was made before.
    QFile marker(store->path(QStringLiteral("microphone-setup-prompted")));
    if (marker.open(QIODevice::WriteOnly))
        marker.write("prompted");
    // The first callback finishes at once and the second returns an empty optional, meaning no
    // device was chosen.
    FloatingAssistant assistant(
        conversation, window, []() -> QCoro::Task<> { co_return; },
        [](QWidget &, std::optional<QString>) -> QCoro::Task<std::optional<AudioInputDevice>> {
            co_return {};
        },
        nullptr);
    // Sizes fixed as the floating window's would be; the panel inside is larger than the ball.
    // The window-shape channel cuts the window as it cuts the app's own: by window regions on
    // Windows, a window mask on Linux; so these two are taken off the screen.
    assistant.move(60, 60);
    assistant.show();
    WindowShapeChannel channel(shapeableWindow(assistant));
    // Applies the shape first and the size second. A refused shape throws, which ends the run
    // instead of saving a picture with the wrong outline.
    const auto cut = [&channel, &assistant](WindowShape shape, QSize size) {
        if (!std::holds_alternative<ChannelSuccess>(channel.call(u"shape", int(shape))))
            throw ShotFailure("the window-shape channel refused a shape");
        assistant.setFixedSize(size);
    };
    cut(WindowShape::ball, QSize(44, 44));
    shooter.shootFromScreen(assistant, "15a-floating-ball");

    // This call takes a flag, not a size: it asks for the panel, and the size is fixed only after
    // the window reports itself expanded.
    assistant.resize(true);
    waitUntil([&window] { return window.expanded(); }, 5s, "the panel");
    cut(WindowShape::panel, QSize(380, 560));
    shooter.shootFromScreen(assistant, "15b-floating-panel");

    // Press and release stand for holding the talk button; the sound has to be delivered between
    // them to belong to the recording.
    conversation.press();
    VoiceController &voice = conversation.voice();
    waitUntil([&voice] { return voice.recordedSeconds() >= 4; }, 5s, "four recorded seconds");
    Q_EMIT devices->capture->chunk(QByteArray(64000, '\x10')); // two seconds of sound
    shooter.shoot(assistant, "15c-floating-holding");

    conversation.release();
    // The recognised text is pending for a while before it is asked, and this picture has to fall
    // in that gap.
    waitUntil([&conversation] { return !conversation.pendingQuestion().isEmpty(); }, 10s, "the heard text");
    shooter.shoot(assistant, "15g-floating-heard");
    waitUntil([&teaching] { return !teaching->requests.empty(); }, 10s, "the question");
    // The text arrives first as a streamed piece and then as the finished answer. Index 0 is right
    // because this fake service is new here and has had one question.
    teaching->last()->onDelta(answerText);
    teaching->succeed(0, fakeAnswers::quick(answerText));
    waitUntil([&conversation] { return !conversation.busy(); }, 5s, "the answer");
    shooter.shoot(assistant, "15d-floating-answer");

    // The repeated sentence has 17 characters, so the notice runs to 5 + 6 × 17 = 107 and fills
    // several lines of the narrow panel.
    conversation.setNotice(
        QStringLiteral("回答失败：") + QStringLiteral("网络连接已中断，请检查网络后重试；").repeated(6));
    shooter.shoot(assistant, "15e-floating-error");

    assistant.findChild<QToolButton *>(QStringLiteral("floating-quit"))->click();
    // The dialog is looked up right after the click, so it must open without blocking; a modal
    // loop inside the click would keep this line from being reached.
    auto *quit = assistant.findChild<QDialog *>(QStringLiteral("floating-quit-dialog"));
    if (!quit)
        throw ShotFailure("the quit dialog did not open");
    shooter.shoot(*quit, "15f-floating-quit");
    quit->reject();
}

} // namespace

void voiceShots(Shooter &shooter, AppState &appState)
{
    // The server is declared before the client that uses its address, and so outlives it. Its
    // handler is set before the first request can be made.
    ScriptedHttpServer speech;
    answerSpeech(speech);
    CloudClient cloud(speech.baseUrl());
    studyShots(shooter, appState, cloud);
    floatingShots(shooter, appState, cloud);
}
