#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace veltrum::base {

// A fixed set of background threads that run tasks in submission order (each task on whichever
// thread is free). Asynchronous commands run here.
//
// Shutdown is orderly: tasks already accepted still run before the threads are joined, so no
// accepted task is lost; a task submitted after shutdown has begun is refused, which the caller
// learns from submit()'s answer.
class WorkerPool {
public:
    using Task = std::function<void()>;

    // Starts `threads` threads (at least one).
    explicit WorkerPool(std::size_t threads);
    ~WorkerPool();

    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues `task`. False when the pool is shutting down; the task is then not run.
    // Safe from any thread, including from a task.
    [[nodiscard]] bool submit(Task task);

    // Refuses new tasks, runs every task still queued and joins the threads. Idempotent. Must
    // not be called from one of the pool's own threads.
    void shutdown();

    std::size_t thread_count() const { return m_threads.size(); }

private:
    void work();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Task> m_queue;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

}  // namespace veltrum::base
