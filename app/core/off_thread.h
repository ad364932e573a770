#pragma once

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace offThreadDetail {

template<typename Result> struct Outcome final {
    std::optional<Result> value;
    std::exception_ptr failure;
};

} // namespace offThreadDetail

// Runs `work` on a worker thread, so the event loop never waits on the disk;
// its result or its failure (any exception, rethrown as is) comes back to the
// calling thread. `work` must own everything it touches. Name lambdas and tasks
// before co_await: GCC 12 destroys the captures of a lambda written inside a
// co_await expression twice.
template<typename Work> QCoro::Task<std::invoke_result_t<Work &>> offThread(Work work)
{
    using Result = std::invoke_result_t<Work &>;
    if constexpr (std::is_void_v<Result>) {
        auto flagged = [work = std::move(work)]() mutable {
            work();
            return true;
        };
        QCoro::Task<bool> running = offThread(std::move(flagged));
        co_await running;
    } else {
        auto outcome = std::make_shared<offThreadDetail::Outcome<Result>>();
        auto job = [outcome, work = std::move(work)]() mutable {
            try {
                outcome->value.emplace(work());
            } catch (...) {
                outcome->failure = std::current_exception();
            }
        };
        const QFuture<void> running = QtConcurrent::run(std::move(job));
        co_await running;
        if (outcome->failure)
            std::rethrow_exception(outcome->failure);
        co_return std::move(*outcome->value);
    }
}
