// The app's WAV reader on any file: only our failures come out; audio that reads
// is written and read back unchanged, and turns into speech PCM of whole samples
// at the length its duration gives.

#include "app/voice/wav.h"
#include "fuzz/fuzz_check.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace {

QString described(const WavAudio &audio)
{
    return QStringLiteral("%1 %2 Hz %3 channels %4 bits, data %5")
        .arg(int(audio.samples))
        .arg(audio.sampleRate)
        .arg(audio.channels)
        .arg(audio.bitsPerSample)
        .arg(QString::fromLatin1(audio.data.toHex()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray file(reinterpret_cast<const char *>(data), qsizetype(size));
    std::optional<WavAudio> audio;
    (void)fuzzCheck::outcomeOf([&] { audio.emplace(readWav(file)); });
    if (!audio)
        return 0;
    if (audio->bytesPerFrame() < 1 || audio->data.size() % audio->bytesPerFrame() != 0)
        fuzzCheck::fail("audio holds whole frames", described(*audio));

    std::optional<WavAudio> reread;
    fuzzCheck::requireEqual("written audio reads", QString(),
        fuzzCheck::outcomeOf([&] { reread.emplace(readWav(writeWav(*audio))); }));
    fuzzCheck::requireEqual("written audio reads back unchanged", described(*audio), described(*reread));

    const QByteArray pcm = toSpeechPcm(*audio);
    const qsizetype frames = audio->data.size() / audio->bytesPerFrame();
    const double expected = double(frames) * speechAudio::sampleRate / audio->sampleRate;
    if (pcm.size() % 2 != 0 || std::abs(double(pcm.size() / 2) - expected) > 1.0)
        fuzzCheck::fail("speech PCM lasts as long as the audio",
            QStringLiteral("%1 bytes from %2 frames").arg(pcm.size()).arg(frames));
    return 0;
}
