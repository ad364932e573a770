#include "app/core/failures.h"
#include "app/voice/wav.h"

#include <QTest>
#include <QtEndian>

#include <cmath>

namespace {

quint32 number32(const QByteArray &bytes, int at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

quint16 number16(const QByteArray &bytes, int at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

// `seconds` of a 440 Hz tone at `rate`, the same samples on every channel.
QByteArray toneWav(int rate, int channels, double seconds)
{
    const int frames = int(rate * seconds);
    QByteArray data(frames * channels * 2, Qt::Uninitialized);
    for (int frame = 0; frame < frames; ++frame) {
        const auto sample = qint16(std::lround(16000 * std::sin(2 * M_PI * 440 * frame / rate)));
        for (int channel = 0; channel < channels; ++channel)
            qToLittleEndian(sample, data.data() + (frame * channels + channel) * 2);
    }
    return writeWav({ WavAudio::Samples::integer, rate, channels, 16, data });
}

} // namespace

class TestWav final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pcmLengths_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<QString>("failure");
        const QString wrongLength = QStringLiteral("录音太短或时长不正确，请重新录制。");
        QTest::newRow("empty") << 0
                               << QStringLiteral("未收到麦克风音频数据，请选择其他麦克风重试，或继续打字。");
        QTest::newRow("3 198") << 3198 << wrongLength;
        QTest::newRow("3 200") << 3200 << QString();
        QTest::newRow("3 201") << 3201 << wrongLength;
        QTest::newRow("1 920 000") << 1920000 << QString();
        QTest::newRow("1 920 002") << 1920002 << wrongLength;
    }
    void pcmLengths()
    {
        QFETCH(int, bytes);
        QFETCH(QString, failure);
        const QByteArray pcm(bytes, '\x11');
        try {
            const QByteArray wav = pcmToWav(pcm);
            QVERIFY2(failure.isEmpty(), "accepted a capture it should refuse");
            QCOMPARE(wav.size(), bytes + 44);
            QCOMPARE(wav.sliced(44), pcm);
        } catch (const InputFailure &refusal) {
            QCOMPARE(refusal.message(), failure);
        }
    }

    void headerOfATenthOfASecond()
    {
        const QByteArray wav = pcmToWav(QByteArray(3200, '\0'));
        QCOMPARE(wav.size(), 3244);
        QCOMPARE(wav.first(4), "RIFF");
        QCOMPARE(number32(wav, 4), 3236u);
        QCOMPARE(wav.sliced(8, 8), "WAVEfmt ");
        QCOMPARE(number32(wav, 16), 16u);
        QCOMPARE(number16(wav, 20), 1);
        QCOMPARE(number16(wav, 22), 1);
        QCOMPARE(number32(wav, 24), 16000u);
        QCOMPARE(number32(wav, 28), 32000u);
        QCOMPARE(number16(wav, 32), 2);
        QCOMPARE(number16(wav, 34), 16);
        QCOMPARE(wav.sliced(36, 4), "data");
        QCOMPARE(number32(wav, 40), 3200u);
    }

    void readsAndConvertsOtherFormats()
    {
        const WavAudio audio = readWav(toneWav(44100, 2, 0.5));
        QCOMPARE(audio.sampleRate, 44100);
        QCOMPARE(audio.channels, 2);
        QCOMPARE(audio.data.size(), 22050 * 4);
        const QByteArray pcm = toSpeechPcm(audio);
        QCOMPARE(pcm.size(), 8000 * 2);
        // The tone survives: its loudest sample is close to the original's.
        qint16 loudest = 0;
        for (int at = 0; at < pcm.size(); at += 2)
            loudest = std::max(loudest, qFromLittleEndian<qint16>(pcm.constData() + at));
        QVERIFY2(loudest > 15500 && loudest <= 16000, QByteArray::number(loudest));
        // Speech audio passes through unchanged.
        const QByteArray speech = toneWav(16000, 1, 0.25);
        QCOMPARE(toSpeechPcm(readWav(speech)), speech.sliced(44));
    }

    // Each format chunk states the samples anew: float samples of an earlier one
    // would be read four bytes at a time from 8-bit data, past its end.
    void laterFormatChunkDecides()
    {
        const QByteArray floats = writeWav({ WavAudio::Samples::floatingPoint, 16000, 1, 32, {} });
        const QByteArray bytes
            = writeWav({ WavAudio::Samples::integer, 16000, 1, 8, QByteArray(1601, '\x80') });
        QByteArray file = bytes.first(12) + floats.sliced(12, 24) + bytes.sliced(12);
        qToLittleEndian<quint32>(quint32(file.size() - 8), file.data() + 4);
        const WavAudio audio = readWav(file);
        QCOMPARE(audio.samples, WavAudio::Samples::integer);
        QCOMPARE(audio.bitsPerSample, 8);
        QCOMPARE(toSpeechPcm(audio), QByteArray(1601 * 2, '\0'));
    }

    void refusesWhatIsNotPcmWav_data()
    {
        QTest::addColumn<QByteArray>("file");
        const QByteArray good = toneWav(16000, 1, 0.2);
        QByteArray compressed = good;
        qToLittleEndian<quint16>(85, compressed.data() + 20); // MPEG layer 3
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not RIFF") << QByteArray("ID3\x03") + good.sliced(4);
        QTest::newRow("compressed") << compressed;
        QTest::newRow("no data chunk") << good.first(36);
        QTest::newRow("a chunk running past the end") << good.first(20);
    }
    void refusesWhatIsNotPcmWav()
    {
        QFETCH(QByteArray, file);
        QVERIFY_THROWS_EXCEPTION(FormatFailure, readWav(file));
    }
};

QTEST_APPLESS_MAIN(TestWav)
#include "test_wav.moc"
