// The download of a 256 MiB installer through UpdateService from the local service on
// 127.0.0.1:443, against a bare QNetworkAccessManager fetch of the same address into a file.
// Goals: the update download (size and digest checked while it arrives, then the whole file
// checked again) within 2x of the bare fetch; the process's peak memory rises by less than
// 64 MiB during it, as the package is never held whole.

#include "app/net/tls.h"
#include "app/update/update_service.h"
#include "tests/support/local_service.h"
#include "tests/support/task_failure.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// 268435456 bytes. The bare fetch compares its file with this exact size.
constexpr qint64 packageBytes = qint64(256) << 20;

// A field of /proc/self/status in MiB ("VmRSS", "VmHWM").
double memoryMiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    // An unreadable status file gives -1, whereas a field that is not found gives 0, since the
    // empty capture converts to 0. The kernel's kB are units of 1024 bytes, so 65536 kB becomes 64
    // MiB.
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression line(
        QStringLiteral("^%1:\\s+(\\d+) kB$").arg(QLatin1String(field)), QRegularExpression::MultilineOption);
    return line.match(QString::fromLatin1(status.readAll())).captured(1).toDouble() / 1024.0;
}

bool writePackage(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    // The package is a whole number of 1 MiB blocks, so 256 passes end exactly at its size, with a
    // single block in memory.
    for (qint64 written = 0; written < packageBytes; written += block.size()) {
        // Byte i of block n is (n + 7i) modulo 256: block 0 begins 0, 7, 14 and block 1 begins 1,
        // 8, 15. As n runs from 0 to 255, no two blocks are alike.
        for (qsizetype i = 0; i < block.size(); ++i)
            block[i] = char((written / block.size() + i * 7) & 0xff);
        if (file.write(block) != block.size())
            return false;
    }
    return true;
}

// Returns the elapsed milliseconds, or -1 if the target cannot be opened, the request fails or the
// file has the wrong size.
double bareFetchMs(const QString &url, const QString &target)
{
    QNetworkAccessManager network;
    QNetworkRequest request { QUrl(url) };
    request.setSslConfiguration(trustedSslConfiguration());
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    QElapsedTimer timer;
    timer.start();
    QNetworkReply *reply = network.get(request);
    // Writes each portion out as it arrives, so the reply does not gather the whole package in
    // memory.
    QObject::connect(reply, &QNetworkReply::readyRead, [&] { file.write(reply->readAll()); });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // Takes whatever is still buffered when finished ends the loop. This write and the close come
    // before the clock is read, so the time includes handing all the bytes to the file.
    file.write(reply->readAll());
    file.close();
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    const bool whole = reply->error() == QNetworkReply::NoError && file.size() == packageBytes;
    reply->deleteLater();
    return whole ? elapsed : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    LocalService service;
    const QString upload = work.filePath(QStringLiteral("setup-2.0.0.exe"));
    // The package is written only if the service has started on the port, which saves writing 256
    // MiB for nothing.
    if (!service.start({ QStringLiteral("--port"), QStringLiteral("443") }) || !writePackage(upload))
        return 1;
    const LocalService::CommandResult published
        = service.run({ QStringLiteral("publish-release"), QStringLiteral("--package"), upload,
                          QStringLiteral("--version"), QStringLiteral("2.0.0") },
            {});
    if (published.exitCode != 0)
        return 1;

    UpdateServiceParts parts = UpdateServiceParts::forThisProcess();
    // Puts the updater's root inside the temporary folder; the other parts stay as they are for
    // this process.
    parts.root = work.filePath(QStringLiteral("update-root"));
    UpdateService updates(parts);
    // An empty message means success. The check comes first because it must leave a release, whose
    // address is read for the bare fetch further down.
    if (!taskFailure::messageOf(updates.check()).isEmpty() || !updates.release())
        return 1;
    // VmHWM is a high-water mark that does not fall by itself, so the difference shows only growth
    // beyond the earlier peak. It is read again before the bare fetch, whose memory therefore does
    // not count.
    const double memoryBefore = memoryMiB("VmHWM");
    QElapsedTimer timer;
    timer.start();
    const QString failure = taskFailure::messageOf(updates.download({}));
    const double updateMs = double(timer.nsecsElapsed()) / 1e6;
    const double memoryRise = memoryMiB("VmHWM") - memoryBefore;
    if (!failure.isEmpty()) {
        std::printf("update download failed: %s\n", qPrintable(failure));
        return 1;
    }
    const double bareMs
        = bareFetchMs(updates.release()->url.toString(), work.filePath(QStringLiteral("bare.exe")));
    if (bareMs < 0)
        return 1;

    const double ratio = updateMs / bareMs;
    // Milliseconds to MiB per second: 256 MiB in 2000 ms is 256000 / 2000 = 128.
    std::printf(
        "update download of 256 MiB: %.0f ms (%.0f MiB/s); bare fetch: %.0f ms; ratio %.2f (goal < 2)\n",
        updateMs, 256e3 / updateMs, bareMs, ratio);
    std::printf("peak memory rise during the update download: %.1f MiB (goal < 64)\n", memoryRise);
    // The exit status carries the verdict: 0 only when both goals are met, 1 for a missed goal as
    // for the failures above.
    return ratio < 2 && memoryRise < 64 ? 0 : 1;
}
