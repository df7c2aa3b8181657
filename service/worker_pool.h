#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The workers that serve connections, one connection each. httplib's own pool has a fixed number,
// so connections that hold theirs (slow clients, open streams) make every later one wait in the
// queue; this one starts another worker whenever none is free, up to `maxWorkers`. Workers stay
// until shutdown (an idle one costs a thread's stack, not CPU).
class WorkerPool : public httplib::TaskQueue
{
public:
    explicit WorkerPool(std::size_t maxWorkers);
    ~WorkerPool() override;

    void enqueue(std::function<void()> job) override;
    /// Runs what is queued, then ends every worker.
    void shutdown() override;

    std::size_t workers() const;

private:
    void work();

    const std::size_t m_maxWorkers;
    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_threads;
    std::size_t m_idle = 0;
    bool m_stopping = false;
};
