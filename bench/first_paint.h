#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <cstdio>

// Start-up benchmark children: once the first frame has been painted, print
// "painted <peak resident KiB>" on standard output and end the process. Any widget's
// paint counts, since a window is not painted itself under a page that covers it; the
// frame is complete once the event loop comes back after that paint.
class FirstPaint final : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && !m_seen) {
            m_seen = true;
            QTimer::singleShot(0, qApp, [] {
                std::printf("painted %ld\n", peakKiB());
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static long peakKiB()
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').first().toLong();
        }
        return 0;
    }

    bool m_seen = false;
};

// Both children's window: the app's title and size, reporting its first paint through `reporter`.
inline void measureFirstPaint(QWidget &window, FirstPaint &reporter)
{
    window.setWindowTitle(QStringLiteral("揉按学堂"));
    window.setGeometry(10, 10, 1280, 850);
    qApp->installEventFilter(&reporter);
}
