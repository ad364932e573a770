/*
 * Drives MicrophoneDiagnostics through whole scans and previews on fake hardware whose device ids
 * decide how a capture behaves, and once on the real adapter with a private PulseAudio. Rig gives
 * the diagnostics a factory, so it can make as many adapters as it wants; they share one Bench,
 * whose log outlives them. A test either waits for the coroutine to its end or holds it and steers
 * it with skip(), stop() or close() while the event loop runs. It then compares the verdicts, the
 * status text and the bench log.
 */
#include "app/core/failures.h"
#include "app/microphone/microphone_diagnostics.h"
#include "app/voice/native_voice_hardware.h"
#include "tests/support/private_pulse.h"
#include "tests/support/private_session.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <memory>

namespace {

using namespace std::chrono_literals;

// What the fake devices do, by id: "loud" speaks, "silent" delivers zeros, "mute"
// opens and delivers nothing, "broken" breaks after a moment, "hang" never opens.
struct Bench {
    QList<AudioInputDevice> devices;
    // One log for all adapters of a rig, so counts run over a whole scan. cancelRecording() leaves
    // no entry.
    QStringList log; // "record:<id>", "stop", "dispose", "play:<bytes>", "stopPlayback"
    // When set, play() waits for playEnded, which stopPlayback() gives; this keeps a preview in
    // its playback for as long as a test needs.
    bool holdPlay = false;
    OneShot<> playEnded;
};

// A square wave of 16-bit little-endian samples, far from silence in every window. 320 samples
// make 640 bytes, the size of the chunk of zeros the silent device sends.
QByteArray speech(int samples)
{
    QByteArray pcm(samples * 2, Qt::Uninitialized);
    for (int index = 0; index < samples; ++index)
        qToLittleEndian(qint16(index % 2 ? -8000 : 8000), pcm.data() + index * 2);
    return pcm;
}

// An adapter owns just its feed timer and a weak pointer to its capture. Whatever a test reads
// later is in the Bench, because the diagnostics may drop the adapter first.
class BenchHardware final : public VoiceHardware {
public:
    explicit BenchHardware(std::shared_ptr<Bench> bench)
        : m_bench(std::move(bench))
    {
    }

    QCoro::Task<QList<AudioInputDevice>> listInputDevices() override
    {
        const QList<AudioInputDevice> devices = m_bench->devices;
        co_return devices;
    }

    QCoro::Task<std::unique_ptr<AudioCapture>> record(std::optional<AudioInputDevice> device) override
    {
        const QString id = device ? device->id : QStringLiteral("default");
        // Logged before the device behaves in its own way, so tests can wait for this entry to
        // know that a capture was asked for, even one that never opens.
        m_bench->log << QStringLiteral("record:") + id;
        if (id == u"hang") {
            // Nobody else holds this OneShot, so it is never given and the call stays suspended.
            // The diagnostics can get past this device only by its own time limit.
            const OneShot<> never;
            co_await never;
        }
        auto capture = std::make_unique<AudioCapture>();
        m_feed = std::make_unique<QTimer>();
        m_feed->setInterval(20);
        AudioCapture *stream = capture.get();
        int ticks = 0;
        // The stream is the context object, so the connection ends with the capture and the raw
        // pointer is not used after it. The tick count lives in the lambda: "broken" fails on its
        // third tick, after about 60 ms of a 400 ms capture. "mute" matches no branch and stays
        // open without data.
        QObject::connect(m_feed.get(), &QTimer::timeout, stream, [stream, id, ticks]() mutable {
            ++ticks;
            if (id == u"loud")
                Q_EMIT stream->chunk(speech(320));
            else if (id == u"silent")
                Q_EMIT stream->chunk(QByteArray(640, '\0'));
            else if (id == u"broken" && ticks == 3)
                Q_EMIT stream->failed(QStringLiteral("gone"));
        });
        m_feed->start();
        // The caller owns the capture from here on. The QPointer turns null if it is destroyed
        // before the recording is stopped.
        m_capture = stream;
        co_return capture;
    }

    QCoro::Task<> stopRecording() override
    {
        m_bench->log << QStringLiteral("stop");
        _end();
        co_return;
    }
    QCoro::Task<> cancelRecording() override
    {
        _end();
        co_return;
    }
    QCoro::Task<QList<AudioOutputDevice>> listOutputDevices() override { co_return {}; }
    QCoro::Task<> play(QByteArray wav, std::optional<AudioOutputDevice>) override
    {
        // A copy in the coroutine frame keeps the bench alive during the wait, even if the adapter
        // is gone by then.
        const std::shared_ptr<Bench> bench = m_bench;
        bench->log << QStringLiteral("play:%1").arg(wav.size());
        if (bench->holdPlay) {
            const OneShot<> ended = bench->playEnded;
            co_await ended;
        }
    }
    QCoro::Task<> stopPlayback() override
    {
        m_bench->log << QStringLiteral("stopPlayback");
        m_bench->playEnded.give();
        co_return;
    }
    QCoro::Task<> dispose() override
    {
        m_bench->log << QStringLiteral("dispose");
        _end();
        co_return;
    }

private:
    // The feed stops first, so no chunk can follow ended(). A second call, such as dispose() after
    // stopRecording(), finds no capture and emits nothing.
    void _end()
    {
        m_feed.reset();
        if (m_capture)
            Q_EMIT m_capture->ended();
        m_capture = nullptr;
    }

    std::shared_ptr<Bench> m_bench;
    std::unique_ptr<QTimer> m_feed;
    QPointer<AudioCapture> m_capture;
};

AudioInputDevice named(const char *id)
{
    return { QString::fromLatin1(id), QStringLiteral("麦克风 ") + QString::fromLatin1(id) };
}

struct Rig {
    explicit Rig(QList<AudioInputDevice> devices)
    {
        bench->devices = std::move(devices);
        // Short times keep the tests quick but leave room for the feed: at 20 ms a chunk, a 400 ms
        // capture gets about twenty. Shortening the captures much further would bring "broken" and
        // the count of active windows close to the limit.
        diagnostics = std::make_unique<MicrophoneDiagnostics>(
            [bench = bench] { return std::make_unique<BenchHardware>(bench); },
            MicTiming { .scanCapture = 400ms,
                .previewCapture = 400ms,
                .tick = 20ms,
                .open = 300ms,
                .release = 300ms,
                .playback = 1s });
    }

    // The signals alone, in result order, so one comparison covers the verdicts, their order and
    // their number.
    [[nodiscard]] QList<MicSignal> verdicts() const
    {
        QList<MicSignal> found;
        for (const MicResult &result : diagnostics->results())
            found << result.signal;
        return found;
    }

    std::shared_ptr<Bench> bench = std::make_shared<Bench>();
    std::unique_ptr<MicrophoneDiagnostics> diagnostics;
};

} // namespace

class TestMicrophoneDiagnostics final : public QObject {
    Q_OBJECT

    PrivateSession m_session;
    // Before the first use of QtMultimedia.
    PrivatePulse m_pulse;

private Q_SLOTS:
    // One device of each kind in a single scan. The broken device stands before the hanging one,
    // so the scan also has to carry on after a failure.
    void scanGivesEachDeviceItsVerdict()
    {
        Rig rig({ named("mute"), named("silent"), named("loud"), named("broken"), named("hang") });
        QList<int> countdown;
        connect(rig.diagnostics.get(), &MicrophoneDiagnostics::changed, this,
            [&] { countdown << rig.diagnostics->remaining(); });
        QCoro::waitFor(rig.diagnostics->scan());
        QCOMPARE(rig.verdicts(),
            QList({ MicSignal::noData, MicSignal::quiet, MicSignal::sound, MicSignal::unavailable,
                MicSignal::unavailable }));
        const QList<MicResult> &results = rig.diagnostics->results();
        // Both devices are unavailable by verdict; only the summary tells a capture that broke off
        // from one that never opened.
        QCOMPARE(results[3].summary(), QStringLiteral("录音中断：请检查连接或设备占用后重试。"));
        QCOMPARE(
            results[4].summary(), QStringLiteral("无法打开或读取设备：检查连接、权限或是否被其他程序占用。"));
        // A lower limit and not an exact number, as timer ticks shift with the load of the
        // machine.
        QVERIFY(results[2].metrics.activeWindows >= 5);
        QCOMPARE(rig.diagnostics->recommendation()->device.id, QStringLiteral("loud"));
        QCOMPARE(rig.diagnostics->status(),
            QStringLiteral("检测完成。建议录制并回放，确认听到的是你的声音，再使用推荐设备。"));
        QVERIFY(!rig.diagnostics->busy());
        QVERIFY(!rig.diagnostics->currentDevice());
        // The countdown has to show 1 although a capture lasts just 400 ms, so a part of a second
        // may not be shown as 0 throughout.
        QVERIFY(countdown.contains(1) && countdown.contains(0));
        // A fresh adapter for the listing and for each capture, each released.
        QCOMPARE(rig.bench->log.count(QStringLiteral("dispose")), 6);
    }

    void scanEndings_data()
    {
        // Both rows end without a recommendation, but the learner gets different advice: connect a
        // device, or check the ones that are there.
        QTest::addColumn<QList<AudioInputDevice>>("devices");
        QTest::addColumn<QString>("status");
        QTest::newRow("no microphone")
            << QList<AudioInputDevice>() << QStringLiteral("未找到麦克风，请连接设备后重新检测。");
        QTest::newRow("nothing to recommend")
            << QList { named("silent") }
            << QStringLiteral("暂时没有可推荐的设备，请检查连接、静音或系统麦克风权限后重试。");
    }
    void scanEndings()
    {
        QFETCH(QList<AudioInputDevice>, devices);
        QFETCH(QString, status);
        Rig rig(devices);
        QCoro::waitFor(rig.diagnostics->scan());
        QCOMPARE(rig.diagnostics->status(), status);
        QCOMPARE(rig.diagnostics->results().size(), devices.size());
    }

    void stopAndSkipDuringAScan()
    {
        Rig rig({ named("loud"), named("silent"), named("loud") });
        auto scanning = rig.diagnostics->scan();
        // The skip is meant for the first device, so its capture must have been asked for before
        // skip() is called.
        QTRY_COMPARE(rig.bench->log.count(QStringLiteral("record:loud")), 1);
        rig.diagnostics->skip();
        QTRY_VERIFY(rig.bench->log.contains(QStringLiteral("record:silent")));
        // Busy: a second scan or a preview does nothing.
        QCoro::waitFor(rig.diagnostics->scan());
        QCoro::waitFor(rig.diagnostics->stop());
        QCoro::waitFor(scanning);
        // The device being captured when the scan stopped is not among the results.
        QCOMPARE(rig.verdicts(), QList { MicSignal::skipped });
        QCOMPARE(rig.diagnostics->results()[0].summary(), QStringLiteral("已跳过"));
        QCOMPARE(rig.diagnostics->status(), QStringLiteral("检测已停止，可重新开始。"));
        QVERIFY(!rig.diagnostics->busy());
        // The third device is also called "loud". A count of one shows that the stopped scan never
        // reached it and that the second scan did not start over.
        QCOMPARE(rig.bench->log.count(QStringLiteral("record:loud")), 1);
    }

    void previewPlaysTheSampleBack()
    {
        Rig rig({ named("loud") });
        QCoro::waitFor(rig.diagnostics->preview(named("loud")));
        const QStringList plays = rig.bench->log.filter(QStringLiteral("play:"));
        QCOMPARE(plays.size(), 1);
        // Drops the five characters of "play:" and keeps the byte count.
        const int bytes = plays.first().sliced(5).toInt();
        // A plain WAV header takes 44 bytes, so more than that means samples were recorded; a
        // single chunk would give 684. The cap counts samples only, hence the header is added to
        // it.
        QVERIFY2(bytes > 44 && bytes <= MicrophoneDiagnostics::previewCap + 44, qPrintable(plays.first()));
        QCOMPARE(rig.diagnostics->status(), QStringLiteral("回放结束。确认声音正确后，再点击使用此设备。"));
        QVERIFY(!rig.diagnostics->playing());
        // A preview is no verdict on a device and leaves the scan results alone.
        QVERIFY(rig.diagnostics->results().isEmpty());
    }

    void previewEndings_data()
    {
        // Two ways for a preview to end before playback: the learner skips it, or the device opens
        // and sends nothing.
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("skipping");
        QTest::addColumn<QString>("status");
        QTest::newRow("skipped") << "loud" << true << QStringLiteral("已跳过");
        QTest::newRow("nothing arrived")
            << "mute" << false << QStringLiteral("未收到音频数据：建议检查连接或换一个设备");
    }
    void previewEndings()
    {
        QFETCH(QString, device);
        QFETCH(bool, skipping);
        QFETCH(QString, status);
        Rig rig({ named(qPrintable(device)) });
        auto previewing = rig.diagnostics->preview(named(qPrintable(device)));
        QTRY_VERIFY(rig.bench->log.contains(QStringLiteral("record:") + device));
        if (skipping)
            rig.diagnostics->skip();
        QCoro::waitFor(previewing);
        QCOMPARE(rig.diagnostics->status(), status);
        QVERIFY(rig.bench->log.filter(QStringLiteral("play:")).isEmpty());
    }

    // The held play() keeps the preview in its playback, so close() has to reach stopPlayback()
    // for the preview to return.
    void stopWhilePlayingBack()
    {
        Rig rig({ named("loud") });
        rig.bench->holdPlay = true;
        auto previewing = rig.diagnostics->preview(named("loud"));
        QTRY_VERIFY(rig.diagnostics->playing());
        rig.diagnostics->skip(); // ignored while playing back
        QVERIFY(rig.diagnostics->playing());
        // Made only now, so that it counts the signals from close() onwards, of which there must
        // be none.
        QSignalSpy changes(rig.diagnostics.get(), &MicrophoneDiagnostics::changed);
        QCoro::waitFor(rig.diagnostics->close());
        QCoro::waitFor(previewing);
        QVERIFY(rig.bench->log.contains(QStringLiteral("stopPlayback")));
        QVERIFY(rig.diagnostics->closed());
        QVERIFY(!rig.diagnostics->busy());
        QCOMPARE(changes.size(), 0);
        // Closed for good.
        QCoro::waitFor(rig.diagnostics->scan());
        // The one recording is the preview's; the scan after close() opened nothing.
        QCOMPARE(rig.bench->log.count(QStringLiteral("record:loud")), 1);
    }

    // The real adapter on PulseAudio: the tone is clear sound and recommended, the
    // silent input is quiet.
    void scanRealInputs()
    {
        if (!m_pulse.running())
            QSKIP(qPrintable(m_pulse.failure()));
        MicrophoneDiagnostics diagnostics([] { return std::make_unique<NativeVoiceHardware>(); });
        QCoro::waitFor(diagnostics.scan());
        // By label: ids are the system's own, and Windows also lists the default input (the
        // tone) and the monitors.
        QHash<QString, MicSignal> verdicts;
        for (const MicResult &result : diagnostics.results())
            verdicts.insert(result.device.label, result.signal);
        // A label missing from the results reads as skipped, which neither comparison accepts, so
        // a device that was not listed fails the test.
        QCOMPARE(verdicts.value(QStringLiteral("sine"), MicSignal::skipped), MicSignal::sound);
        QCOMPARE(verdicts.value(QStringLiteral("silence"), MicSignal::skipped), MicSignal::quiet);
        // The tone is the default input of this session, so the recommendation is compared with
        // the id Qt gives for it.
        QCOMPARE(diagnostics.recommendation()->device.id,
            QString::fromUtf8(QMediaDevices::defaultAudioInput().id()));
    }
};

Q_DECLARE_METATYPE(MicSignal)

QTEST_GUILESS_MAIN(TestMicrophoneDiagnostics)
#include "test_microphone_diagnostics.moc"
