#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class ConnectionGuard;

// The threads that serve connections, one connection each. The guard hears how many accepted
// connections wait for a thread, so it knows when slow clients keep others out.
class WorkerPool final : public httplib::TaskQueue {
public:
    WorkerPool(std::size_t workers, ConnectionGuard &guard);
    ~WorkerPool() override;

    void enqueue(std::function<void()> job) override;
    void shutdown() override;

private:
    void work();

    ConnectionGuard &m_guard;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};
