/*
 * Checks the arithmetic of the microphone check on made-up 16-bit samples, without a device or an
 * event loop. The tests follow the chain from bytes to MicMetrics counters, from counters to a
 * MicSignal, from a signal to the text shown, and from several results to one recommendation. Each
 * stage gets hand-made input instead of the output of the stage before, so a failure points at one
 * stage. No state is shared between the tests.
 */
#include "app/microphone/mic_metrics.h"

#include <QTest>
#include <QtEndian>

// Lets test data tables store the enum in a QVariant; it must stand at global scope, before the
// first column of this type.
Q_DECLARE_METATYPE(MicSignal)

namespace {

// `count` samples of `value`, little-endian.
QByteArray constant(qint16 value, int count)
{
    // Two bytes for each sample. The loop writes all of them, so the buffer needs no initial
    // value.
    QByteArray pcm(count * 2, Qt::Uninitialized);
    for (int index = 0; index < count; ++index)
        qToLittleEndian(value, pcm.data() + index * 2);
    return pcm;
}

// `count` samples alternating between `value` and its negative: a tone at half the sample rate.
QByteArray alternating(qint16 value, int count)
{
    // With an even count the mean is zero while the RMS is exactly the value, which makes the
    // expected levels easy to state.
    QByteArray pcm(count * 2, Qt::Uninitialized);
    for (int index = 0; index < count; ++index)
        qToLittleEndian(qint16(index % 2 ? -value : value), pcm.data() + index * 2);
    return pcm;
}

// The bytes cut into pieces of `size`.
QList<QByteArray> pieces(const QByteArray &bytes, int size)
{
    QList<QByteArray> chunks;
    // mid() shortens the last piece: 640 bytes cut by 3 give 213 pieces of 3 bytes and one of 1.
    for (qsizetype at = 0; at < bytes.size(); at += size)
        chunks << bytes.mid(at, size);
    return chunks;
}

// Builds a finished result without running samples through MicMetrics. The label also serves as
// the id, and the sample count follows from whole windows: 10 windows of 320 make 3200. Nothing
// checks that signal and counts agree, so the caller chooses both.
MicResult result(const QString &label, MicSignal signal, qint64 windows, qint64 active, qint64 clipped = 0)
{
    MicResult made;
    made.device = { label, label };
    made.signal = signal;
    made.metrics.samples = windows * MicMetrics::windowSamples;
    made.metrics.windows = windows;
    made.metrics.activeWindows = active;
    made.metrics.clipped = clipped;
    return made;
}

} // namespace

class TestMicMetrics final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void levels_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<qint64>("samples");
        QTest::addColumn<qint64>("windows");
        QTest::addColumn<qint64>("active");
        QTest::addColumn<qint64>("clipped");
        QTest::addColumn<bool>("pending");
        // RMS of the last completed window as a share of 32768; it stays 0 until one window is
        // full.
        QTest::addColumn<double>("lastRms");
        QTest::newRow("silence") << QList { constant(0, 640) } << 640ll << 2ll << 0ll << 0ll << false << 0.0;
        // Both 32767 and -32767 count as clipped, hence all 640 samples.
        QTest::newRow("a full-scale tone clips")
            << QList { alternating(32767, 640) } << 640ll << 2ll << 2ll << 640ll << false << 32767 / 32768.0;
        QTest::newRow("a quiet tone")
            << QList { alternating(100, 640) } << 640ll << 2ll << 0ll << 0ll << false << 100 / 32768.0;
        // The limit for an active window lies between this row and the next: 197/32768 is about
        // 0.00601, 196/32768 about 0.00598.
        QTest::newRow("just loud enough")
            << QList { alternating(197, 320) } << 320ll << 1ll << 1ll << 0ll << false << 197 / 32768.0;
        QTest::newRow("just too quiet")
            << QList { alternating(196, 320) } << 320ll << 1ll << 0ll << 0ll << false << 196 / 32768.0;
        // Each sample has to be joined from two calls. The negative value shows that the sign
        // survives the joining, and the constant level shows that no mean is subtracted before the
        // RMS.
        QTest::newRow("every sample split across chunks")
            << pieces(constant(-1000, 320), 1) << 320ll << 1ll << 1ll << 0ll << false << 1000 / 32768.0;
        // Cuts fall inside a sample and between samples in turn: the first piece ends at byte 3,
        // the second at byte 6.
        QTest::newRow("chunks of odd length")
            << pieces(constant(400, 320), 3) << 320ll << 1ll << 1ll << 0ll << false << 400 / 32768.0;
        // Seven bytes are three whole samples and one byte that must wait for the next chunk.
        QTest::newRow("a chunk ending inside a sample")
            << QList { constant(400, 10).first(7) } << 3ll << 0ll << 0ll << 0ll << true << 0.0;
        // The window closes with its 320th sample and does not wait for the next one.
        QTest::newRow("exactly one window")
            << QList { constant(300, 320) } << 320ll << 1ll << 1ll << 0ll << false << 300 / 32768.0;
        QTest::newRow("one sample short of a window")
            << QList { constant(300, 319) } << 319ll << 0ll << 0ll << 0ll << false << 0.0;
        // -32768 has no positive counterpart in 16 bits, so its magnitude needs a wider type.
        // Clipping is counted for each sample, before any window is full.
        QTest::newRow("the most negative sample clips")
            << QList { constant(-32768, 2) } << 2ll << 0ll << 0ll << 2ll << false << 0.0;
    }
    void levels()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(qint64, samples);
        QFETCH(qint64, windows);
        QFETCH(qint64, active);
        QFETCH(qint64, clipped);
        QFETCH(bool, pending);
        QFETCH(double, lastRms);
        MicMetrics metrics;
        // One object takes all chunks, since the odd byte and the unfinished window carry over
        // between calls.
        for (const QByteArray &chunk : chunks)
            metrics.add(chunk);
        QCOMPARE(metrics.samples, samples);
        QCOMPARE(metrics.windows, windows);
        QCOMPARE(metrics.activeWindows, active);
        QCOMPARE(metrics.clipped, clipped);
        QCOMPARE(metrics.pendingByte.has_value(), pending);
        // Samples beyond the last full window stay in the fill: 319 samples leave 319, 640 leave
        // 0.
        QCOMPARE(metrics.windowFill, samples % MicMetrics::windowSamples);
        // The tolerance is absolute because several rows expect 0, where a relative comparison has
        // no scale.
        QVERIFY2(std::abs(metrics.lastRms - lastRms) < 1e-9, qPrintable(QString::number(metrics.lastRms)));
    }

    void verdicts_data()
    {
        QTest::addColumn<bool>("skipped");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<qint64>("windows");
        QTest::addColumn<qint64>("active");
        QTest::addColumn<MicSignal>("signal");
        // Both flags are set and the counts alone would mean sound, so this row fixes the order:
        // skipped, then failed, then the counts.
        QTest::newRow("skipped wins") << true << true << 20ll << 20ll << MicSignal::skipped;
        QTest::newRow("a failure") << false << true << 20ll << 20ll << MicSignal::unavailable;
        QTest::newRow("no sample") << false << false << 0ll << 0ll << MicSignal::noData;
        QTest::newRow("digital silence") << false << false << 200ll << 0ll << MicSignal::quiet;
        // All 9 windows are active, yet the capture is too short for a verdict of sound.
        QTest::newRow("sound for fewer than 10 windows") << false << false << 9ll << 9ll << MicSignal::quiet;
        QTest::newRow("4 active windows") << false << false << 200ll << 4ll << MicSignal::quiet;
        // Sits on both limits at once; the two rows above each fall one short of one of them.
        QTest::newRow("exactly 5 active of 10") << false << false << 10ll << 5ll << MicSignal::sound;
    }
    void verdicts()
    {
        QFETCH(bool, skipped);
        QFETCH(bool, failed);
        QFETCH(qint64, windows);
        QFETCH(qint64, active);
        QFETCH(MicSignal, signal);
        MicMetrics metrics;
        metrics.windows = windows;
        metrics.activeWindows = active;
        // Keeps the counters consistent, so zero windows also means zero samples, as the "no
        // sample" row needs.
        metrics.samples = windows * MicMetrics::windowSamples;
        QCOMPARE(micVerdict(skipped, failed, metrics), signal);
    }

    void summaries_data()
    {
        QTest::addColumn<MicSignal>("signal");
        QTest::addColumn<qint64>("clipped"); // of 10 windows, 3 200 samples
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("summary");
        // 64 of 3200 samples is exactly 2 % and still fine; 65 is about 2.03 % and brings the
        // warning.
        QTest::newRow("clipping exactly 2 %")
            << MicSignal::sound << 64ll << QString() << QStringLiteral("收到明显声音，可以使用");
        QTest::newRow("one clipped sample more")
            << MicSignal::sound << 65ll << QString() << QStringLiteral("收到明显声音，但音量可能过大");
        QTest::newRow("quiet") << MicSignal::quiet << 0ll << QString()
                               << QStringLiteral("声音很小：请靠近说话，或检查是否静音");
        QTest::newRow("no data") << MicSignal::noData << 0ll << QString()
                                 << QStringLiteral("未收到音频数据：建议检查连接或换一个设备");
        // A message from the failure replaces the general text for an unavailable device, which
        // the next row expects when there is none.
        QTest::newRow("unavailable, with the failure")
            << MicSignal::unavailable << 0ll << QStringLiteral("录音中断：请检查连接或设备占用后重试。")
            << QStringLiteral("录音中断：请检查连接或设备占用后重试。");
        QTest::newRow("unavailable, without")
            << MicSignal::unavailable << 0ll << QString()
            << QStringLiteral("无法打开设备：检查连接、权限或是否被其他程序占用");
        QTest::newRow("skipped") << MicSignal::skipped << 0ll << QString() << QStringLiteral("已跳过");
    }
    void summaries()
    {
        QFETCH(MicSignal, signal);
        QFETCH(qint64, clipped);
        QFETCH(QString, message);
        QFETCH(QString, summary);
        MicResult made = result(QStringLiteral("麦克风"), signal, 10, 10, clipped);
        if (!message.isEmpty())
            made.message = message;
        QCOMPARE(made.summary(), summary);
    }

    void recommendation()
    {
        const MicResult remote = result(QStringLiteral("ToDesk Virtual Audio"), MicSignal::sound, 100, 100);
        const MicResult headset = result(QStringLiteral("USB 耳麦"), MicSignal::sound, 100, 60);
        // Same counts as the headset, to create a tie.
        const MicResult builtIn = result(QStringLiteral("内置麦克风"), MicSignal::sound, 100, 60);
        // 6400 of 32000 samples are clipped, a share of 0.2. Three times that off the active share
        // of 0.9 leaves 0.3, below the headset's 0.6; without the deduction this device would win.
        const MicResult loud = result(QStringLiteral("会议麦克风"), MicSignal::sound, 100, 90, 6400);
        const MicResult quiet = result(QStringLiteral("摄像头麦克风"), MicSignal::quiet, 100, 2);
        QVERIFY(remote.isVirtual());
        QVERIFY(result(QStringLiteral("CABLE Output (VB-Audio)"), MicSignal::sound, 1, 1).isVirtual());
        QVERIFY(result(QStringLiteral("虚拟麦克风"), MicSignal::sound, 1, 1).isVirtual());
        QVERIFY(!headset.isVirtual());

        // A physical device before a better virtual one.
        QCOMPARE(recommendMicrophone({ remote, headset })->device.label, headset.device.label);
        // Equal scores: the one scanned first.
        QCOMPARE(recommendMicrophone({ remote, builtIn, headset })->device.label, builtIn.device.label);
        // Clipping costs three times its share.
        QCOMPARE(recommendMicrophone({ loud, headset })->device.label, headset.device.label);
        // Only clear sound is recommended; a virtual device when nothing else is.
        QCOMPARE(recommendMicrophone({ quiet, remote })->device.label, remote.device.label);
        // The result can be empty, so it has to be tested before use when no device gave clear
        // sound.
        QVERIFY(!recommendMicrophone({ quiet }));
        QVERIFY(!recommendMicrophone({}));
    }
};

QTEST_APPLESS_MAIN(TestMicMetrics)
#include "test_mic_metrics.moc"
