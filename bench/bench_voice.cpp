// Voice costs against the local teaching service and a private PulseAudio server:
// the time from asking to read a lesson aloud to its first sound on the speaker,
// the CPU the app spends while a recording runs, and memory at the 60-second limit.

#include "app/net/cloud_client.h"
#include "app/teaching/teaching_service.h"
#include "app/voice/cloud_voice_api.h"
#include "app/voice/native_voice_hardware.h"
#include "app/voice/voice_service.h"
#include "tests/support/local_service.h"
#include "tests/support/private_pulse.h"
#include "tests/support/service_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QtEndian>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

double peak(const QByteArray &pcm)
{
    int loudest = 0;
    for (qsizetype at = 0; at + 1 < pcm.size(); at += 2)
        loudest = std::max(loudest, std::abs(int(qFromLittleEndian<qint16>(pcm.constData() + at))));
    return loudest / 32768.0;
}

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A line of /proc/self/status in MiB ("VmRSS", "VmHWM").
double statusMiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(line.indexOf(':') + 1).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

QCoro::Task<Json> lessonFrom(CloudClient &cloud, QString question)
{
    CloudTeachingService teaching(cloud);
    auto asking = teaching.teach(question, QStringLiteral("讲解"), {}, [](const QString &) {});
    const Lesson lesson = co_await asking;
    co_return lesson.toJson();
}

std::unique_ptr<VoiceController> controllerOn(CloudClient &cloud)
{
    return std::make_unique<VoiceController>(
        std::make_unique<CloudVoiceApi>(cloud), std::make_unique<NativeVoiceHardware>());
}

void timeToFirstSound(CloudClient &cloud, PrivatePulse &pulse)
{
    const Json lesson = QCoro::waitFor(lessonFrom(cloud, QStringLiteral("滚法的操作要领是什么？")));
    // The speaker is heard through an input made from its monitor (QtMultimedia lists no monitors).
    if (pulse.loadModule(
            QStringLiteral("module-remap-source"), QStringLiteral("source_name=heard master=spk.monitor"))
        < 0)
        return;
    NativeVoiceHardware listener;
    const AudioInputDevice heardInput { QStringLiteral("heard"), QString() };
    QTest::qWaitFor([&] { return QCoro::waitFor(listener.listInputDevices()).contains(heardInput); }, 10000);
    const std::unique_ptr<AudioCapture> monitor = QCoro::waitFor(listener.record(heardInput));
    QByteArray heard;
    QObject::connect(monitor.get(), &AudioCapture::chunk, [&](const QByteArray &pcm) { heard += pcm; });

    std::vector<qint64> times;
    for (int round = 0; round < 5; ++round) {
        const std::unique_ptr<VoiceController> voice = controllerOn(cloud);
        QTest::qWait(300); // let the monitor's buffered silence drain
        heard.clear();
        QElapsedTimer clock;
        clock.start();
        auto reading = voice->read(lesson, false);
        if (QTest::qWaitFor([&] { return peak(heard) > 0.02; }, 20000))
            times.push_back(clock.elapsed());
        QCoro::waitFor(voice->stop());
    }
    QCoro::waitFor(listener.dispose());
    std::sort(times.begin(), times.end());
    if (times.empty()) {
        std::printf("read-aloud: no sound heard\n");
        return;
    }
    std::printf("read-aloud, read() to the first sound of part 1: median %lld ms, min %lld ms, max %lld ms "
                "(%zu runs)\n",
        times[times.size() / 2], times.front(), times.back(), times.size());
}

void recordingCost(CloudClient &cloud)
{
    const std::unique_ptr<VoiceController> voice = controllerOn(cloud);
    bool limited = false;
    voice->setOnLimit([&] { limited = true; });
    const double rssBefore = statusMiB("VmRSS");
    auto starting = voice->startRecording();
    QTest::qWaitFor([&] { return voice->phase() == VoicePhase::recording; }, 10000);
    const double cpuBefore = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(10000);
    const double cpu = cpuSeconds() - cpuBefore;
    std::printf("recording: %.3f s of CPU in %.1f s (%.2f %% of one core)\n", cpu, clock.elapsed() / 1000.0,
        100.0 * cpu / (clock.elapsed() / 1000.0));

    QTest::qWaitFor([&] { return limited; }, 70000);
    const double rssAtLimit = statusMiB("VmRSS");
    auto finishing = voice->finishRecording();
    QTest::qWaitFor([&] { return voice->phase() == VoicePhase::idle; }, 60000);
    std::printf("60-second limit: resident %.1f MiB before, %.1f MiB at the limit (+%.1f), peak %.1f MiB "
                "after transcribing; %s\n",
        rssBefore, rssAtLimit, rssAtLimit - rssBefore, statusMiB("VmHWM"),
        voice->error() ? qPrintable(*voice->error()) : "recognised");
}

} // namespace

int main(int argc, char **argv)
{
    PrivatePulse pulse;
    QCoreApplication application(argc, argv);
    if (!pulse.running()) {
        std::printf("voice: %s\n", qPrintable(pulse.failure()));
        return 0;
    }
    LocalService service;
    if (!service.start()) {
        std::printf("voice: the local service did not start\n");
        return 1;
    }
    const QString password = QStringLiteral("bench-voice-1");
    service.addUser(QStringLiteral("bencher"), QStringLiteral("member"), password);
    CloudClient cloud(service.baseUrl().toString());
    cloud.setToken(ServiceClient(service.baseUrl()).tokenFor(QStringLiteral("bencher"), password));

    timeToFirstSound(cloud, pulse);
    recordingCost(cloud);
    return 0;
}
