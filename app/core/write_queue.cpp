#include "app/core/write_queue.h"

#include <exception>
#include <utility>

WriteQueue::WriteQueue()
{
    m_tail.give();
}

// Everything before the first co_await runs within the call, so the tail is
// taken in call order; afterwards the step touches only its own frame.
QCoro::Task<> WriteQueue::run(Step step)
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

QCoro::Task<> WriteQueue::idle()
{
    const OneShot<> tail = m_tail;
    co_await tail.wait();
}
