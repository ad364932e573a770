#include "app/core/step_queue.h"

#include <exception>
#include <utility>

StepQueue::StepQueue()
{
    m_tail.give();
}

// Everything before the first co_await runs within the call, so the tail is
// taken in call order; afterwards the step touches only its own frame.
QCoro::Task<> StepQueue::run(Step step)
{
    const OneShot<> previous = std::exchange(m_tail, OneShot<>(Resume::atOnce));
    OneShot<> own = m_tail;
    std::exception_ptr failure;
    try {
        co_await previous.wait();
        QCoro::Task<> running = step();
        co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    own.give();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> StepQueue::idle()
{
    const OneShot<> tail = m_tail;
    co_await tail.wait();
}
