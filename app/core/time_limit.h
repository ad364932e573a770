#pragma once

#include "app/core/failures.h"
#include "app/core/one_shot.h"

#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace timeLimitDetail {

template<typename Result> struct Race final {
    OneShot<bool> ended; // true: the task ended; false: the limit ran out first
    std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> value {};
    std::exception_ptr failure;
};

// `keepAlive` is held in the coroutine frame until the task has ended.
template<typename Result>
QCoro::Task<> finish(QCoro::Task<Result> task, std::shared_ptr<Race<Result>> race,
    [[maybe_unused]] std::shared_ptr<void> keepAlive)
{
    try {
        if constexpr (std::is_void_v<Result>)
            co_await task;
        else
            race->value = co_await task;
    } catch (...) {
        race->failure = std::current_exception();
    }
    race->ended.give(true);
}

} // namespace timeLimitDetail

// The task's result, or a TimeoutFailure with `message` when it takes longer than
// `limit`. A task that runs out of time is left to end on its own: `keepAlive`
// holds what it works on (a device adapter that hangs) until it does.
template<typename Result>
QCoro::Task<Result> withinLimit(QCoro::Task<Result> task, std::chrono::milliseconds limit, QString message,
    std::shared_ptr<void> keepAlive = {})
{
    auto race = std::make_shared<timeLimitDetail::Race<Result>>();
    auto finishing = timeLimitDetail::finish(std::move(task), race, std::move(keepAlive));
    QTimer::singleShot(limit, [race] { race->ended.give(false); });
    const bool ended = co_await race->ended;
    if (!ended)
        throw TimeoutFailure(message);
    if (race->failure)
        std::rethrow_exception(race->failure);
    if constexpr (!std::is_void_v<Result>)
        co_return std::move(*race->value);
}
