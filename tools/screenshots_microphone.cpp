/*
 * Drives the microphone wizard, the device dialogs and the selector over scripted devices, so no
 * sound hardware is needed. The first part catches a scan halfway and again at its end; the second
 * goes through the input and output dialogs, then the selector with a report already on disk. Most
 * steps wait for a state instead of a fixed time, because the windows fill while events run. Both
 * parts share one try block, so a failure in the first also skips the second.
 */
#include "tools/screenshots_microphone.h"

#include "app/data/storage.h"
#include "app/microphone/microphone_dialog.h"
#include "app/microphone/microphone_selector.h"
#include "app/microphone/microphone_wizard.h"
#include "app/net/cloud_client.h"
#include "app/voice/cloud_voice_api.h"
#include "app/voice/voice_service.h"
#include "tests/support/speaking_voice_hardware.h"
#include "tools/screenshot_kit.h"

#include <QDialog>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <memory>

namespace {

using namespace std::chrono_literals;

// A built-in microphone that hears the learner, a headset that stays silent and a
// virtual cable that carries sound too.
QList<AudioInputDevice> devices()
{
    // Identifiers as the systems give them: a Windows endpoint and a PulseAudio source.
    return { { QStringLiteral("loud-{0.0.1.00000000}.{8e2b7f14-3c5a-4d6e-9f01-2a3b4c5d6e7f}"),
                 QStringLiteral("麦克风阵列 (Realtek High Definition Audio)") },
        { QStringLiteral("usb-alsa_input.usb-C-Media_USB_Audio_Device-00.mono-fallback"),
            QStringLiteral("耳机麦克风 (USB Audio Device)") },
        { QStringLiteral("loud-cable"), QStringLiteral("CABLE Output (VB-Audio Virtual Cable)") } };
}

// The report's device names match those in devices(). The raw strings need the `json` delimiter
// because the text itself holds `)"`, after "Audio" for one, which would end a plain R"( literal.
// The pieces join into one line of JSON.
QByteArray lastReport()
{
    return R"json({"time":"2025-03-07T09:05:31.042","results":[)json"
           R"json({"device":"麦克风阵列 (Realtek High Definition Audio)","message":"收到明显声音，可以使用"},)json"
           R"json({"device":"耳机麦克风 (USB Audio Device)","message":"未收到音频数据：建议检查连接或换一个设备"},)json"
           R"json({"device":"CABLE Output (VB-Audio Virtual Cable)","message":"收到明显声音，可以使用"}]})json";
}

void wizardShots(Shooter &shooter)
{
    auto script = std::make_shared<FakeVoiceHardware::Script>();
    script->devices = devices();
    const OneShot<> opened;
    // Two seconds of capture for a device leave time to shoot the scan while it is still
    // listening.
    auto engine = std::make_unique<MicrophoneDiagnostics>(
        [script, opened] { return std::make_unique<SpeakingVoiceHardware>(script, opened); },
        MicTiming { .scanCapture = 2s });
    // Taken before the engine moves into the wizard. Only ownership moves, the object stays where
    // it is, so the reference holds as long as the wizard does.
    MicrophoneDiagnostics &diagnostics = *engine;
    MicrophoneWizard wizard(std::move(engine), [](AudioInputDevice) -> QCoro::Task<> { co_return; });
    wizard.resize(720, 900);
    wizard.show();

    wizard.findChild<QPushButton *>(QStringLiteral("mic-scan"))->click();
    waitUntil(
        [&diagnostics] {
            // With three devices, two results and a device still current mean that the third is
            // being heard. The level has to be above zero too, or the shot could come before any
            // sound.
            return diagnostics.results().size() == 2 && diagnostics.currentDevice()
                && diagnostics.level() > 0;
        },
        10s, "the scan reaching the third device with sound");
    shooter.shoot(wizard, "13a-microphone-scanning");

    waitUntil([&diagnostics] { return !diagnostics.busy(); }, 10s, "the scan to end");
    shooter.shoot(wizard, "13b-microphone-verdicts");
}

void selectorShots(Shooter &shooter)
{
    auto script = std::make_shared<FakeVoiceHardware::Script>();
    script->devices = devices();
    // A loopback address, so whatever is asked of this client stays on the machine.
    CloudClient cloud(QStringLiteral("http://127.0.0.1:9"));
    VoiceController voice(
        std::make_unique<CloudVoiceApi>(cloud), std::make_unique<FakeVoiceHardware>(script));
    // The second device is chosen before the dialog is built, so the choice shown is not simply
    // the first in the list.
    voice.selectInputDevice(devices().at(1));

    QWidget host;
    host.resize(720, 480);
    host.show();
    MicrophoneDialog dialog(voice, DeviceDirection::input, &host);
    dialog.open();
    // The button's name ends in the identifier of the last device in devices(), so finding it
    // tells that the list has been filled.
    waitUntil(
        [&dialog] { return dialog.findChild<QPushButton *>(QStringLiteral("microphone-device-loud-cable")); },
        5s, "the device list");
    shooter.shoot(dialog, "13c-microphone-dialog");
    dialog.reject();

    // The voice controller's hardware holds this same script, so outputs added now reach it
    // although it was built earlier. They must be there before one is selected.
    script->outputs = { { QStringLiteral("speakers"), QStringLiteral("内置扬声器") },
        { QStringLiteral("headset"), QStringLiteral("USB 耳机") } };
    voice.selectOutputDevice(script->outputs.at(1));
    MicrophoneDialog speakers(voice, DeviceDirection::output, &host);
    speakers.open();
    waitUntil(
        [&speakers] { return speakers.findChild<QPushButton *>(QStringLiteral("speaker-device-headset")); },
        5s, "the speaker list");
    shooter.shoot(speakers, "13g-speaker-dialog");
    speakers.reject();

    // A check ran before, so the last report is at hand beside the selector.
    const QTemporaryDir folder;
    // The report is written and closed before the selector exists, so the selector cannot read too
    // early or find half a file.
    auto store = std::make_shared<LocalStore>(folder.path());
    QFile report(store->path(QStringLiteral("microphone-last-check.json")));
    if (!report.open(QIODevice::WriteOnly))
        throw ShotFailure("cannot write the last check's report");
    report.write(lastReport());
    report.close();
    // The callbacks finish at once: a click starts no real check, and the one that should give a
    // device gives none.
    MicrophoneSelector selector(
        voice, [](std::optional<AudioInputDevice>) -> QCoro::Task<> { co_return; },
        [](std::optional<AudioOutputDevice>) -> QCoro::Task<> { co_return; }, store,
        [](QWidget &, std::optional<QString>) -> QCoro::Task<std::optional<AudioInputDevice>> {
            co_return std::nullopt;
        },
        &host);
    selector.setInputs(true, true);
    selector.show();
    QDialog *offer = nullptr;
    waitUntil(
        [&selector, &offer] {
            // Looked up anew at each poll, as the dialog may not exist yet. `offer` is captured by
            // reference, so the pointer found last is the one used after the wait.
            offer = selector.findChild<QDialog *>(QStringLiteral("microphone-offer-dialog"));
            return offer && offer->isVisible();
        },
        5s, "the first-use offer");
    shooter.shoot(*offer, "13d-microphone-offer");
    offer->reject();

    auto *reportButton = selector.findChild<QToolButton *>(QStringLiteral("microphone-last-report"));
    waitUntil([reportButton] { return reportButton->isVisible() && reportButton->isEnabled(); }, 5s,
        "the last report to be read");
    selector.move(24, 24);
    selector.resize(selector.sizeHint());
    // The host, not the selector, is shot, to leave a margin: with the selector at (24, 24), a
    // hint of 400 by 40 makes a host of 448 by 88, 24 pixels free on each side.
    host.resize(selector.sizeHint() + QSize(48, 48));
    shooter.shoot(host, "13e-microphone-selector");
    reportButton->click();
    // Looked for right after the click, without a wait, so this counts on the click opening the
    // dialog before it returns.
    auto *reportDialog = selector.findChild<QDialog *>(QStringLiteral("microphone-report-dialog"));
    if (!reportDialog)
        throw ShotFailure("the last report did not open");
    shooter.shoot(*reportDialog, "13f-microphone-last-report");
    reportDialog->reject();
}

} // namespace

void microphoneShots(Shooter &shooter)
{
    try {
        wizardShots(shooter);
        selectorShots(shooter);
    } catch (const ShotFailure &failure) {
        // A failure is reported here and goes no further, so the caller carries on with its next
        // shots.
        shooter.fail(QString::fromStdString(failure.what()));
    }
}
