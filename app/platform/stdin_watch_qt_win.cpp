#include "app/platform/stdin_watch.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <thread>

#include <windows.h>

// Pipes cannot be waited on with the event loop's notifiers on Windows, so a thread
// blocks in the read. It is left running at exit, which ends it with the process.
void watchStandardInputEnd(QObject *context, std::function<void()> ended)
{
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    QPointer<QObject> guard(context);
    std::thread([input, guard, ended = std::move(ended)] {
        char discarded[4096];
        DWORD count = 0;
        while (input != nullptr && input != INVALID_HANDLE_VALUE
            && ReadFile(input, discarded, sizeof discarded, &count, nullptr) && count > 0) { }
        // The application outlives the context; the guard is read on its thread only.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, ended] {
                if (guard)
                    ended();
            },
            Qt::QueuedConnection);
    }).detach();
}
