/*
 * Turns QObject's destroyed signal into a future a coroutine can await.
 */
#include "app/core/closed.h"

#include <QFuture>
#include <QObject>
#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <memory>

QCoro::Task<> untilDestroyed(QObject *object)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    const QFuture<void> destroyed = promise->future();
    // The lambda's share of the promise keeps it alive for the signal.
    QObject::connect(object, &QObject::destroyed, [promise] { promise->finish(); });
    co_await destroyed;
}
