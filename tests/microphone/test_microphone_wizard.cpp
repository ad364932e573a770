/*
 * Clicks through the microphone wizard with fake voice hardware and checks what it shows before,
 * during and after a scan, a preview and a choice of device. Each test builds a Rig, which hands a
 * diagnostics engine to the wizard and keeps a plain pointer to it, then finds widgets by object
 * name. Clicks start work that goes on in the event loop, so the tests poll for its outcome. Two
 * gates hold that work where a test wants to look at it: opened for the hardware and answer for
 * the saving of a choice.
 */
#include "app/core/failures.h"
#include "app/microphone/microphone_wizard.h"
#include "tests/support/accessible_names.h"
#include "tests/support/speaking_voice_hardware.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace {

using namespace std::chrono_literals;

// Compared word for word with the mic-status label, so a change of wording in the wizard has to be
// made here too.
QString initialStatus()
{
    return QStringLiteral("请连续说几句话，例如：你好，我正在测试麦克风。");
}

// What the choose action saw and how it answers: it waits for `answer`, then fails when `fails`.
struct Chooser {
    // Ids in the order chosen, each added before the wait, so a test can check a choice that is
    // still unanswered.
    QStringList chosen;
    OneShot<> answer;
    // Read once the answer has come, so it decides the outcome of a choice already under way.
    bool fails = false;
};

// One wizard on screen with everything behind it. The hardware script and the chooser are shared
// pointers because the callbacks given to the engine and the wizard hold them too.
struct Rig {
    explicit Rig(QList<AudioInputDevice> devices)
    {
        script->devices = std::move(devices);
        auto engineOwned = std::make_unique<MicrophoneDiagnostics>(
            [script = script, opened = opened] {
                return std::make_unique<SpeakingVoiceHardware>(script, opened);
            },
            // Long enough for a speaking device's 10 windows even on a busy machine.
            MicTiming { .scanCapture = 600ms,
                .previewCapture = 300ms,
                .tick = 20ms,
                .open = 5s,
                .release = 1s,
                .playback = 10s });
        // Taken before the move below, which empties engineOwned.
        engine = engineOwned.get();
        wizard = std::make_unique<MicrophoneWizard>(
            std::move(engineOwned), [chooser = chooser](AudioInputDevice device) -> QCoro::Task<> {
                chooser->chosen << device.id;
                // A copy, so that a test can put a fresh gate in chooser->answer without touching
                // the one awaited here.
                const OneShot<> answer = chooser->answer;
                co_await answer;
                if (chooser->fails)
                    throw Failure(QStringLiteral("保存失败"));
            });
        wizard->resize(640, 900);
        // Needed by shown(): isVisible() is false for the children of a window that is not on
        // screen.
        wizard->show();
    }
    // Opens both gates before the members go, so that nothing a test left waiting stays held.
    ~Rig()
    {
        opened.give();
        chooser->answer.give();
    }

    template<typename Widget = QPushButton> Widget *find(const QString &key) const
    {
        // Null when no child has both this name and this type, so callers that use the result
        // directly must expect the widget to exist.
        return wizard->findChild<Widget *>(key);
    }
    [[nodiscard]] bool shown(const QString &key) const
    {
        // False for a missing widget as well as for a hidden one; a test that must tell them apart
        // looks the widget up with find().
        const QWidget *widget = find<QWidget>(key);
        return widget && widget->isVisible();
    }
    // Label texts in child order: the tests read index 0 as the card's title and index 1 as the
    // result's summary. A missing card gives an empty list, for which value(0) is an empty string
    // and not an error.
    [[nodiscard]] QStringList cardTexts(const QString &id) const
    {
        QStringList texts;
        if (const QWidget *card = find<QWidget>(QStringLiteral("mic-result-") + id))
            for (const QLabel *label : card->findChildren<QLabel *>())
                texts << label->text();
        return texts;
    }
    // The buttons that start a scan, a preview or a choice of a device card.
    [[nodiscard]] QList<QPushButton *> startButtons() const
    {
        // Matches by prefix, so mic-preview-loud-a and mic-use-loud-a count, while the lookahead
        // leaves out mic-use-recommended, which belongs to the recommendation and not to a device
        // card.
        return wizard->findChildren<QPushButton *>(
            QRegularExpression(QStringLiteral("^mic-(scan|preview-|use-(?!recommended))")));
    }
    [[nodiscard]] bool scanned() const
    {
        // Both halves are needed: before the first scan the engine is idle too, but the button
        // still reads 开始检测.
        return find(QStringLiteral("mic-scan"))->text() == u"重新检测" && !engine->busy();
    }

    std::shared_ptr<FakeVoiceHardware::Script> script = std::make_shared<FakeVoiceHardware::Script>();
    // Copied into the hardware factory; give() on this one also lets go an opening that the fake
    // hardware holds.
    OneShot<> opened;
    std::shared_ptr<Chooser> chooser = std::make_shared<Chooser>();
    // Owned by the wizard, so it must not be used once the wizard has been reset.
    MicrophoneDiagnostics *engine = nullptr;
    std::unique_ptr<MicrophoneWizard> wizard;
};

// Ids are Latin-1, labels UTF-8 for the Chinese names. The start of an id matters in these tests:
// loud- devices can be recommended, silent-q yields no recommendation, and hold-b keeps opening
// until the rig's opened gate is given.
AudioInputDevice device(const char *id, const char *label)
{
    return { QString::fromLatin1(id), QString::fromUtf8(label) };
}

} // namespace

class TestMicrophoneWizard final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rig has a device, yet no card may stand for it until a scan has run.
    void beforeTheFirstScan()
    {
        Rig rig({ device("loud-a", "内置麦克风") });
        QPushButton *scan = rig.find(QStringLiteral("mic-scan"));
        QCOMPARE(scan->text(), QStringLiteral("开始检测"));
        QVERIFY(scan->isEnabled());
        QVERIFY(!rig.shown(QStringLiteral("mic-skip")));
        QVERIFY(!rig.shown(QStringLiteral("mic-stop")));
        QVERIFY(!rig.shown(QStringLiteral("mic-current")));
        QVERIFY(!rig.shown(QStringLiteral("mic-recommendation-card")));
        QCOMPARE(rig.startButtons().size(), 1); // the scan button, no device cards
        QCOMPARE(rig.find<QLabel>(QStringLiteral("mic-status"))->text(), initialStatus());
        QCOMPARE(rig.find<QProgressBar>(QStringLiteral("mic-level"))->accessibleName(),
            QStringLiteral("实时麦克风音量"));
    }

    // While the engine runs, nothing new can start and no recommendation is offered,
    // even one the devices checked so far already support.
    void whileTheEngineRuns_data()
    {
        QTest::addColumn<bool>("playing");
        QTest::addColumn<bool>("skipShown");
        QTest::newRow("scanning the second device") << false << true;
        QTest::newRow("playing a preview back") << true << false;
    }
    void whileTheEngineRuns()
    {
        QFETCH(bool, playing);
        QFETCH(bool, skipShown);
        // A label may hold what looks like a placeholder; it is shown as it is.
        Rig rig({ device("loud-a", "内置麦克风"), device("hold-b", "USB %1 麦克风") });
        if (playing) {
            // Given before the scan, so that hold-b does not hold it up and both devices get
            // checked.
            rig.opened.give();
            rig.find(QStringLiteral("mic-scan"))->click();
            QTRY_VERIFY(rig.scanned());
            rig.find(QStringLiteral("mic-preview-loud-a"))->click();
            // A preview records first, so playing() turns true some time after the click.
            QTRY_VERIFY(rig.engine->playing());
        } else {
            rig.find(QStringLiteral("mic-scan"))->click();
            // The line names the second device once loud-a is done. The scan is held there while
            // opened is not given, which leaves time for the checks below.
            QTRY_VERIFY2(
                rig.find<QLabel>(QStringLiteral("mic-current"))->text().startsWith(u"USB %1 麦克风 · "),
                qPrintable(rig.find<QLabel>(QStringLiteral("mic-current"))->text()));
            QVERIFY(rig.find<QLabel>(QStringLiteral("mic-current"))->text().endsWith(u" 秒"));
        }
        // loud-a has been checked in both rows, so the engine does have a recommendation and the
        // missing card is the wizard's own doing.
        QVERIFY(rig.engine->recommendation().has_value());
        QVERIFY(!rig.shown(QStringLiteral("mic-recommendation-card")));
        QCOMPARE(rig.shown(QStringLiteral("mic-skip")), skipShown);
        QVERIFY(rig.shown(QStringLiteral("mic-stop")));
        QVERIFY(rig.find(QStringLiteral("mic-preview-loud-a")));
        for (const QPushButton *button : rig.startButtons())
            QVERIFY2(!button->isEnabled(), qPrintable(button->objectName()));

        rig.find(QStringLiteral("mic-stop"))->click();
        rig.opened.give(); // a device still opening ends the stopped run once it opens
        QTRY_VERIFY(!rig.engine->busy());
        QVERIFY(!rig.shown(QStringLiteral("mic-stop")));
        QVERIFY(rig.find(QStringLiteral("mic-scan"))->isEnabled());
    }

    void afterAScan_data()
    {
        QTest::addColumn<QList<AudioInputDevice>>("devices");
        QTest::addColumn<QString>("recommendation"); // empty: no recommendation card
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("firstCardTitle");
        const AudioInputDevice cable = device("loud-v", "CABLE Output (VB-Audio Virtual Cable)");
        const QString physical
            = QStringLiteral("检测到稳定音频，优先推荐实体设备；请回放确认是否为你的声音。");
        // The virtual cable is first in the list, so the physical device has to win by its kind
        // and not by its position.
        QTest::newRow("a physical device before a virtual one")
            << QList { cable, device("loud-a", "内置麦克风") } << QStringLiteral("推荐使用：内置麦克风")
            << physical << QStringLiteral("CABLE Output (VB-Audio Virtual Cable)（虚拟设备）");
        QTest::newRow("only a virtual device")
            << QList { cable } << QStringLiteral("推荐使用：CABLE Output (VB-Audio Virtual Cable)")
            << QStringLiteral("这是虚拟音频设备，请回放确认声音来源。")
            << QStringLiteral("CABLE Output (VB-Audio Virtual Cable)（虚拟设备）");
        QTest::newRow("no device with sound") << QList { device("silent-q", "USB 麦克风") } << QString()
                                              << QString() << QStringLiteral("USB 麦克风");
    }
    void afterAScan()
    {
        QFETCH(QList<AudioInputDevice>, devices);
        QFETCH(QString, recommendation);
        QFETCH(QString, note);
        QFETCH(QString, firstCardTitle);
        Rig rig(devices);
        rig.find(QStringLiteral("mic-scan"))->click();
        QTRY_VERIFY(rig.scanned());

        QCOMPARE(rig.shown(QStringLiteral("mic-recommendation-card")), !recommendation.isEmpty());
        if (!recommendation.isEmpty()) {
            QCOMPARE(rig.find<QLabel>(QStringLiteral("mic-recommendation"))->text(), recommendation);
            QVERIFY(rig.find(QStringLiteral("mic-use-recommended"))->isEnabled());
        }
        // The suffix （虚拟设备） belongs to the card's title; the recommendation text above names the
        // same device without it.
        QCOMPARE(rig.cardTexts(devices.first().id).value(0), firstCardTitle);
        for (const MicResult &result : rig.engine->results())
            QCOMPARE(rig.cardTexts(result.device.id).value(1), result.summary());
        // The scan button, then a preview and a use button for each device, silent ones included:
        // 3 for one device, 5 for two.
        QCOMPARE(rig.startButtons().size(), 1 + 2 * devices.size());
        for (const QPushButton *button : rig.startButtons())
            QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));
        if (!note.isEmpty()) {
            QStringList texts;
            for (const QLabel *label :
                rig.find<QWidget>(QStringLiteral("mic-recommendation-card"))->findChildren<QLabel *>())
                texts << label->text();
            QVERIFY2(texts.contains(note), qPrintable(texts.join(u'|')));
        }
    }

    // Every result card has the card's look, whatever its device's identifier: real
    // ones (Windows endpoints, PulseAudio sources) are no style-sheet names.
    void cardsKeepTheirLook()
    {
        const QStringList ids { QStringLiteral("loud-a"),
            QStringLiteral("loud-{0.0.1.00000000}.{5d3a7c1e-2b4f-4e8a-9c61-0f1e2d3c4b5a}"),
            QStringLiteral("loud-alsa_input.pci-0000_00_1f.3.analog-stereo") };
        QList<AudioInputDevice> devices;
        for (const QString &id : ids)
            devices << AudioInputDevice { id, QStringLiteral("麦克风 ") + id };
        Rig rig(devices);
        rig.find(QStringLiteral("mic-scan"))->click();
        QTRY_VERIFY(rig.scanned());
        // Samples the card in the middle, 4 pixels below its top edge. A missing card gives an
        // invalid colour.
        const auto inside = [&rig](const QString &id) {
            QWidget *card = rig.find<QWidget>(QStringLiteral("mic-result-") + id);
            return card ? card->grab().toImage().pixelColor(card->width() / 2, 4) : QColor();
        };
        // The wizard's bottom left corner stands for the plain background.
        const QColor background = rig.wizard->grab().toImage().pixelColor(2, rig.wizard->height() - 2);
        // Has to be checked too, since invalid colours equal each other and differ from the
        // background: with no cards at all, the other checks would pass.
        QVERIFY(inside(ids.first()).isValid());
        QVERIFY(inside(ids.first()) != background);
        for (const QString &id : ids)
            QVERIFY2(inside(id) == inside(ids.first()), qPrintable(id));
    }

    // Screen readers speak a Chinese name for every control, device cards included.
    void everyControlIsNamed()
    {
        Rig rig({ device("loud-a", "内置麦克风") });
        rig.find(QStringLiteral("mic-scan"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(rig.scanned(), 30000);
        const accessibleNames::Walk walk = accessibleNames::walk(*rig.wizard);
        // Guards against a walk that found nothing, whose list of unnamed controls would be empty
        // as well.
        QVERIFY2(walk.controls >= 4, qPrintable(QString::number(walk.controls)));
        QVERIFY2(walk.unnamed.isEmpty(), qPrintable(walk.unnamed.join(u'\n')));
    }

    // A choice in progress holds every start button; a failed one can be made again.
    void choosing_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("saved") << false;
        QTest::newRow("failed") << true;
    }
    void choosing()
    {
        QFETCH(bool, fails);
        Rig rig({ device("loud-a", "内置麦克风") });
        rig.chooser->fails = fails;
        rig.find(QStringLiteral("mic-scan"))->click();
        QTRY_VERIFY(rig.scanned());

        rig.find(QStringLiteral("mic-use-recommended"))->click();
        // Compared right after the click, with no polling: the choose action runs up to its wait
        // within the click itself.
        QCOMPARE(rig.chooser->chosen, QStringList { QStringLiteral("loud-a") });
        for (const QPushButton *button : rig.startButtons())
            QVERIFY2(!button->isEnabled(), qPrintable(button->objectName()));
        QVERIFY(!rig.find(QStringLiteral("mic-use-recommended"))->isEnabled());

        rig.chooser->answer.give();
        // The button coming back marks the end of the choice, so the error line can then be
        // checked without polling.
        QTRY_VERIFY(rig.find(QStringLiteral("mic-use-loud-a"))->isEnabled());
        QCOMPARE(rig.shown(QStringLiteral("mic-error")), fails);
        // The wizard shows its own wording here, not the text of the Failure that the chooser
        // throws.
        if (fails)
            QCOMPARE(rig.find<QLabel>(QStringLiteral("mic-error"))->text(),
                QStringLiteral("设备选择未能保存，请检查设备连接后重试。"));

        // The first gate has already been given. A fresh one keeps the second choice in progress,
        // so the last check sees the old error gone as soon as the new attempt starts.
        rig.chooser->answer = OneShot<>();
        rig.find(QStringLiteral("mic-use-loud-a"))->click();
        QCOMPARE(rig.chooser->chosen.size(), 2);
        QVERIFY(!rig.shown(QStringLiteral("mic-error")));
    }

    void removalStopsTheEngine()
    {
        Rig rig({ device("loud-a", "内置麦克风") });
        rig.find(QStringLiteral("mic-scan"))->click();
        QTRY_VERIFY(rig.shown(QStringLiteral("mic-current")));
        // A level above 0 shows that the capture is delivering sound, so the log entries counted
        // next include its start and the ones after them belong to the removal.
        QTRY_VERIFY(rig.find<QProgressBar>(QStringLiteral("mic-level"))->value() > 0);
        const qsizetype before = rig.script->log.size();
        // Turns null when the engine is destroyed, whereas rig.engine would keep the old address.
        QPointer<MicrophoneDiagnostics> engine(rig.engine);
        rig.wizard.reset();
        // The capture is stopped and its adapter released, not left recording, and then the engine goes.
        QTRY_VERIFY(!engine);
        // The capture's adapter, then the listing's.
        QCOMPARE(rig.script->log.mid(before),
            (QStringList { QStringLiteral("stop"), QStringLiteral("dispose"), QStringLiteral("dispose") }));
    }
};

// Widgets need a QApplication, so the guiless main would not do.
QTEST_MAIN(TestMicrophoneWizard)
#include "test_microphone_wizard.moc"
