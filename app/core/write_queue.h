#pragma once

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <functional>
#include <memory>
#include <vector>

// Runs the steps given to one queue one at a time, in the order of the calls.
// A failed step does not stop the next one; only its own caller sees the failure.
// Steps already queued finish even when the queue itself is destroyed: each step
// keeps what it waits for, and a step must not refer to the queue's owner.
class WriteQueue final {
public:
    using Step = std::function<QCoro::Task<>()>;

    WriteQueue();

    // Starts `step` once every step queued before it has finished.
    QCoro::Task<> run(Step step);
    // Completes once every step queued so far has finished, failed or not.
    QCoro::Task<> idle();

private:
    // Finished-or-not of one step, awaitable any number of times. A Task can be
    // awaited only once, and the next step and any idle() callers all wait.
    class Completion final {
    public:
        // Waiting goes through a small awaiter that points here: GCC 12 copies an
        // awaitable given to co_await as an lvalue, and a copy would never finish.
        class Awaiter final {
        public:
            [[nodiscard]] bool await_ready() const noexcept { return m_completion->m_finished; }
            void await_suspend(std::coroutine_handle<> waiter) { m_completion->m_waiters.push_back(waiter); }
            void await_resume() const noexcept { }

        private:
            friend class Completion;
            explicit Awaiter(Completion *completion)
                : m_completion(completion)
            {
            }
            Completion *m_completion;
        };

        [[nodiscard]] Awaiter wait() { return Awaiter(this); }
        void finish();

    private:
        bool m_finished = false;
        std::vector<std::coroutine_handle<>> m_waiters;
    };

    std::shared_ptr<Completion> m_tail;
};
