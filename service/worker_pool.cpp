/*
 * Runs queued jobs on threads that are started on demand and share one queue under one mutex.
 */
#include "worker_pool.h"

#include <algorithm>

WorkerPool::WorkerPool(std::size_t maxWorkers)
    : m_maxWorkers(std::max<std::size_t>(maxWorkers, 1))
{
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
        // Compares with the queue length, not with zero, because a woken worker counts as idle
        // until it gets the lock: with one idle worker, a second quick job sees 1 < 2 and starts
        // another thread.
        if (m_idle < m_jobs.size() && m_threads.size() < m_maxWorkers)
            m_threads.emplace_back([this] { work(); });
    }
    m_ready.notify_one();
}

void WorkerPool::shutdown()
{
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // Joined from a local list without the lock, which workers need to finish. A second call,
        // as from the destructor, finds no threads left.
        threads.swap(m_threads);
    }
    m_ready.notify_all();
    for (auto &thread : threads)
        thread.join();
}

std::size_t WorkerPool::workers() const
{
    std::lock_guard lock(m_mutex);
    return m_threads.size();
}

void WorkerPool::work()
{
    std::unique_lock lock(m_mutex);
    while (true) {
        ++m_idle;
        m_ready.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        --m_idle;
        if (m_jobs.empty())
            return; // stopping, and nothing left to run
        auto job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}
