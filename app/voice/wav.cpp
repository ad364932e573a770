/*
 * Converts audio between WAV bytes, raw samples and the 16 kHz mono PCM used for speech. readWav
 * walks a RIFF file's chunks, keeps the latest format description and attaches the first data
 * chunk to it; toSpeechPcm can then mix and resample that result. In the other direction pcmToWav
 * checks a capture's length and has writeWav put the header in front. No state outlives a call,
 * and malformed audio leaves through badWav as a FormatFailure.
 */
#include "app/voice/wav.h"

#include "app/core/failures.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

constexpr qsizetype headerBytes = 44;

// The array of five is four letters plus the terminating zero, which is not copied; a tag of any
// other length does not compile.
void putText(char *at, const char (&text)[5])
{
    std::copy_n(text, 4, at);
}

template<typename Number> void putNumber(char *at, Number value)
{
    qToLittleEndian(value, at);
}

[[noreturn]] void badWav()
{
    throw FormatFailure(QStringLiteral("音频文件格式不正确，需要 PCM 编码的 WAV 文件"));
}

// Bounds are checked against the whole file, not the chunk, so a truncated header ends in badWav
// instead of a read past the end.
quint32 numberAt(const QByteArray &file, qsizetype at, int size)
{
    if (at < 0 || at + size > file.size())
        badWav();
    quint32 value = 0;
    // Going from the last byte down makes the first byte the lowest: 80 3E in hex becomes 0x3E80,
    // which is 16000.
    for (int index = size - 1; index >= 0; --index)
        value = value << 8 | quint8(file[at + index]);
    return value;
}

// The audio that a format chunk describes, without samples.
WavAudio formatAt(const QByteArray &file, qsizetype body, quint32 size)
{
    if (size < 16)
        badWav();
    WavAudio audio;
    const quint32 tag = numberAt(file, body, 2);
    audio.channels = int(numberAt(file, body + 2, 2));
    audio.sampleRate = int(numberAt(file, body + 4, 4));
    audio.bitsPerSample = int(numberAt(file, body + 14, 2));
    // WAVE_FORMAT_EXTENSIBLE names the real format in its sub-format's first two bytes.
    const quint32 format = tag == 0xFFFE && size >= 26 ? numberAt(file, body + 24, 2) : tag;
    if (format == 3)
        audio.samples = WavAudio::Samples::floatingPoint;
    else if (format != 1)
        badWav();
    // Passing wellFormed puts bytesPerFrame between 1 and 32, so readWav can divide by it. A rate
    // too large for int turns negative in the cast and is refused here too.
    if (!audio.wellFormed() || audio.sampleRate < 1000 || audio.sampleRate > 384000)
        badWav();
    return audio;
}

// One sample as a value from -1 to 1.
double sampleAt(const WavAudio &audio, const char *at)
{
    if (audio.samples == WavAudio::Samples::floatingPoint)
        return std::clamp(double(qFromLittleEndian<float>(at)), -1.0, 1.0);
    switch (audio.bitsPerSample) {
    case 8:
        // Eight-bit samples are unsigned with silence at 128: 0 gives -1, 128 gives 0.
        return (double(quint8(*at)) - 128.0) / 128.0;
    case 16:
        return qFromLittleEndian<qint16>(at) / 32768.0;
    case 24: {
        // The three bytes fill the top of the 32-bit value so that the shift back carries the sign
        // down: FF FF FF becomes -1, not 16777215.
        const qint32 value = qint32(quint32(quint8(at[0])) << 8 | quint32(quint8(at[1])) << 16
                                 | quint32(quint8(at[2])) << 24)
            >> 8;
        return value / 8388608.0;
    }
    default:
        return qFromLittleEndian<qint32>(at) / 2147483648.0;
    }
}

} // namespace

QByteArray pcmToWav(const QByteArray &pcm)
{
    if (pcm.isEmpty())
        throw InputFailure(QStringLiteral("未收到麦克风音频数据，请选择其他麦克风重试，或继续打字。"));
    if (pcm.size() < speechAudio::shortestBytes || pcm.size() > speechAudio::longestBytes
        || pcm.size() % 2 != 0)
        throw InputFailure(QStringLiteral("录音太短或时长不正确，请重新录制。"));

    return writeWav({ WavAudio::Samples::integer, speechAudio::sampleRate, 1, 16, pcm });
}

QByteArray writeWav(const WavAudio &audio)
{
    const auto size = quint32(audio.data.size());
    const auto frameBytes = quint16(audio.bytesPerFrame());
    // The header starts uninitialised, so the writes below must cover all 44 bytes.
    QByteArray file(headerBytes, Qt::Uninitialized);
    char *header = file.data();
    putText(header, "RIFF");
    // The RIFF size leaves out its own first eight bytes: 44 - 8 = 36, so 3200 bytes of data give
    // 3236.
    putNumber<quint32>(header + 4, size + 36);
    putText(header + 8, "WAVE");
    putText(header + 12, "fmt ");
    putNumber<quint32>(header + 16, 16);
    putNumber<quint16>(header + 20, audio.samples == WavAudio::Samples::floatingPoint ? 3 : 1);
    putNumber<quint16>(header + 22, quint16(audio.channels));
    putNumber<quint32>(header + 24, quint32(audio.sampleRate));
    putNumber<quint32>(header + 28, quint32(audio.sampleRate) * frameBytes);
    putNumber<quint16>(header + 32, frameBytes);
    putNumber<quint16>(header + 34, quint16(audio.bitsPerSample));
    putText(header + 36, "data");
    putNumber<quint32>(header + 40, size);
    file.append(audio.data);
    return file;
}

WavAudio readWav(const QByteArray &file)
{
    if (file.size() < 12 || !file.startsWith("RIFF") || file.mid(8, 4) != "WAVE")
        badWav();
    std::optional<WavAudio> audio;
    qsizetype at = 12;
    while (at + 8 <= file.size()) {
        const QByteArray id = file.mid(at, 4);
        const quint32 size = numberAt(file, at + 4, 4);
        const qsizetype body = at + 8;
        if (id == "fmt ") {
            // Each format chunk states the samples anew: the one before the data decides,
            // with nothing kept from an earlier one.
            audio = formatAt(file, body, size);
        } else if (id == "data") {
            if (!audio)
                badWav();
            // A streamed file may announce more than it holds; what is there counts.
            const qsizetype available = std::min<qsizetype>(size, file.size() - body);
            // Drops an incomplete last frame: 10 bytes at 4 per frame keep 8.
            audio->data = file.mid(body, available - available % audio->bytesPerFrame());
            return *audio;
        }
        at = body + qsizetype(size) + (size % 2); // chunks are padded to even sizes
    }
    badWav();
}

QByteArray toSpeechPcm(const WavAudio &audio)
{
    // A WavAudio need not come from readWav, so it is checked again before sampleAt relies on its
    // sample size.
    if (!audio.wellFormed() || audio.sampleRate < 1)
        badWav();
    const int frameBytes = audio.bytesPerFrame();
    const qsizetype frames = frameBytes > 0 ? audio.data.size() / frameBytes : 0;
    const int sampleBytes = audio.bitsPerSample / 8;
    std::vector<double> mono(std::size_t(frames), 0.0);
    for (qsizetype frame = 0; frame < frames; ++frame) {
        const char *at = audio.data.constData() + frame * frameBytes;
        double sum = 0;
        for (int channel = 0; channel < audio.channels; ++channel)
            sum += sampleAt(audio, at + channel * sampleBytes);
        // The mean, unlike the sum, stays within -1 to 1.
        mono[std::size_t(frame)] = sum / audio.channels;
    }

    // Linear interpolation is plenty for speech recognition.
    const double step = double(audio.sampleRate) / speechAudio::sampleRate;
    // At 48000 Hz the step is 3, so 4800 frames give 1600 samples. Without frames the count is 0
    // and the loop never indexes the empty vector.
    const auto count = qsizetype(std::floor(double(frames) / step));
    QByteArray pcm(count * 2, Qt::Uninitialized);
    for (qsizetype index = 0; index < count; ++index) {
        const double position = double(index) * step;
        const auto left = std::size_t(position);
        // When upsampling, the last position can lie beyond the last frame: 100 frames at 8000 Hz
        // end at 99.5, so frame 99 serves as both neighbours.
        const std::size_t right = std::min(left + 1, mono.size() - 1);
        const double fraction = position - double(left);
        const double value = mono[left] * (1.0 - fraction) + mono[right] * fraction;
        // Full scale 1.0 would scale to 32768, one more than qint16 holds, so the upper limit
        // stops at 32767.
        const auto sample = qint16(std::lround(std::clamp(value, -1.0, 32767.0 / 32768.0) * 32768.0));
        qToLittleEndian(sample, pcm.data() + index * 2);
    }
    return pcm;
}
