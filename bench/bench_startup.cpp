// Start-up cost: the time from starting a process to the first frame in which the
// sign-in form is painted, and the process's peak memory at that frame, against a bare
// Qt window of the same size with a line of Chinese text. Each sample is a fresh child
// process timed from its start by the parent, the real palmcraft program and the bare
// window taking turns so that a busy machine weighs on both alike. The probe preloaded
// into each child reports the frame; neither program carries code for it.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr int pairs = 21;

struct Sample final {
    qint64 milliseconds = 0;
    long peakKiB = 0;
};

// One start in a home and runtime folder of its own: no saved session, so the sign-in form.
std::optional<Sample> start(const QString &program, const QString &watched)
{
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    for (const char *name :
        { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "APPDATA", "LOCALAPPDATA" })
        environment.remove(QString::fromLatin1(name));
    if (!environment.contains(QStringLiteral("DISPLAY")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(PALMCRAFT_FIRST_PAINT_PROBE));
    environment.insert(QStringLiteral("FIRST_PAINT_OF"), watched);

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    while (process.waitForReadyRead(30000)) {
        while (process.canReadLine()) {
            const QByteArray line = process.readLine().trimmed();
            if (line.startsWith("painted ")) {
                const qint64 elapsed = clock.elapsed();
                process.waitForFinished(10000);
                return Sample { elapsed, line.mid(8).toLong() };
            }
        }
    }
    std::printf("%s: no frame of %s\n", qPrintable(program), qPrintable(watched));
    process.kill();
    process.waitForFinished();
    return std::nullopt;
}

struct Spread final {
    double min = 0, median = 0, max = 0;
};

template<typename Field> Spread spread(const std::vector<Sample> &samples, Field field)
{
    std::vector<double> values;
    for (const Sample &sample : samples)
        values.push_back(double(field(sample)));
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    return { values.front(), values[values.size() / 2], values.back() };
}

void print(const char *what, const std::vector<Sample> &samples)
{
    const Spread time = spread(samples, [](const Sample &s) { return s.milliseconds; });
    const Spread peak = spread(samples, [](const Sample &s) { return s.peakKiB / 1024.0; });
    std::printf(
        "%-12s %2zu starts: %3.0f / %3.0f / %3.0f ms, %5.1f / %5.1f / %5.1f MiB (min / median / max)\n", what,
        samples.size(), time.min, time.median, time.max, peak.min, peak.median, peak.max);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    std::vector<Sample> bare;
    std::vector<Sample> app;
    for (int pair = 0; pair < pairs; ++pair) {
        if (auto sample = start(QStringLiteral(PALMCRAFT_BARE_WINDOW), QStringLiteral("bare-window")))
            bare.push_back(*sample);
        if (auto sample = start(QStringLiteral(PALMCRAFT_PROGRAM), QStringLiteral("login-form")))
            app.push_back(*sample);
    }
    print("bare window", bare);
    print("sign-in form", app);
    const auto medianOf
        = [](const std::vector<Sample> &samples, auto field) { return spread(samples, field).median; };
    const auto time = [](const Sample &s) { return s.milliseconds; };
    const auto peak = [](const Sample &s) { return s.peakKiB; };
    const double bareTime = medianOf(bare, time);
    const double barePeak = medianOf(bare, peak);
    std::printf("start-up to the sign-in form's first frame (medians of %d pairs): %.2fx the time, %.2fx the "
                "memory\n",
        pairs, bareTime ? medianOf(app, time) / bareTime : 0.0,
        barePeak ? medianOf(app, peak) / barePeak : 0.0);
    return 0;
}
