/*
 * Lets a test record what goes to a sink of the private PulseAudio server and measure how loud it
 * is. listen makes an input from the sink's monitor, waits until the hardware lists it, opens it
 * and appends the chunks to the caller's buffer, which peakLevel can then judge. lessonJson stands
 * apart and fetches a lesson through the teaching service.
 */
#include "tests/support/speaker_check.h"

#include "app/core/failures.h"
#include "app/teaching/teaching_service.h"
#include "app/voice/voice_hardware.h"
#include "tests/support/private_pulse.h"

#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>

namespace speakerCheck {

namespace {

bool listed(VoiceHardware &hardware, const QString &input)
{
    const QList<AudioInputDevice> inputs = QCoro::waitFor(hardware.listInputDevices());
    return std::any_of(inputs.begin(), inputs.end(),
        [&input](const AudioInputDevice &listed) { return listed.id == input; });
}

// QCoro::waitFor cannot carry a failure out of a task.
QCoro::Task<std::unique_ptr<AudioCapture>> opened(VoiceHardware &listener, QString input)
{
    try {
        auto recording = listener.record(AudioInputDevice { input, QString() });
        co_return co_await recording;
    } catch (const Failure &failure) {
        qWarning() << "the speaker's monitor did not open:" << failure.message();
        co_return std::unique_ptr<AudioCapture>();
    }
}

} // namespace

double peakLevel(QByteArrayView pcm)
{
    int loudest = 0;
    // A lone last byte is left out: 5 bytes give the samples at 0 and 2.
    for (qsizetype at = 0; at + 1 < pcm.size(); at += 2)
        loudest = std::max(loudest, std::abs(int(qFromLittleEndian<qint16>(pcm.data() + at))));
    // The lowest sample, -32768, gives 1.0, and empty input gives 0. Widening to int before
    // std::abs keeps that sample from overflowing.
    return loudest / 32768.0;
}

// The client is held by reference while the task is suspended, so it must outlive the task; the
// question is a copy.
QCoro::Task<Json> lessonJson(CloudClient &cloud, QString question)
{
    CloudTeachingService teaching(cloud);
    auto asking = teaching.teach(question, QStringLiteral("讲解"), {}, [](const QString &) {});
    const Lesson lesson = co_await asking;
    co_return lesson.toJson();
}

// The chunks are appended through a reference, so `heard` must outlive the returned capture.
std::unique_ptr<AudioCapture> listen(
    PrivatePulse &pulse, VoiceHardware &listener, QByteArray &heard, const QString &speaker)
{
    // The default speaker's input keeps the name the tests knew it by.
    const QString input
        = speaker == QStringLiteral("spk") ? QStringLiteral("heard") : QStringLiteral("heard-") + speaker;
    // PulseAudio names a sink's monitor after the sink: for a speaker "b" the input "heard-b" is
    // made from "b.monitor". A negative result means that the module was not loaded.
    if (pulse.loadModule(QStringLiteral("module-remap-source"),
            QStringLiteral("source_name=%1 master=%2.monitor").arg(input, speaker))
        < 0)
        return {};
    // The hardware may list the new input some time after the server made it, and opening it needs
    // that listing.
    if (!QTest::qWaitFor([&] { return listed(listener, input); }, 10000)) {
        qWarning() << "the speaker's monitor was never listed";
        return {};
    }
    std::unique_ptr<AudioCapture> capture = QCoro::waitFor(opened(listener, input));
    if (capture)
        QObject::connect(
            capture.get(), &AudioCapture::chunk, [&heard](const QByteArray &pcm) { heard += pcm; });
    return capture;
}

} // namespace speakerCheck
