// Preloaded (LD_PRELOAD) into both children of the start-up benchmark, so neither program
// carries code for it: once the widget named by FIRST_PAINT_OF has been painted, prints
// "painted <peak resident KiB>" on standard output and ends the process. The frame is
// complete once the event loop comes back after that paint.

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

long peakKiB()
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

class FirstPaint final : public QObject {
public:
    explicit FirstPaint(QString watched)
        : m_watched(std::move(watched))
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen && watched->isWidgetType()
            && watched->objectName() == m_watched) {
            m_seen = true;
            QTimer::singleShot(0, qApp, [] {
                std::printf("painted %ld\n", peakKiB());
                std::fflush(stdout);
                // The sample ends here; the program's own shutdown is not measured.
                std::_Exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QString m_watched;
    bool m_seen = false;
};

void watchFirstPaint()
{
    const QString watched = qEnvironmentVariable("FIRST_PAINT_OF");
    if (!watched.isEmpty())
        qApp->installEventFilter(new FirstPaint(watched));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watchFirstPaint)
