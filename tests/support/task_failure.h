#pragma once

#include "app/core/failures.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <utility>

namespace taskFailure {

// A task's result type cannot be std::exception_ptr itself (QCoro keeps both in one variant).
struct Settled final {
    std::exception_ptr failure;
};

// QCoro::waitFor (QCoro 0.8) never returns when the task fails; this task
// finishes either way and hands back the failure.
template<typename T> QCoro::Task<Settled> settle(QCoro::Task<T> task)
{
    Settled settled;
    try {
        co_await task;
    } catch (...) {
        settled.failure = std::current_exception();
    }
    co_return settled;
}

// Runs the task to its end: the message of its failure of kind `Kind`, or ""
// when it succeeds. A failure of another kind is thrown on to the test.
template<typename Kind = Failure, typename T> QString messageOf(QCoro::Task<T> &&task)
{
    const std::exception_ptr failure = QCoro::waitFor(settle(std::move(task))).failure;
    if (!failure)
        return {};
    try {
        std::rethrow_exception(failure);
    } catch (const Kind &kind) {
        return kind.message();
    }
}

} // namespace taskFailure
