#include "app/core/write_queue.h"

#include <exception>
#include <utility>

void WriteQueue::Completion::finish()
{
    m_finished = true;
    for (std::coroutine_handle<> waiter : std::exchange(m_waiters, {}))
        waiter.resume();
}

WriteQueue::WriteQueue()
    : m_tail(std::make_shared<Completion>())
{
    m_tail->finish();
}

// Everything before the first co_await runs within the call, so the tail is
// taken in call order; afterwards the step touches only its own frame.
QCoro::Task<> WriteQueue::run(Step step)
{
    const std::shared_ptr<Completion> previous = std::exchange(m_tail, std::make_shared<Completion>());
    const std::shared_ptr<Completion> own = m_tail;
    std::exception_ptr failure;
    try {
        co_await previous->wait();
        co_await step();
    } catch (...) {
        failure = std::current_exception();
    }
    own->finish();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> WriteQueue::idle()
{
    const std::shared_ptr<Completion> tail = m_tail;
    co_await tail->wait();
}
