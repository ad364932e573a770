// Start-up cost: the time from starting a process to the first painted frame of the
// sign-in screen, and the process's peak memory at that frame, against a bare Qt
// window of the same size shown the same way. Each sample is a fresh child process
// timed from its start by the parent: the yardstick is bare_window, which loads only
// Qt Widgets; the app's side is this program itself with "--app".

#include "app/entry/main.h"
#include "app/floating/window_shape_channel.h"
#include "app/platform/window_shape.h"
#include "bench/first_paint.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int samples = 7;

// The app's side: the sign-in screen built into a hidden window, then shown.
int appChild(int argc, char **argv)
{
    QApplication application(argc, argv);
    QWidget window;
    FirstPaint firstPaint;
    measureFirstPaint(window, firstPaint);
    WindowShapeChannel floatingChannel(shapeableWindow(window));
    appMain({}, window, floatingChannel);
    window.show();
    return QApplication::exec();
}

struct Sample final {
    qint64 milliseconds = 0;
    long peakKiB = 0;
};

std::vector<Sample> measure(const QString &program, const QStringList &arguments)
{
    std::vector<Sample> measured;
    for (int round = 0; round < samples; ++round) {
        QTemporaryDir data; // no saved session: the sign-in screen
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("APPDATA"), data.path());
        environment.insert(QStringLiteral("LOCALAPPDATA"), data.path());
        if (!environment.contains(QStringLiteral("DISPLAY")))
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess process;
        process.setProcessEnvironment(environment);
        QElapsedTimer clock;
        clock.start();
        process.start(program, arguments);
        if (!process.waitForReadyRead(30000)) {
            std::printf("%s: no frame\n", qPrintable(program));
            process.kill();
            process.waitForFinished();
            continue;
        }
        const qint64 elapsed = clock.elapsed();
        const QByteArray line = process.readLine().trimmed();
        process.waitForFinished(10000);
        if (line.startsWith("painted "))
            measured.push_back({ elapsed, line.mid(8).toLong() });
    }
    return measured;
}

Sample median(std::vector<Sample> measured)
{
    if (measured.empty())
        return {};
    std::sort(measured.begin(), measured.end(),
        [](const Sample &a, const Sample &b) { return a.milliseconds < b.milliseconds; });
    Sample middle { measured[measured.size() / 2].milliseconds, 0 };
    std::sort(measured.begin(), measured.end(),
        [](const Sample &a, const Sample &b) { return a.peakKiB < b.peakKiB; });
    middle.peakKiB = measured[measured.size() / 2].peakKiB;
    return middle;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && qstrcmp(argv[1], "--app") == 0)
        return appChild(argc, argv);

    QCoreApplication application(argc, argv);
    const Sample bare = median(measure(QStringLiteral(PALMCRAFT_BARE_WINDOW), {}));
    const Sample app = median(measure(QCoreApplication::applicationFilePath(), { QStringLiteral("--app") }));
    std::printf(
        "start-up to the first frame (median of %d): bare window %lld ms, %.1f MiB; sign-in screen %lld ms, "
        "%.1f MiB (%.2fx the time, %.2fx the memory)\n",
        samples, bare.milliseconds, bare.peakKiB / 1024.0, app.milliseconds, app.peakKiB / 1024.0,
        bare.milliseconds ? double(app.milliseconds) / double(bare.milliseconds) : 0.0,
        bare.peakKiB ? double(app.peakKiB) / double(bare.peakKiB) : 0.0);
    return 0;
}
