// Voice costs against the local teaching service and a private PulseAudio server:
// the time from asking to read a lesson aloud to its first sound on the speaker,
// the CPU the app spends while a recording runs, and memory at the 60-second limit.

#include "app/net/cloud_client.h"
#include "app/voice/cloud_voice_api.h"
#include "app/voice/native_voice_hardware.h"
#include "app/voice/voice_service.h"
#include "tests/support/local_service.h"
#include "tests/support/private_pulse.h"
#include "tests/support/service_client.h"
#include "tests/support/speaker_check.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// User and system time of all the process's threads since it started. Only the difference between
// two calls is useful.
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
    // Matches by prefix and takes the first number after the colon: "VmRSS:   20480 kB" gives
    // 20.0. A field that is not there gives 0.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(line.indexOf(':') + 1).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

std::unique_ptr<VoiceController> controllerOn(CloudClient &cloud)
{
    return std::make_unique<VoiceController>(
        std::make_unique<CloudVoiceApi>(cloud), std::make_unique<NativeVoiceHardware>());
}

void timeToFirstSound(CloudClient &cloud, PrivatePulse &pulse)
{
    // Fetched once, before any clock starts, so the time to produce the lesson stays out of the
    // measured waits.
    const Json lesson
        = QCoro::waitFor(speakerCheck::lessonJson(cloud, QStringLiteral("滚法的操作要领是什么？")));
    NativeVoiceHardware listener;
    QByteArray heard;
    const std::unique_ptr<AudioCapture> monitor = speakerCheck::listen(pulse, listener, heard);
    if (!monitor)
        return;

    std::vector<qint64> times;
    for (int round = 0; round < 5; ++round) {
        // A new controller for each round, so nothing held by the previous one can shorten the
        // wait.
        const std::unique_ptr<VoiceController> voice = controllerOn(cloud);
        QTest::qWait(300); // let the monitor's buffered silence drain
        // Drops what was heard up to now, or the end of the previous round could pass for the
        // first sound of this one.
        heard.clear();
        QElapsedTimer clock;
        clock.start();
        // Started but not awaited: the wait below runs the event loop while the reading goes on,
        // and the task is held until after stop().
        auto reading = voice->read(lesson, false);
        // Sound counts once the peak level passes 0.02. A round that stays silent for 20 seconds
        // adds no time, so there may be fewer than five.
        if (QTest::qWaitFor([&] { return speakerCheck::peakLevel(heard) > 0.02; }, 20000))
            times.push_back(clock.elapsed());
        // Awaited, so that the reading is stopped before its controller is destroyed at the end of
        // the round.
        QCoro::waitFor(voice->stop());
    }
    QCoro::waitFor(listener.dispose());
    std::sort(times.begin(), times.end());
    if (times.empty()) {
        std::printf("read-aloud: no sound heard\n");
        return;
    }
    // The median is the element at size / 2: the third of five times, or the upper of the middle
    // two when four were heard.
    std::printf("read-aloud, read() to the first sound of part 1: median %lld ms, min %lld ms, max %lld ms "
                "(%zu runs)\n",
        times[times.size() / 2], times.front(), times.back(), times.size());
}

void recordingCost(CloudClient &cloud)
{
    const std::unique_ptr<VoiceController> voice = controllerOn(cloud);
    bool limited = false;
    // The callback only raises a flag; the later wait polls it while events are processed.
    voice->setOnLimit([&] { limited = true; });
    const double rssBefore = statusMiB("VmRSS");
    auto starting = voice->startRecording();
    if (!QTest::qWaitFor([&] { return voice->phase() == VoicePhase::recording; }, 10000)) {
        std::printf("recording: the microphone did not open\n");
        return;
    }
    // Taken once the phase is recording, so the cost of opening the microphone is left out. The
    // ten seconds that follow only process events.
    const double cpuBefore = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(10000);
    const double cpu = cpuSeconds() - cpuBefore;
    // CPU seconds over wall seconds: 0.05 s in 10 s prints as 0.50 %, and work on several threads
    // could exceed 100 %.
    std::printf("recording: %.3f s of CPU in %.1f s (%.2f %% of one core)\n", cpu, clock.elapsed() / 1000.0,
        100.0 * cpu / (clock.elapsed() / 1000.0));

    // The same recording goes on from the CPU measurement, so about 50 of its 60 seconds remain;
    // 70 leaves a margin.
    if (!QTest::qWaitFor([&] { return limited; }, 70000)) {
        std::printf("60-second limit: never reached\n");
        return;
    }
    const double rssAtLimit = statusMiB("VmRSS");
    auto finishing = voice->finishRecording();
    // A timeout is reported but does not return, so the memory figures are still printed.
    if (!QTest::qWaitFor([&] { return voice->phase() == VoicePhase::idle; }, 60000))
        std::printf("60-second limit: the transcription did not end\n");
    // The peak covers the process from its start, including the read-aloud rounds, while the two
    // resident sizes belong to this recording. If the controller holds an error, its text replaces
    // "recognised".
    std::printf("60-second limit: resident %.1f MiB before, %.1f MiB at the limit (+%.1f), peak %.1f MiB "
                "after transcribing; %s\n",
        rssBefore, rssAtLimit, rssAtLimit - rssBefore, statusMiB("VmHWM"),
        voice->error() ? qPrintable(*voice->error()) : "recognised");
}

} // namespace

int main(int argc, char **argv)
{
    // Declared first, so it is destroyed last, after the service, the client and the application.
    PrivatePulse pulse;
    QCoreApplication application(argc, argv);
    if (!pulse.running()) {
        std::printf("voice: %s\n", qPrintable(pulse.failure()));
        // Without a sound server the benchmark is skipped with status 0; a service that fails to
        // start or refuses the member gives 1.
        return 0;
    }
    LocalService service;
    if (!service.start()) {
        std::printf("voice: the local service did not start\n");
        return 1;
    }
    const QString password = QStringLiteral("bench-voice-1");
    if (service.addUser(QStringLiteral("bencher"), QStringLiteral("member"), password).isEmpty()) {
        std::printf("voice: the local service refused the benchmark's member\n");
        return 1;
    }
    CloudClient cloud(service.baseUrl().toString());
    // Set before either measurement, since both work through this one client.
    cloud.setToken(ServiceClient(service.baseUrl()).tokenFor(QStringLiteral("bencher"), password));

    timeToFirstSound(cloud, pulse);
    recordingCost(cloud);
    return 0;
}
