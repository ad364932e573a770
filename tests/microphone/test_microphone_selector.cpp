/*
 * Works the microphone and speaker selector through its buttons and dialogs, on a real
 * VoiceController over fake hardware. Rig passes the selector its callbacks: two note the chosen
 * device ids in `selected`, and the third plays the separate check window. Tests find widgets by
 * object name, click them, and wait for the opening button to be enabled again, which marks the
 * end of the coroutine behind the click. Then they read `selected`, the number of checks run, the
 * message bar and the files in the account's folder.
 */
#include "app/core/failures.h"
#include "app/data/storage.h"
#include "app/microphone/microphone_dialog.h"
#include "app/microphone/microphone_selector.h"
#include "app/net/cloud_client.h"
#include "app/voice/cloud_voice_api.h"
#include "app/voice/voice_service.h"
#include "tests/support/fake_voice_hardware.h"
#include "tests/support/private_modes.h"

#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {

using namespace std::chrono_literals;

// The shared fake adapter whose device list fails while `failing` is set.
class ListingHardware final : public VoiceHardware {
public:
    // Both pointers are shared with the rig, so a test can still change the devices or the failure
    // after the controller has taken the adapter.
    ListingHardware(std::shared_ptr<FakeVoiceHardware::Script> script, std::shared_ptr<bool> failing)
        : m_fake(std::move(script))
        , m_failing(std::move(failing))
    {
    }

    QCoro::Task<QList<AudioInputDevice>> listInputDevices() override
    {
        // Read at each listing, so clearing the flag lets the next refresh succeed. There is no
        // co_return here, which makes this a plain function: the failure leaves the call itself
        // and not the awaited task.
        if (*m_failing)
            throw InputFailure(QStringLiteral("没有权限"));
        return m_fake.listInputDevices();
    }
    QCoro::Task<std::unique_ptr<AudioCapture>> record(std::optional<AudioInputDevice> device) override
    {
        return m_fake.record(std::move(device));
    }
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
    std::shared_ptr<bool> m_failing;
};

// What the fake check window does: writes `report` (when set) to the report file and
// returns `chosen`, or fails when `fails` is set.
struct CheckWindow {
    // Counts each opening of the window, including one that fails.
    int runs = 0;
    // Empty means that the window leaves no report file.
    QByteArray report;
    std::optional<AudioInputDevice> chosen;
    bool fails = false;
};

// Dialog entries are named after the id: this device is the button "microphone-device-usb-1".
AudioInputDevice usb()
{
    return { QStringLiteral("usb-1"), QStringLiteral("USB 麦克风") };
}

AudioInputDevice builtIn()
{
    return { QStringLiteral("mic-1"), QStringLiteral("内置麦克风") };
}

// Its text form is goodReportText(); the two have to change together.
QByteArray goodReport()
{
    return R"({"time":"2025-03-07T09:05:31.042","results":[{"device":"内置麦克风","message":"收到明显声音，可以使用"},)"
           R"({"device":"USB 麦克风","message":"已跳过"}]})";
}

// The time and a fixed note come first, then one "device：message" paragraph for each result, with
// blank lines between them.
QString goodReportText()
{
    return QStringLiteral(
        "检测时间：2025-03-07T09:05:31.042\n仅代表当时状态，设备或环境变化后请重新检测。\n\n"
        "内置麦克风：收到明显声音，可以使用\n\nUSB 麦克风：已跳过");
}

// A selector in a host window with all it needs. What the callbacks use is held by shared
// pointers, so a test may set it up before start() or change it between clicks.
struct Rig {
    Rig()
    {
        // Two inputs to begin with. A test that needs others replaces them before it opens the
        // dialog.
        script->devices = { builtIn(), usb() };
        voice = std::make_unique<VoiceController>(std::make_unique<CloudVoiceApi>(cloud),
            std::make_unique<ListingHardware>(script, failing), VoiceTiming { 20ms, 1s });
        host.resize(640, 400);
    }
    ~Rig()
    {
        // A test may end, or fail, while holdRecord still keeps record() waiting. Giving the
        // release here lets that coroutine go on before the members are destroyed.
        script->recordReleased.give();
        selector.reset();
    }

    // Shows the selector in its host window with the given inputs.
    void start(bool offer = false)
    {
        // The callbacks copy the shared pointers and do not capture the rig. None of them waits
        // for anything, so each runs to its end in one go.
        selector = std::make_unique<MicrophoneSelector>(
            *voice,
            [selected = selected](std::optional<AudioInputDevice> device) -> QCoro::Task<> {
                selected->append(device ? device->id : QStringLiteral("default"));
                co_return;
            },
            [selected = selected](std::optional<AudioOutputDevice> device) -> QCoro::Task<> {
                // The prefix tells speakers from microphones, as both callbacks write to the same
                // list.
                selected->append(
                    QStringLiteral("speaker:") + (device ? device->id : QStringLiteral("default")));
                co_return;
            },
            store,
            [window = window, store = store](QWidget &,
                std::optional<QString> reportFile) -> QCoro::Task<std::optional<AudioInputDevice>> {
                ++window->runs;
                // Unlike the listing above, this lambda is a coroutine, so the failure is kept in
                // the task and reaches the selector when it awaits the result.
                if (window->fails)
                    throw Failure(QStringLiteral("无法启动"));
                if (!window->report.isEmpty() && reportFile) {
                    // The account's folder may not exist yet, and QFile does not create folders.
                    QDir().mkpath(store->directory());
                    QFile file(*reportFile);
                    file.open(QIODevice::WriteOnly);
                    file.write(window->report);
                }
                co_return window->chosen;
            },
            &host);
        // The inputs are in place before the window shows. With `offer` set, the selector may make
        // its first-use offer, which it queues; see drainQueue().
        selector->setInputs(true, offer);
        host.show();
    }

    // The file that records that this account has had the first-use offer.
    [[nodiscard]] QString marker() const { return store->path(QStringLiteral("microphone-setup-prompted")); }
    [[nodiscard]] QString reportFile() const
    {
        return store->path(QStringLiteral("microphone-last-check.json"));
    }
    // A failing QVERIFY leaves only this helper, not the test that called it, though the test is
    // still marked as failed.
    void writeReport(const QByteArray &report) const
    {
        QDir().mkpath(store->directory());
        QFile file(reportFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(report);
    }
    // Null when no child has both the name and the type. A QToolButton is not a QPushButton, so
    // the last-report button is found only when its type is given.
    template<typename Widget = QPushButton> Widget *find(const QString &key) const
    {
        return host.findChild<Widget *>(key);
    }
    [[nodiscard]] QDialog *dialog(const QString &key) const
    {
        // A closed dialog can stay a child of the host for a while, so a hidden one counts as
        // gone.
        QDialog *found = find<QDialog>(key);
        return found && found->isVisible() ? found : nullptr;
    }
    [[nodiscard]] QString notice() const
    {
        // No bar and an empty bar read the same: no message.
        const QLabel *bar = find<QLabel>(QStringLiteral("message-bar"));
        return bar ? bar->text() : QString();
    }
    // Runs what the selector queued so far, such as its first-use offer.
    static void drainQueue()
    {
        bool drained = false;
        // This timer takes its turn behind the work queued before it. A check that no dialog
        // opened needs this; without it the test could pass only because the event loop had not
        // run yet.
        QTimer::singleShot(0, [&drained] { drained = true; });
        QTRY_VERIFY(drained);
    }

    QTemporaryDir folder;
    // A subfolder that nobody has made yet, so the code under test has to create it before it can
    // write its marker.
    std::shared_ptr<LocalStore> store
        = std::make_shared<LocalStore>(folder.path() + QStringLiteral("/account"));
    // Declared before the controller, whose voice API is built on it, so it is destroyed after it.
    CloudClient cloud { QStringLiteral("http://127.0.0.1:9") };
    std::shared_ptr<FakeVoiceHardware::Script> script = std::make_shared<FakeVoiceHardware::Script>();
    std::shared_ptr<bool> failing = std::make_shared<bool>(false);
    std::unique_ptr<VoiceController> voice;
    std::shared_ptr<QStringList> selected = std::make_shared<QStringList>();
    std::shared_ptr<CheckWindow> window = std::make_shared<CheckWindow>();
    QWidget host;
    // Declared last and reset first in the destructor. The selector is a child of `host`; if the
    // host went first, it would delete an object that this pointer still owns.
    std::unique_ptr<MicrophoneSelector> selector;
};

} // namespace

// Each test builds its own Rig, so no file, device list or choice carries over from one data row
// to the next.
class TestMicrophoneSelector final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void label_data()
    {
        QTest::addColumn<std::optional<AudioInputDevice>>("device");
        QTest::addColumn<QString>("label");
        QTest::newRow("system default")
            << std::optional<AudioInputDevice>() << QStringLiteral("麦克风：系统默认");
        QTest::newRow("a chosen device") << std::optional(usb()) << QStringLiteral("麦克风：USB 麦克风");
    }
    void label()
    {
        QFETCH(std::optional<AudioInputDevice>, device);
        QFETCH(QString, label);
        Rig rig;
        rig.start();
        // Chosen after the selector is shown, so the label has to follow a change in the
        // controller.
        QVERIFY(rig.voice->selectInputDevice(device));
        QCOMPARE(rig.find(QStringLiteral("microphone-selector"))->text(), label);
        QVERIFY(rig.find(QStringLiteral("microphone-diagnose"))->isEnabled());
        // No report file was written, so there is nothing for this button to open.
        QVERIFY(!rig.find<QToolButton>(QStringLiteral("microphone-last-report"))->isVisible());
    }

    // The hint to check the device appears when a recording shows the microphone is the trouble.
    void hint_data()
    {
        QTest::addColumn<QString>("recording");
        QTest::addColumn<bool>("shown");
        QTest::newRow("no recording") << QString() << false;
        QTest::newRow("a capture that breaks") << QStringLiteral("broken") << true;
        QTest::newRow("a capture that stays silent") << QStringLiteral("silent") << true;
    }
    void hint()
    {
        QFETCH(QString, recording);
        QFETCH(bool, shown);
        Rig rig;
        rig.start();
        if (!recording.isEmpty()) {
            auto starting = rig.voice->startRecording();
            // The failure is emitted on the script's capture, so the recording has to be under way
            // first.
            QTRY_COMPARE(rig.voice->phase(), VoicePhase::recording);
            if (recording == u"broken")
                Q_EMIT rig.script->capture->failed(QStringLiteral("设备已移除"));
        }
        const QLabel *hint = rig.find<QLabel>(QStringLiteral("microphone-hint"));
        // For "silent" the test does nothing more: the hint has to appear by itself within the
        // time QTRY_COMPARE waits. The row without a recording passes at the first look.
        QTRY_COMPARE(hint->isVisible(), shown);
        if (shown)
            QCOMPARE(hint->text(), QStringLiteral("设备没有声音？点击“检测”重新检查。"));
    }

    void dialogList_data()
    {
        QTest::addColumn<QList<AudioInputDevice>>("devices");
        QTest::addColumn<QString>("emptyLine");
        QTest::addColumn<bool>("defaultChoosable");
        QTest::newRow("two devices") << QList { builtIn(), usb() } << QString() << true;
        QTest::newRow("no device") << QList<AudioInputDevice>()
                                   << QStringLiteral("未找到麦克风，请连接设备后刷新。") << false;
    }
    void dialogList()
    {
        QFETCH(QList<AudioInputDevice>, devices);
        QFETCH(QString, emptyLine);
        QFETCH(bool, defaultChoosable);
        Rig rig;
        rig.script->devices = devices;
        // Chosen before the list is read, so one entry can be the current one. In the row without
        // devices the choice is a microphone that is not listed.
        QVERIFY(rig.voice->selectInputDevice(usb()));
        rig.start();
        rig.find(QStringLiteral("microphone-selector"))->click();
        QTRY_VERIFY(rig.dialog(QStringLiteral("microphone-dialog")));
        // The dialog opens before its list is there. The system default entry comes with the list,
        // so the checks below wait for it.
        QTRY_VERIFY(rig.find(QStringLiteral("microphone-system-default")));
        QVERIFY(!rig.find(QStringLiteral("microphone-selector"))->isEnabled());

        const QLabel *empty = rig.find<QLabel>(QStringLiteral("microphone-empty"));
        QCOMPARE(empty ? empty->text() : QString(), emptyLine);
        QCOMPARE(rig.find(QStringLiteral("microphone-system-default"))->isEnabled(), defaultChoosable);
        for (const AudioInputDevice &device : devices) {
            const QPushButton *entry = rig.find(QStringLiteral("microphone-device-") + device.id);
            QVERIFY(entry);
            QCOMPARE(entry->accessibleName(), device.label);
            // Of the two devices only "usb-1" is marked as current.
            QCOMPARE(entry->property("current").toBool(), device.id == usb().id);
        }
        rig.find(QStringLiteral("microphone-cancel"))->click();
        QTRY_VERIFY(rig.find(QStringLiteral("microphone-selector"))->isEnabled());
        // Cancelling must not reach the callback, not even with the device already in use.
        QVERIFY(rig.selected->isEmpty());
    }

    void dialogChoice_data()
    {
        // The first word of the entry's name also decides which dialog the test opens.
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QStringList>("selected");
        QTest::newRow("a device") << QStringLiteral("microphone-device-usb-1")
                                  << QStringList { QStringLiteral("usb-1") };
        QTest::newRow("the system default")
            << QStringLiteral("microphone-system-default") << QStringList { QStringLiteral("default") };
        QTest::newRow("cancelled") << QStringLiteral("microphone-cancel") << QStringList();
        QTest::newRow("a speaker") << QStringLiteral("speaker-device-spk-1")
                                   << QStringList { QStringLiteral("speaker:spk-1") };
        QTest::newRow("the default speaker")
            << QStringLiteral("speaker-system-default") << QStringList { QStringLiteral("speaker:default") };
        QTest::newRow("speakers cancelled") << QStringLiteral("speaker-cancel") << QStringList();
    }
    void dialogChoice()
    {
        QFETCH(QString, entry);
        QFETCH(QStringList, selected);
        // "speaker-device-spk-1" gives "speaker", which leads to the button "speaker-selector" and
        // the dialog "speaker-dialog".
        const QString kind = entry.section(u'-', 0, 0);
        Rig rig;
        rig.start();
        rig.find(kind + QStringLiteral("-selector"))->click();
        QTRY_VERIFY(rig.dialog(kind + QStringLiteral("-dialog")));
        // The entry may not exist until the list has been read, so both its presence and its state
        // are waited for.
        QTRY_VERIFY(rig.find(entry) && rig.find(entry)->isEnabled());
        rig.find(entry)->click();
        // The button comes back once the choice has been dealt with, so `selected` is final from
        // here on.
        QTRY_VERIFY(rig.find(kind + QStringLiteral("-selector"))->isEnabled());
        QCOMPARE(*rig.selected, selected);
        QVERIFY(!rig.dialog(kind + QStringLiteral("-dialog")));
    }

    // The speaker in use shows on its button and is the dialog's current entry.
    void speakerInUse()
    {
        Rig rig;
        // Added behind the fake's own output "spk-1", which makes it number 1 in the list.
        rig.script->outputs << AudioOutputDevice { QStringLiteral("hdmi-1"), QStringLiteral("显示器扬声器") };
        QVERIFY(rig.voice->selectOutputDevice(rig.script->outputs.at(1)));
        rig.start();
        QCOMPARE(rig.find(QStringLiteral("speaker-selector"))->accessibleName(),
            QStringLiteral("扬声器：显示器扬声器"));
        rig.find(QStringLiteral("speaker-selector"))->click();
        QTRY_VERIFY(rig.find(QStringLiteral("speaker-device-hdmi-1")));
        QCOMPARE(
            rig.find<QDialog>(QStringLiteral("speaker-dialog"))->windowTitle(), QStringLiteral("选择扬声器"));
        // Three entries, one current: neither the other speaker nor the system default may be
        // marked along with the chosen one.
        QVERIFY(rig.find(QStringLiteral("speaker-device-hdmi-1"))->property("current").toBool());
        QVERIFY(!rig.find(QStringLiteral("speaker-device-spk-1"))->property("current").toBool());
        QVERIFY(!rig.find(QStringLiteral("speaker-system-default"))->property("current").toBool());
        rig.find(QStringLiteral("speaker-cancel"))->click();
        QTRY_VERIFY(rig.find(QStringLiteral("speaker-selector"))->isEnabled());
    }

    void dialogListFailsThenRefreshes()
    {
        Rig rig;
        *rig.failing = true;
        rig.start();
        rig.find(QStringLiteral("microphone-selector"))->click();
        QTRY_VERIFY(rig.find<QLabel>(QStringLiteral("microphone-error")));
        // The selector shows its own advice and not the text of the adapter's failure.
        QCOMPARE(rig.find<QLabel>(QStringLiteral("microphone-error"))->text(),
            QStringLiteral("无法读取麦克风列表，请检查设备后刷新。"));
        // After a failed listing not even the system default is offered.
        QVERIFY(!rig.find(QStringLiteral("microphone-system-default")));

        *rig.failing = false;
        // The same dialog stays open and reads the list again.
        rig.find(QStringLiteral("microphone-refresh"))->click();
        QTRY_VERIFY(rig.find(QStringLiteral("microphone-device-mic-1")));
        // find() sees hidden widgets too, so the error label has to be removed, not just hidden.
        QVERIFY(!rig.find<QLabel>(QStringLiteral("microphone-error")));
        QVERIFY(rig.find(QStringLiteral("microphone-refresh"))->isEnabled());
    }

    void diagnose_data()
    {
        QTest::addColumn<std::optional<AudioInputDevice>>("chosen");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("notice");
        QTest::newRow("a listed device")
            << std::optional(usb()) << false << QStringList { QStringLiteral("usb-1") } << QString();
        // The check runs in a window of its own, so the device it returns may be missing from the
        // selector's list. Then nothing is selected and the learner is told to connect it again.
        QTest::newRow("a device no longer listed")
            << std::optional(AudioInputDevice { QStringLiteral("gone"), QStringLiteral("蓝牙耳机") }) << false
            << QStringList() << QStringLiteral("该设备已断开，请连接后重新检测。");
        QTest::newRow("no choice") << std::optional<AudioInputDevice>() << false << QStringList()
                                   << QString();
        QTest::newRow("the window cannot start") << std::optional<AudioInputDevice>() << true << QStringList()
                                                 << QStringLiteral("无法打开检测窗口，请稍后重试。");
    }
    void diagnose()
    {
        QFETCH(std::optional<AudioInputDevice>, chosen);
        QFETCH(bool, fails);
        QFETCH(QStringList, selected);
        QFETCH(QString, notice);
        Rig rig;
        rig.window->chosen = chosen;
        rig.window->fails = fails;
        rig.start();
        rig.find(QStringLiteral("microphone-diagnose"))->click();
        QTRY_VERIFY(rig.find(QStringLiteral("microphone-diagnose"))->isEnabled());
        // One run in each row, as the fake counts the opening before it fails.
        QCOMPARE(rig.window->runs, 1);
        QCOMPARE(*rig.selected, selected);
        QCOMPARE(rig.notice(), notice);
    }

    // The report the check window leaves behind becomes the last-report text; one that
    // cannot be read leaves the former text in place.
    void lastReport_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QString>("text");
        // The rows differ in what the window writes: a full report, valid JSON without usable
        // results, or broken JSON. Only the first replaces what was there.
        QTest::newRow("a new report") << QByteArray() << goodReport() << goodReportText();
        QTest::newRow("a report without results")
            << goodReport() << QByteArray(R"({"time":"2025-03-08T10:00:00.000"})") << goodReportText();
        QTest::newRow("results that are not an array")
            << goodReport() << QByteArray(R"({"time":"2025-03-08T10:00:00.000","results":{}})")
            << goodReportText();
        QTest::newRow("no report before, none readable after")
            << QByteArray() << QByteArray("{") << QString();
    }
    void lastReport()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, written);
        QFETCH(QString, text);
        Rig rig;
        if (!before.isEmpty())
            rig.writeReport(before);
        rig.window->report = written;
        rig.start();
        // The former report has to be loaded before the check starts; otherwise the test could not
        // show that an unreadable one leaves it in place.
        if (!before.isEmpty())
            QTRY_VERIFY(rig.selector->lastReport());
        rig.find(QStringLiteral("microphone-diagnose"))->click();
        QTRY_VERIFY(rig.find(QStringLiteral("microphone-diagnose"))->isEnabled());
        // No report is compared as an empty string, the way the rows write it.
        QCOMPARE(rig.selector->lastReport().value_or(QString()), text);

        auto *reportButton = rig.find<QToolButton>(QStringLiteral("microphone-last-report"));
        // The button shows exactly when there is a text to open.
        QCOMPARE(reportButton->isVisible(), !text.isEmpty());
        if (text.isEmpty())
            return;
        reportButton->click();
        QTRY_VERIFY(rig.dialog(QStringLiteral("microphone-report-dialog")));
        QCOMPARE(rig.find<QLabel>(QStringLiteral("microphone-report-text"))->text(), text);
        rig.find(QStringLiteral("microphone-report-close"))->click();
        QTRY_VERIFY(!rig.dialog(QStringLiteral("microphone-report-dialog")));
    }

    void firstUseOffer_data()
    {
        QTest::addColumn<bool>("markerBefore");
        QTest::addColumn<QString>("answer"); // the button pressed in the offer; empty: no offer
        QTest::addColumn<int>("checks");
        // The marker alone decides whether the offer comes. Both answers write it, but only one of
        // them runs a check.
        QTest::newRow("already offered to this account") << true << QString() << 0;
        QTest::newRow("not now") << false << QStringLiteral("microphone-offer-later") << 0;
        QTest::newRow("start the check") << false << QStringLiteral("microphone-offer-start") << 1;
    }
    void firstUseOffer()
    {
        QFETCH(bool, markerBefore);
        QFETCH(QString, answer);
        QFETCH(int, checks);
        Rig rig;
        // An empty file is enough: it is the marker's presence that counts, not the word written
        // in it.
        if (markerBefore) {
            QDir().mkpath(rig.store->directory());
            QFile marker(rig.marker());
            QVERIFY(marker.open(QIODevice::WriteOnly));
        }
        rig.start(true);
        if (answer.isEmpty()) {
            // The offer is queued, so its absence means something only after the queue has run.
            Rig::drainQueue();
            QVERIFY(!rig.dialog(QStringLiteral("microphone-offer-dialog")));
            QVERIFY(rig.find(QStringLiteral("microphone-diagnose"))->isEnabled());
        } else {
            QTRY_VERIFY(rig.dialog(QStringLiteral("microphone-offer-dialog")));
            // An open offer counts as work in progress, so no check can be started beside it.
            QVERIFY(!rig.find(QStringLiteral("microphone-diagnose"))->isEnabled());
            rig.find(answer)->click();
            // The offer, and the check if one was chosen, are over when the button is back; the
            // marker is read after that.
            QTRY_VERIFY(rig.find(QStringLiteral("microphone-diagnose"))->isEnabled());
            QFile marker(rig.marker());
            QVERIFY(marker.open(QIODevice::ReadOnly));
            QCOMPARE(marker.readAll(), QByteArray("prompted"));
            // Written whole through a temporary file, in a folder private to the learner.
            QCOMPARE(privateModes::differences(rig.marker(), rig.store->directory()), QString());
            // A temporary file still there would mean that the last step, giving it the marker's
            // name, did not happen.
            QVERIFY(!QFile::exists(rig.marker() + QStringLiteral(".tmp")));
        }
        QCOMPARE(rig.window->runs, checks);
        // Once per selector: new inputs do not bring it back.
        rig.selector->setInputs(true, true);
        Rig::drainQueue();
        QVERIFY(!rig.dialog(QStringLiteral("microphone-offer-dialog")));
    }

    // A selector that goes while its offer is open takes the offer with it; the offer
    // still counts as made for the account.
    void offerGoesWithTheSelector()
    {
        Rig rig;
        rig.start(true);
        QTRY_VERIFY(rig.dialog(QStringLiteral("microphone-offer-dialog")));
        // Destroys the selector while its coroutine still waits for an answer from the dialog.
        rig.selector.reset();
        // Waited for, as the marker need not be written by the time the selector is gone.
        QTRY_VERIFY(QFile::exists(rig.marker()));
        QCOMPARE(rig.window->runs, 0);
    }

    // A recording in progress puts the offer off until the host passes its inputs again.
    void offerWaitsForAnIdleController()
    {
        Rig rig;
        // Holds record() open, so the controller stays in its starting phase until recordReleased
        // is given.
        rig.script->holdRecord = true;
        auto recording = rig.voice->startRecording();
        // Compared without waiting: the phase has to change within the call to startRecording().
        QCOMPARE(rig.voice->phase(), VoicePhase::starting);
        rig.start(true);
        Rig::drainQueue();
        QVERIFY(!rig.dialog(QStringLiteral("microphone-offer-dialog")));
        QVERIFY(!rig.find(QStringLiteral("microphone-diagnose"))->isEnabled());

        // The stop is asked for while the start is still held. Giving the release then lets both
        // coroutines finish, and the controller becomes idle.
        auto stopping = rig.voice->stop();
        rig.script->recordReleased.give();
        QTRY_COMPARE(rig.voice->phase(), VoicePhase::idle);
        // Being idle is not enough to bring the offer; the selector makes it only when setInputs()
        // is called again.
        Rig::drainQueue();
        QVERIFY(!rig.dialog(QStringLiteral("microphone-offer-dialog")));
        rig.selector->setInputs(true, true);
        QTRY_VERIFY(rig.dialog(QStringLiteral("microphone-offer-dialog")));
    }
};

// The selector and its dialogs are widgets and need a QApplication, which this macro creates.
QTEST_MAIN(TestMicrophoneSelector)
#include "test_microphone_selector.moc"
