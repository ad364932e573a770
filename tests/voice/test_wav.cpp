/*
 * Checks the WAV writer and reader, the conversion to speech samples and the level meter against
 * audio built in memory. Sound files come from writeWav or pcmToWav, while broken ones are put
 * together chunk by chunk, so that a row can spoil one field and leave the rest intact. A test
 * with a `_data` partner runs once for each row that the partner adds. Captures of a wrong length
 * are expected to end in InputFailure, unreadable formats in FormatFailure. The tests share no
 * state and can run in any order.
 */
#include "app/core/audio_level.h"
#include "app/core/failures.h"
#include "app/voice/wav.h"

#include <QTest>
#include <QtEndian>

#include <cmath>
#include <functional>

namespace {

// Reads through a raw pointer without a bounds check: `at` must leave four bytes. The explicit
// byte order gives the same answer on any host.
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
    // The fraction of a frame is cut off: 44100 Hz for 0.5 s gives 22050 frames.
    const int frames = int(rate * seconds);
    QByteArray data(frames * channels * 2, Qt::Uninitialized);
    for (int frame = 0; frame < frames; ++frame) {
        // The amplitude of 16000 is the upper bound that readsAndConvertsOtherFormats sets for the
        // converted tone.
        const auto sample = qint16(std::lround(16000 * std::sin(2 * M_PI * 440 * frame / rate)));
        // Samples are interleaved, two bytes each: frame 3, channel 1 of a stereo tone starts at
        // byte (3 * 2 + 1) * 2 = 14.
        for (int channel = 0; channel < channels; ++channel)
            qToLittleEndian(sample, data.data() + (frame * channels + channel) * 2);
    }
    return writeWav({ WavAudio::Samples::integer, rate, channels, 16, data });
}

// A RIFF chunk: its id, size and body, padded to an even size.
QByteArray chunk(const char (&id)[5], const QByteArray &body)
{
    // The array of five holds four letters and the terminating zero, which the explicit length
    // keeps out of the file.
    QByteArray bytes(id, 4);
    bytes.resize(8);
    // The size field counts the body without its pad: a body of 3 bytes announces 3 but makes a
    // chunk of 12 bytes.
    qToLittleEndian(quint32(body.size()), bytes.data() + 4);
    bytes += body;
    if (body.size() % 2 != 0)
        bytes += '\0';
    return bytes;
}

// The body of a format chunk: 1 integer PCM, 3 float, 0xFFFE extensible with `format` inside.
QByteArray formatBody(quint16 tag, int channels, int rate, int bits, quint16 format = 0)
{
    // The extensible form adds 24 bytes to the plain 16; those not written below stay zero.
    QByteArray body(tag == 0xFFFE ? 40 : 16, '\0');
    qToLittleEndian(tag, body.data());
    qToLittleEndian(quint16(channels), body.data() + 2);
    qToLittleEndian(quint32(rate), body.data() + 4);
    // Derived fields follow the arguments even when these make no sense: 12 bits on one channel at
    // 16000 Hz give 24000 bytes a second and, rounded down, 1 byte a frame.
    qToLittleEndian(quint32(rate * channels * bits / 8), body.data() + 8);
    qToLittleEndian(quint16(channels * bits / 8), body.data() + 12);
    qToLittleEndian(quint16(bits), body.data() + 14);
    if (tag == 0xFFFE)
        qToLittleEndian(format, body.data() + 24);
    return body;
}

QByteArray riff(const QByteArray &chunks)
{
    // The explicit length is needed because the literal holds zero bytes, at which a plain string
    // would end.
    QByteArray file("RIFF\0\0\0\0WAVE", 12);
    // The RIFF size leaves out the first 8 bytes of the file but counts the 4 of "WAVE".
    qToLittleEndian(quint32(chunks.size() + 4), file.data() + 4);
    return file + chunks;
}

// `seconds` of 16 kHz speech samples, sample n being `wave(n)`.
QByteArray samples(double seconds, const std::function<double(int)> &wave)
{
    // A tenth of a second gives 1600 samples or 3200 bytes, the shortest capture that pcmToWav
    // accepts.
    const int count = int(seconds * 16000);
    QByteArray pcm(count * 2, '\0');
    // `wave` must stay within -32768 to 32767, as its rounded value is cast to 16 bits without
    // clamping.
    for (int index = 0; index < count; ++index)
        qToLittleEndian(qint16(std::lround(wave(index))), pcm.data() + index * 2);
    return pcm;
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
        // One second is 32000 bytes, so the limits are 0.1 s (3200) and 60 s (1920000), both
        // accepted. The refused neighbours are one sample outside them; 3201 is long enough but
        // ends inside a sample.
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
        // Both outcomes are checked: a refused row that returns fails on the QVERIFY2, and an
        // accepted row that throws fails because its expected message is empty.
        try {
            const QByteArray wav = pcmToWav(pcm);
            QVERIFY2(failure.isEmpty(), "accepted a capture it should refuse");
            // The header takes 44 bytes: 12 for RIFF, 24 for the format chunk and 8 to introduce
            // the data.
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
        // The whole file less its first 8 bytes: 3244 - 8.
        QCOMPARE(number32(wav, 4), 3236u);
        QCOMPARE(wav.sliced(8, 8), "WAVEfmt ");
        QCOMPARE(number32(wav, 16), 16u);
        QCOMPARE(number16(wav, 20), 1);
        QCOMPARE(number16(wav, 22), 1);
        QCOMPARE(number32(wav, 24), 16000u);
        // Bytes a second: 16000 samples of 2 bytes on one channel.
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
        // 22050 frames of two 16-bit channels, 4 bytes a frame.
        QCOMPARE(audio.data.size(), 22050 * 4);
        const QByteArray pcm = toSpeechPcm(audio);
        // Half a second at 16000 Hz in mono is 8000 samples.
        QCOMPARE(pcm.size(), 8000 * 2);
        // The tone survives: its loudest sample is close to the original's.
        qint16 loudest = 0;
        // Looking at positive samples is enough, since the tone swings equally far both ways.
        for (int at = 0; at < pcm.size(); at += 2)
            loudest = std::max(loudest, qFromLittleEndian<qint16>(pcm.constData() + at));
        // Resampling may lose a little of the peak, but mixing two equal channels must not add to
        // it.
        QVERIFY2(loudest > 15500 && loudest <= 16000, QByteArray::number(loudest));
        // Speech audio passes through unchanged.
        const QByteArray speech = toneWav(16000, 1, 0.25);
        QCOMPARE(toSpeechPcm(readWav(speech)), speech.sliced(44));
    }

    void malformedFiles_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("speech"); // what toSpeechPcm makes of it; none: refused
        // `pcm` is a bare format body, still to be wrapped by chunk(), while `floats` is already a
        // finished chunk.
        const QByteArray pcm = formatBody(1, 1, 16000, 16);
        const QByteArray samples(3200, '\x21');
        const QByteArray floats = chunk("fmt ", formatBody(3, 1, 16000, 32));
        // The format chunk before the data decides, with nothing kept from an earlier one.
        QTest::newRow("float format, then PCM")
            << riff(floats + chunk("fmt ", pcm) + chunk("data", samples)) << samples;
        // Four bytes of 0x21 read as a float are about 5e-19, which becomes 0 in 16 bits; 3200
        // bytes hold 800 of them, hence 1600 bytes of output.
        QTest::newRow("PCM format, then float") << riff(chunk("fmt ", pcm) + floats + chunk("data", samples))
                                                << QByteArray(1600, '\0'); // 800 floats near zero
        // 8-bit WAV samples are unsigned around 128: 0x40 is 64, and (64 - 128) * 256 = -16384,
        // stored as 00 c0. The odd count also brings in a pad byte, which must not become a
        // sample.
        QTest::newRow("float format, then 8-bit") // -0.5 each, 3.0 if read as floats
            << riff(floats + chunk("fmt ", formatBody(1, 1, 16000, 8))
                   + chunk("data", QByteArray(1601, '\x40')))
            << QByteArray("\x00\xc0", 2).repeated(1601);
        // The second format has no channels; the reader must not fall back on the valid one before
        // it.
        QTest::newRow("PCM format, then a broken one")
            << riff(chunk("fmt ", pcm) + chunk("fmt ", formatBody(1, 0, 16000, 16)) + chunk("data", samples))
            << QByteArray();
        QTest::newRow("format after the data")
            << riff(chunk("data", samples) + chunk("fmt ", pcm)) << QByteArray();
        // 14 bytes end just before the bits per sample, which stand at offset 14.
        QTest::newRow("format of 14 bytes")
            << riff(chunk("fmt ", pcm.first(14)) + chunk("data", samples)) << QByteArray();
        // The headers take 20 bytes, so 10 of the announced 16 bytes of format are left.
        QTest::newRow("format cut by the end of the file")
            << riff(chunk("fmt ", pcm)).first(30) << QByteArray();
        QTest::newRow("16-bit float")
            << riff(chunk("fmt ", formatBody(3, 1, 16000, 16)) + chunk("data", samples)) << QByteArray();
        QTest::newRow("extensible 16-bit float")
            << riff(chunk("fmt ", formatBody(0xFFFE, 1, 16000, 16, 3)) + chunk("data", samples))
            << QByteArray();
        QTest::newRow("12-bit integers")
            << riff(chunk("fmt ", formatBody(1, 1, 16000, 12)) + chunk("data", samples)) << QByteArray();
        QTest::newRow("no channels") << riff(chunk("fmt ", formatBody(1, 0, 16000, 16))
            + chunk("data", samples)) << QByteArray();

        QByteArray overstated = riff(chunk("fmt ", pcm) + chunk("data", samples.first(1001)));
        // The size field stands just before the body of 1001 bytes and its pad, at 1046 - 1002 - 4
        // = 40. After the pad is cut off, 1001 bytes remain, of which 500 whole samples count.
        qToLittleEndian(quint32(64000), overstated.data() + overstated.size() - 1002 - 4);
        overstated.chop(1); // the pad byte: the file ends inside the data
        QTest::newRow("data announcing more than the file holds") << overstated << QByteArray(1000, '\x21');
        // 3203 bytes are 800 frames of 4 bytes and 3 left over; mixed to mono, 800 samples make
        // 1600 bytes.
        QTest::newRow("stereo data ending inside a frame")
            << riff(chunk("fmt ", formatBody(1, 2, 16000, 16)) + chunk("data", QByteArray(3203, '\x21')))
            << QByteArray(1600, '\x21');
        // The body of 3 bytes is followed by a pad; a reader that did not skip it would look for
        // the next chunk one byte too early.
        QTest::newRow("an odd-sized chunk before the format")
            << riff(chunk("LIST", "odd") + chunk("fmt ", pcm) + chunk("data", samples)) << samples;
    }

    // A file is read by the format its data comes under, or not at all, and no sample is read
    // past its data.
    void malformedFiles()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, speech);
        // An empty expectation means that readWav itself must throw, before any conversion.
        if (speech.isEmpty())
            QVERIFY_THROWS_EXCEPTION(FormatFailure, readWav(file));
        else
            QCOMPARE(toSpeechPcm(readWav(file)), speech);
    }

    // What readWav refuses cannot reach the samples through a WavAudio built by hand either.
    void inconsistentAudioIsRefused()
    {
        const QByteArray data(64, '\x11');
        QVERIFY_THROWS_EXCEPTION(
            FormatFailure, toSpeechPcm({ WavAudio::Samples::floatingPoint, 16000, 1, 16, data }));
        QVERIFY_THROWS_EXCEPTION(
            FormatFailure, toSpeechPcm({ WavAudio::Samples::integer, 16000, 0, 16, data }));
        QVERIFY_THROWS_EXCEPTION(
            FormatFailure, toSpeechPcm({ WavAudio::Samples::integer, 16000, 1, 12, data }));
    }

    // The level of the samples of a speech WAV file, as its recording's meter shows it.
    void levelOfKnownSamples_data()
    {
        QTest::addColumn<QByteArray>("pcm");
        QTest::addColumn<double>("rmsDb");
        QTest::addColumn<double>("peakDb");
        const double floor = AudioLevel::floorDb;
        // Levels are relative to 32768: half of it is 20 * log10(0.5) = -6.02 dB.
        const auto sine = [](double amplitude) {
            return [amplitude](int n) { return amplitude * std::sin(2 * M_PI * 440 * n / 16000.0); };
        };
        QTest::newRow("silence") << samples(0.1, [](int) { return 0.0; }) << floor << floor;
        // A single sample of 1 peaks near -90.3 dB, which must be reported as the floor.
        QTest::newRow("under the floor")
            << samples(0.1, [](int n) { return n == 0 ? 1.0 : 0.0; }) << floor << floor;
        QTest::newRow("full-scale square")
            << samples(0.1, [](int n) { return n % 2 ? 32767.0 : -32768.0; }) << 0.0 << 0.0;
        // A sine's RMS lies 3 dB under its peak.
        QTest::newRow("half-scale sine") << samples(0.1, sine(16384)) << -9.03 << -6.02;
        QTest::newRow("tenth-scale sine") << samples(0.1, sine(3276.8)) << -23.01 << -20.0;
        // One sample of half scale among 1600 has an RMS of 0.5 / sqrt(1600) = 0.0125, or -38.06
        // dB, while the peak ignores the silence around it.
        QTest::newRow("one click in silence")
            << samples(0.1, [](int n) { return n == 800 ? -16384.0 : 0.0; }) << -38.06 << -6.02;
        // A chunk that ends inside a sample: the half sample does not count.
        QTest::newRow("odd length") << samples(0.1, [](int) { return 3277.0; }) + QByteArray(1, '\x7f')
                                    << -20.0 << -20.0;
        QTest::newRow("a lone byte") << QByteArray(1, '\x7f') << floor << floor;
    }

    // Rows of odd length go straight to audioLevel, because pcmToWav refuses them.
    void levelOfKnownSamples()
    {
        QFETCH(QByteArray, pcm);
        QFETCH(double, rmsDb);
        QFETCH(double, peakDb);
        // Through a WAV file and back, as recordings are kept.
        const QByteArray read = pcm.size() % 2 == 0 ? readWav(pcmToWav(pcm)).data : pcm;
        const AudioLevel level = audioLevel(read);
        // The tolerance covers expectations rounded to two decimals and the square wave's 32767, a
        // trace below full scale.
        QVERIFY2(std::abs(level.rmsDb - rmsDb) < 0.01, qPrintable(QString::number(level.rmsDb)));
        QVERIFY2(std::abs(level.peakDb - peakDb) < 0.01, qPrintable(QString::number(level.peakDb)));
    }

    void refusesWhatIsNotPcmWav_data()
    {
        QTest::addColumn<QByteArray>("file");
        const QByteArray good = toneWav(16000, 1, 0.2);
        QByteArray compressed = good;
        // Byte 20 is the format tag, so the file stays well formed apart from its encoding.
        qToLittleEndian<quint16>(85, compressed.data() + 20); // MPEG layer 3
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not RIFF") << QByteArray("ID3\x03") + good.sliced(4);
        QTest::newRow("compressed") << compressed;
        // 36 bytes end right after the format chunk, where the data chunk would begin.
        QTest::newRow("no data chunk") << good.first(36);
        // 20 bytes keep the format chunk's header, which announces 16 bytes, and none of its body.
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
