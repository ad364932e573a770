/*
 * Runs a fixed set of threads over one queue of connections, first come first served. Each job put
 * in or taken out is reported to the guard, outside the pool's own lock.
 */
#include "service/http/worker_pool.h"

#include "service/http/connection_guard.h"

WorkerPool::WorkerPool(std::size_t workers, ConnectionGuard &guard)
    : m_guard(guard)
{
    for (std::size_t i = 0; i < workers; ++i)
        m_threads.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool()
{
    shutdown();
}

void WorkerPool::enqueue(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_guard.queuedConnections(+1);
    m_changed.notify_one();
}

void WorkerPool::shutdown()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    for (std::thread &thread : m_threads) {
        // The library shuts the pool down and the destructor does so again; threads already joined
        // are skipped.
        if (thread.joinable())
            thread.join();
    }
}

void WorkerPool::work()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            // Connections already accepted are still served when the server stops.
            if (m_jobs.empty())
                return;
            // Moved out so that the job, which may last a whole connection, runs without the lock.
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        m_guard.queuedConnections(-1);
        job();
    }
}
