/*
 * Drains standard input through a socket notifier owned by `context`, so destroying the context
 * also ends the watch.
 */
#include "app/platform/stdin_watch.h"

#include <QSocketNotifier>

#include <cerrno>
#include <unistd.h>

void watchStandardInputEnd(QObject *context, std::function<void()> ended)
{
    auto *notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [notifier, ended = std::move(ended)] {
        char discarded[4096];
        const ssize_t count = ::read(STDIN_FILENO, discarded, sizeof discarded);
        if (count > 0 || (count < 0 && (errno == EINTR || errno == EAGAIN)))
            return;
        // At its end the input stays readable, so the notifier would fire again before its
        // deferred deletion.
        notifier->setEnabled(false);
        notifier->deleteLater();
        ended();
    });
}
