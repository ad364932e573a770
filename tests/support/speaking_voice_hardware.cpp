/*
 * Wraps the fake voice hardware and changes only how recording starts and what it delivers. The
 * device id picks the behaviour: one prefix delays the opening until a shared signal is given,
 * another attaches a timer that emits made-up speech.
 */
#include "tests/support/speaking_voice_hardware.h"

#include <QTimer>
#include <QtEndian>

namespace {

// One 20 ms window at 16 kHz; `step` swells the loudness over 20 windows, as a voice
// rises and falls, always well above the speech threshold.
QByteArray speech(int step)
{
    constexpr int samples = 320;
    // The amplitude climbs from 600 to 600 + 150 * 19 = 3450, then drops back, once every 400 ms.
    const auto amplitude = qint16(600 + 150 * (step % 20));
    QByteArray pcm(samples * 2, Qt::Uninitialized);
    for (int index = 0; index < samples; ++index)
        qToLittleEndian(qint16(index % 2 ? -amplitude : amplitude), pcm.data() + index * 2);
    return pcm;
}

} // namespace

SpeakingVoiceHardware::SpeakingVoiceHardware(
    std::shared_ptr<FakeVoiceHardware::Script> script, OneShot<> opened)
    : m_fake(std::move(script))
    , m_opened(std::move(opened))
{
}

QCoro::Task<std::unique_ptr<AudioCapture>> SpeakingVoiceHardware::record(
    std::optional<AudioInputDevice> device)
{
    const QString id = device ? device->id : QString();
    if (id.startsWith(u"hold")) {
        const OneShot<> opened = m_opened;
        co_await opened;
    }
    auto recording = m_fake.record(device);
    std::unique_ptr<AudioCapture> capture = co_await recording;
    if (id.startsWith(u"loud")) {
        // The capture owns the timer, so the speech ends when the caller drops the capture.
        auto *feed = new QTimer(capture.get());
        AudioCapture *stream = capture.get();
        QObject::connect(feed, &QTimer::timeout, stream,
            [stream, step = 0]() mutable { Q_EMIT stream->chunk(speech(step++)); });
        feed->start(20);
    }
    co_return capture;
}
