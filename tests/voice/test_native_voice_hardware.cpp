#include "app/core/failures.h"
#include "app/voice/native_voice_hardware.h"
#include "tests/support/private_pulse.h"
#include "tests/support/private_session.h"
#include "tests/support/task_failure.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

#include <qcoro/qcorotask.h>

#include <cmath>
#include <numbers>
#include <numeric>

namespace {

using namespace std::chrono_literals;

constexpr double loud = 3000; // RMS of 16-bit samples; the test tone is far above it
constexpr double quiet = 30;

AudioInputDevice device(const QString &id)
{
    return { id, id };
}

bool listed(const QList<AudioDevice> &devices, const QString &id)
{
    return std::any_of(
        devices.begin(), devices.end(), [&](const AudioDevice &device) { return device.id == id; });
}

bool listed(NativeVoiceHardware &hardware, const QString &id)
{
    return listed(QCoro::waitFor(hardware.listInputDevices()), id);
}

// A 440 Hz tone at half scale: 16-bit mono PCM.
QByteArray tone(int sampleRate, std::chrono::milliseconds length)
{
    const qsizetype samples = sampleRate * length.count() / 1000;
    QByteArray pcm(samples * 2, Qt::Uninitialized);
    for (qsizetype index = 0; index < samples; ++index) {
        const double phase = 2 * std::numbers::pi * 440 * double(index) / sampleRate;
        qToLittleEndian(qint16(std::lround(16383 * std::sin(phase))), pcm.data() + index * 2);
    }
    return pcm;
}

// A WAV file of 16-bit mono PCM at any rate (the service speaks at 22 050 Hz).
QByteArray wav(int sampleRate, const QByteArray &pcm)
{
    QByteArray file(44, '\0');
    char *header = file.data();
    const auto put = [header](int at, auto value) { qToLittleEndian(value, header + at); };
    std::copy_n("RIFF", 4, header);
    put(4, quint32(36 + pcm.size()));
    std::copy_n("WAVEfmt ", 8, header + 8);
    put(16, quint32(16));
    put(20, quint16(1));
    put(22, quint16(1));
    put(24, quint32(sampleRate));
    put(28, quint32(sampleRate * 2));
    put(32, quint16(2));
    put(34, quint16(16));
    std::copy_n("data", 4, header + 36);
    put(40, quint32(pcm.size()));
    return file + pcm;
}

double rms(QByteArrayView pcm)
{
    const qsizetype samples = pcm.size() / 2;
    if (samples == 0)
        return 0;
    double sum = 0;
    for (qsizetype index = 0; index < samples; ++index) {
        const double sample = qFromLittleEndian<qint16>(pcm.data() + index * 2);
        sum += sample * sample;
    }
    return std::sqrt(sum / double(samples));
}

// The RMS of the loudest tenth of a second.
double loudest(const QByteArray &pcm)
{
    constexpr qsizetype window = 3200;
    double most = 0;
    for (qsizetype at = 0; at + window <= pcm.size(); at += window)
        most = std::max(most, rms(QByteArrayView(pcm).sliced(at, window)));
    return most;
}

// The tone the speaker sounded in 16 kHz PCM, in windows of 5 ms: how long it was
// loud, and from the first loud window to the end of the last.
struct Heard final {
    int toneMs = 0;
    int spanMs = 0;
    int quietAfterMs = 0; // since the last loud window
};

Heard heardIn(QByteArrayView pcm)
{
    constexpr qsizetype window = 160; // 5 ms
    Heard heard;
    qsizetype first = -1;
    qsizetype last = -1;
    qsizetype windows = 0;
    for (qsizetype at = 0; at + window <= pcm.size(); at += window, ++windows) {
        if (rms(pcm.sliced(at, window)) < loud)
            continue;
        heard.toneMs += 5;
        if (first < 0)
            first = windows;
        last = windows;
    }
    if (first >= 0) {
        heard.spanMs = int(last - first + 1) * 5;
        heard.quietAfterMs = int(windows - last - 1) * 5;
    }
    return heard;
}

// What a capture delivered and how it closed.
struct CaptureLog final {
    QByteArray pcm;
    int chunks = 0;
    int ended = 0;
    QStringList failures;

    void follow(AudioCapture &capture)
    {
        QObject::connect(&capture, &AudioCapture::chunk, &capture, [this](const QByteArray &chunk) {
            pcm += chunk;
            chunks += chunk.isEmpty() ? 0 : 1;
        });
        QObject::connect(&capture, &AudioCapture::ended, &capture, [this] { ++ended; });
        QObject::connect(
            &capture, &AudioCapture::failed, &capture, [this](const QString &reason) { failures << reason; });
    }
};

struct Opened final {
    std::unique_ptr<AudioCapture> capture;
    QString failure;
};

// QCoro::waitFor never returns from a task that throws; this one does not throw.
QCoro::Task<Opened> opening(NativeVoiceHardware &hardware, std::optional<AudioInputDevice> wanted)
{
    Opened opened;
    try {
        auto recording = hardware.record(std::move(wanted));
        opened.capture = co_await recording;
    } catch (const Failure &failure) {
        opened.failure = failure.message();
    }
    co_return opened;
}

} // namespace

class TestNativeVoiceHardware final : public QObject {
    Q_OBJECT

    PrivateSession m_session;
    // Before the first use of QtMultimedia, which happens in the tests.
    PrivatePulse m_pulse;

    // Starts a capture and waits until the device has delivered sound.
    [[nodiscard]] std::unique_ptr<AudioCapture> _capture(
        NativeVoiceHardware &hardware, std::optional<AudioInputDevice> wanted, CaptureLog &log)
    {
        Opened opened = QCoro::waitFor(opening(hardware, std::move(wanted)));
        if (!opened.capture) {
            qWarning() << "record failed:" << opened.failure;
            return {};
        }
        log.follow(*opened.capture);
        if (!QTest::qWaitFor([&] { return log.chunks > 0; }, 10000)) {
            qWarning() << "the device delivered nothing";
            return {};
        }
        return std::move(opened.capture);
    }

    // Loads a module that makes the device `id` and waits until QtMultimedia lists it.
    [[nodiscard]] int _addDevice(NativeVoiceHardware &hardware, const QString &module, const QString &id)
    {
        const int index = m_pulse.loadModule(module, QStringLiteral("source_name=") + id);
        if (index < 0 || !QTest::qWaitFor([&] { return listed(hardware, id); }, 10000))
            return -1;
        return index;
    }

private slots:
    // The server's two inputs, by the names that a saved preference finds them again with.
    void listsTheInputs()
    {
        if (!m_pulse.running())
            QSKIP(qPrintable(m_pulse.failure()));
        NativeVoiceHardware hardware;
        const QList<AudioInputDevice> inputs = QCoro::waitFor(hardware.listInputDevices());
        QStringList ids;
        for (const AudioInputDevice &input : inputs) {
            ids << input.id;
            QVERIFY2(!input.label.isEmpty(), qPrintable(input.id));
        }
        QVERIFY2(ids.contains(QStringLiteral("sine")) && ids.contains(QStringLiteral("silence")),
            qPrintable(ids.join(u',')));
        QCOMPARE(QCoro::waitFor(NativeVoiceHardware().listInputDevices()), inputs);
    }

    void capturesSpeechFormat_data()
    {
        QTest::addColumn<QString>("id"); // none: the system default
        QTest::addColumn<bool>("hearsTone");
        QTest::addColumn<bool>("cancel");
        QTest::newRow("tone") << QStringLiteral("sine") << true << false;
        QTest::newRow("silence") << QStringLiteral("silence") << false << false;
        QTest::newRow("system default (the tone)") << QString() << true << false;
        QTest::newRow("cancelled") << QStringLiteral("sine") << true << true;
    }

    // 16 kHz mono 16-bit is 32 000 bytes a second of the device's own sound. The rate is
    // measured from the first delivery after the device's start (PulseAudio's test
    // devices hand out what they buffered at once) to the stop, which takes the rest.
    void capturesSpeechFormat()
    {
        if (!m_pulse.running())
            QSKIP(qPrintable(m_pulse.failure()));
        QFETCH(QString, id);
        QFETCH(bool, hearsTone);
        QFETCH(bool, cancel);
        NativeVoiceHardware hardware;
        CaptureLog log;
        const std::optional<AudioInputDevice> wanted
            = id.isEmpty() ? std::nullopt : std::optional(device(id));
        const std::unique_ptr<AudioCapture> capture = _capture(hardware, wanted, log);
        QVERIFY(capture);
        const int startChunks = log.chunks;
        QTRY_VERIFY_WITH_TIMEOUT(log.chunks > startChunks, 5000);

        const qsizetype before = log.pcm.size();
        QElapsedTimer clock;
        clock.start();
        QTRY_VERIFY(clock.elapsed() >= 1000);
        QCoro::waitFor(cancel ? hardware.cancelRecording() : hardware.stopRecording());
        const QByteArray second = log.pcm.sliced(before);
        const double expected = double(clock.elapsed()) * 32;
        QVERIFY2(std::abs(double(second.size()) - expected) < expected * 0.15,
            qPrintable(QStringLiteral("%1 bytes in %2 ms").arg(second.size()).arg(clock.elapsed())));
        QCOMPARE(second.size() % 2, 0);
        const double level = rms(second);
        QVERIFY2(hearsTone ? level > loud : level < quiet, qPrintable(QString::number(level)));

        // The stream ends once, and nothing comes after.
        QCOMPARE(log.ended, 1);
        QCOMPARE(log.failures, QStringList());
        const qsizetype atEnd = log.pcm.size();
        QCoro::waitFor(hardware.stopRecording());
        QCOMPARE(log.ended, 1);
        QCOMPARE(log.pcm.size(), atEnd);
    }

    void heardForItsWholeLength_data()
    {
        QTest::addColumn<QList<int>>("plays"); // milliseconds of tone, one play after the other
        QTest::addColumn<int>("latencyMs"); // the output latency asked for; 0: the server's own
        QTest::newRow("0.3 s, then dispose") << QList<int> { 300 } << 0;
        QTest::newRow("1 s, then dispose") << QList<int> { 1000 } << 0;
        QTest::newRow("two of 1 s back to back") << QList<int> { 1000, 1000 } << 0;
        QTest::newRow("1 s at 1.5 s latency") << QList<int> { 1000 } << 1500;
        QTest::newRow("two of 1 s at 1.5 s latency") << QList<int> { 1000, 1000 } << 1500;
    }

    // The WAV goes to the default output in its own format, and a play ends when its last
    // sample has sounded: the dispose or the next play right after it cuts nothing off,
    // and no pause opens between the plays.
    void heardForItsWholeLength()
    {
        if (!m_pulse.running())
            QSKIP(qPrintable(m_pulse.failure()));
        QFETCH(QList<int>, plays);
        QFETCH(int, latencyMs);
        // QtMultimedia lists no monitors, so the speaker's monitor is heard through a plain input.
        NativeVoiceHardware listener;
        const int heardModule = m_pulse.loadModule(
            QStringLiteral("module-remap-source"), QStringLiteral("source_name=heard master=spk.monitor"));
        QVERIFY(heardModule >= 0);
        const auto unload = qScopeGuard([&] { m_pulse.unloadModule(heardModule); });
        QTRY_VERIFY_WITH_TIMEOUT(listed(listener, QStringLiteral("heard")), 10000);
        CaptureLog log;
        const std::unique_ptr<AudioCapture> capture
            = _capture(listener, device(QStringLiteral("heard")), log);
        QVERIFY(capture);
        QVERIFY2(loudest(log.pcm) < quiet, "the speaker is not silent before the play");
        const qsizetype before = log.pcm.size();

        NativeVoiceHardware hardware;
        QElapsedTimer clock;
        clock.start();
        QList<qint64> returned;
        for (const int length : plays) {
            // libpulse reads it when the stream connects, which the play does before it waits.
            if (latencyMs > 0)
                qputenv("PULSE_LATENCY_MSEC", QByteArray::number(latencyMs));
            auto playing
                = taskFailure::settle(hardware.play(wav(22050, tone(22050, length * 1ms)), std::nullopt));
            qunsetenv("PULSE_LATENCY_MSEC");
            QVERIFY(hardware.playbackPending());
            QTRY_VERIFY_WITH_TIMEOUT(playing.isReady(), 10000);
            const std::exception_ptr failure = QCoro::waitFor(std::move(playing)).failure;
            QVERIFY2(!failure, failure ? qPrintable(failureText(failure)) : "");
            QVERIFY(!hardware.playbackPending());
            returned << clock.elapsed();
        }
        QCoro::waitFor(hardware.dispose());
        QTRY_VERIFY_WITH_TIMEOUT(heardIn(QByteArrayView(log.pcm).sliced(before)).quietAfterMs >= 500, 10000);

        const Heard heard = heardIn(QByteArrayView(log.pcm).sliced(before));
        const int length = std::accumulate(plays.begin(), plays.end(), 0);
        QStringList ends;
        for (const qint64 at : returned)
            ends << QString::number(at);
        const QString figures
            = QStringLiteral("heard %1 ms of %2 ms, over %3 ms; the plays returned at %4 ms")
                  .arg(heard.toneMs)
                  .arg(length)
                  .arg(heard.spanMs)
                  .arg(ends.join(u','));
        QVERIFY2(std::abs(heard.toneMs - length) <= 60, qPrintable(figures));
        QVERIFY2(heard.spanMs - length <= 60 * plays.size(), qPrintable(figures));
        QCoro::waitFor(listener.cancelRecording());
    }

    // Reading aloud on a chosen speaker sounds there and not on the default one; a chosen
    // speaker that has gone fails the play, saying so.
    void playsOnTheChosenSpeaker()
    {
        if (!m_pulse.running())
            QSKIP(qPrintable(m_pulse.failure()));
        NativeVoiceHardware hardware;
        const int sink
            = m_pulse.loadModule(QStringLiteral("module-null-sink"), QStringLiteral("sink_name=headset"));
        QVERIFY(sink >= 0);
        const auto unloadSink = qScopeGuard([&] { m_pulse.unloadModule(sink); });
        QTRY_VERIFY_WITH_TIMEOUT(
            listed(QCoro::waitFor(hardware.listOutputDevices()), QStringLiteral("headset")), 10000);
        QVERIFY(listed(QCoro::waitFor(hardware.listOutputDevices()), QStringLiteral("spk")));

        // One capture runs per adapter: each speaker has a listener of its own.
        NativeVoiceHardware listeners[2];
        QList<CaptureLog> logs(2);
        std::vector<std::unique_ptr<AudioCapture>> captures;
        std::vector<int> modules;
        const auto unloadHeard = qScopeGuard([&] {
            for (const int module : modules)
                m_pulse.unloadModule(module);
        });
        for (const QString &speaker : { QStringLiteral("spk"), QStringLiteral("headset") }) {
            const QString heard = QStringLiteral("heard-") + speaker;
            modules.push_back(m_pulse.loadModule(QStringLiteral("module-remap-source"),
                QStringLiteral("source_name=%1 master=%2.monitor").arg(heard, speaker)));
            QVERIFY(modules.back() >= 0);
            const qsizetype index = qsizetype(captures.size());
            QTRY_VERIFY_WITH_TIMEOUT(listed(listeners[index], heard), 10000);
            captures.push_back(_capture(listeners[index], device(heard), logs[index]));
            QVERIFY(captures.back());
        }
        const qsizetype defaultBefore = logs[0].pcm.size();
        const qsizetype chosenBefore = logs[1].pcm.size();

        auto playing = taskFailure::settle(
            hardware.play(wav(22050, tone(22050, 300ms)), AudioOutputDevice { "headset", "耳机" }));
        QTRY_VERIFY_WITH_TIMEOUT(playing.isReady(), 10000);
        const std::exception_ptr failure = QCoro::waitFor(std::move(playing)).failure;
        QVERIFY2(!failure, failure ? qPrintable(failureText(failure)) : "");
        QTRY_VERIFY_WITH_TIMEOUT(
            heardIn(QByteArrayView(logs[1].pcm).sliced(chosenBefore)).toneMs >= 240, 10000);
        QVERIFY(heardIn(QByteArrayView(logs[0].pcm).sliced(defaultBefore)).toneMs == 0);

        auto gone = taskFailure::settle(
            hardware.play(wav(22050, tone(22050, 100ms)), AudioOutputDevice { "unplugged", "蓝牙耳机" }));
        QTRY_VERIFY(gone.isReady());
        const std::exception_ptr goneFailure = QCoro::waitFor(std::move(gone)).failure;
        QCOMPARE(failureText(goneFailure), QStringLiteral("所选扬声器已断开，请重新选择。"));
        QCoro::waitFor(hardware.dispose());
        for (NativeVoiceHardware &listener : listeners)
            QCoro::waitFor(listener.cancelRecording());
        QCOMPARE(logs[0].ended + logs[1].ended, 2); // both listened to the end
    }

    // A stop releases the play that waits for its end: it returns without a failure.
    void stopPlaybackReleasesAWaitingPlay()
    {
        if (!m_pulse.running())
            QSKIP(qPrintable(m_pulse.failure()));
        NativeVoiceHardware hardware;
        auto playing = taskFailure::settle(hardware.play(wav(22050, tone(22050, 20s)), std::nullopt));
        QVERIFY(hardware.playbackPending());
        QVERIFY(!playing.isReady());
        QCoro::waitFor(hardware.stopPlayback());
        QTRY_VERIFY_WITH_TIMEOUT(playing.isReady(), 5000);
        const std::exception_ptr failure = QCoro::waitFor(std::move(playing)).failure;
        QVERIFY2(!failure, failure ? qPrintable(failureText(failure)) : "");
        QVERIFY(!hardware.playbackPending());

        // The player is still there for the next play.
        auto next = taskFailure::settle(hardware.play(wav(22050, tone(22050, 100ms)), std::nullopt));
        QTRY_VERIFY_WITH_TIMEOUT(next.isReady(), 5000);
        QVERIFY(!QCoro::waitFor(std::move(next)).failure);
    }

    // The limit is a constructor parameter; a play that outlasts it fails with a time-out.
    void playOverTheLimitTimesOut()
    {
        if (!m_pulse.running())
            QSKIP(qPrintable(m_pulse.failure()));
        NativeVoiceHardware hardware(200ms);
        auto playing = taskFailure::settle(hardware.play(wav(22050, tone(22050, 20s)), std::nullopt));
        QTRY_VERIFY_WITH_TIMEOUT(playing.isReady(), 5000);
        const std::exception_ptr failure = QCoro::waitFor(std::move(playing)).failure;
        QVERIFY(failure);
        QVERIFY_THROWS_EXCEPTION(TimeoutFailure, std::rethrow_exception(failure));
        QVERIFY(!hardware.playbackPending());
    }

    void undecodableWavFailsAtOnce_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("not a WAV") << QByteArray("MP3 bytes, not a WAV file at all");
        QTest::newRow("cut in the header") << wav(22050, tone(22050, 100ms)).first(30);
        QByteArray compressed = wav(22050, tone(22050, 100ms));
        compressed[20] = 0x55; // MPEG layer 3
        QTest::newRow("compressed") << compressed;
    }

    // Without waiting for the limit, and with nothing left pending.
    void undecodableWavFailsAtOnce()
    {
        QFETCH(QByteArray, file);
        NativeVoiceHardware hardware;
        auto playing = taskFailure::settle(hardware.play(file, std::nullopt));
        QVERIFY(playing.isReady());
        const std::exception_ptr failure = QCoro::waitFor(std::move(playing)).failure;
        QVERIFY(failure);
        QVERIFY_THROWS_EXCEPTION(FormatFailure, std::rethrow_exception(failure));
        QVERIFY(!hardware.playbackPending());
    }

    void disposeOnAFreshAdapterCompletes()
    {
        NativeVoiceHardware hardware;
        auto disposing = taskFailure::settle(hardware.dispose());
        QVERIFY(disposing.isReady());
        QVERIFY(!QCoro::waitFor(std::move(disposing)).failure);
    }

    // A microphone pulled out during a recording closes the stream with `failed`.
    void captureFromARemovedDeviceFails()
    {
        if (!m_pulse.running())
            QSKIP(qPrintable(m_pulse.failure()));
        NativeVoiceHardware hardware;
        const int module
            = _addDevice(hardware, QStringLiteral("module-null-source"), QStringLiteral("usb-mic"));
        QVERIFY(module >= 0);
        CaptureLog log;
        const std::unique_ptr<AudioCapture> capture
            = _capture(hardware, device(QStringLiteral("usb-mic")), log);
        QVERIFY(capture);

        QVERIFY(m_pulse.unloadModule(module));
        QTRY_COMPARE_WITH_TIMEOUT(log.failures.size(), 1, 5000);
        QVERIFY(!log.failures.first().isEmpty());
        QCOMPARE(log.ended, 0);
        const qsizetype atFailure = log.pcm.size();
        QCoro::waitFor(hardware.stopRecording());
        QCOMPARE(log.ended, 0);
        QCOMPARE(log.pcm.size(), atFailure);
        QCOMPARE(log.failures.size(), 1);
    }

    // Permission granted, but nothing to record from: the learner's text, and no capture.
    void recordWithoutInputsFails()
    {
        if (!m_pulse.running())
            QSKIP(qPrintable(m_pulse.failure()));
        NativeVoiceHardware hardware;
        const auto restore = qScopeGuard([&] {
            QVERIFY(m_pulse.loadModule(QStringLiteral("module-remap-source"),
                        QStringLiteral("source_name=sine master=tone.monitor"))
                >= 0);
            QVERIFY(m_pulse.loadModule(
                        QStringLiteral("module-null-source"), QStringLiteral("source_name=silence"))
                >= 0);
            QTRY_VERIFY_WITH_TIMEOUT(listed(hardware, QStringLiteral("sine")), 10000);
        });
        QVERIFY(m_pulse.unloadModules(QStringLiteral("module-remap-source")));
        QVERIFY(m_pulse.unloadModules(QStringLiteral("module-null-source")));
        QTRY_VERIFY_WITH_TIMEOUT(QCoro::waitFor(hardware.listInputDevices()).isEmpty(), 10000);

        for (const auto &wanted :
            { std::optional<AudioInputDevice>(), std::optional(device(QStringLiteral("sine"))) }) {
            const Opened opened = QCoro::waitFor(opening(hardware, wanted));
            QVERIFY(!opened.capture);
            QCOMPARE(opened.failure, QStringLiteral("未找到麦克风，请连接设备，或继续打字。"));
        }
    }
};

QTEST_GUILESS_MAIN(TestNativeVoiceHardware)
#include "test_native_voice_hardware.moc"
