#include "base/worker_pool.h"

#include <algorithm>
#include <exception>
#include <iostream>

namespace veltrum::base {

WorkerPool::WorkerPool(std::size_t threads) {
    threads = std::max<std::size_t>(threads, 1);
    m_threads.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) {
        m_threads.emplace_back([this] { work(); });
    }
}

WorkerPool::~WorkerPool() {
    shutdown();
}

bool WorkerPool::submit(Task task) {
    if (!task) {
        return false;
    }
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping) {
            return false;
        }
        m_queue.push_back(std::move(task));
    }
    m_wake.notify_one();
    return true;
}

void WorkerPool::shutdown() {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping && m_threads.empty()) {
            return;
        }
        m_stopping = true;
    }
    m_wake.notify_all();
    for (auto& thread : m_threads) {
        if (thread.joinable()) {
            thread.join();
        }
    }
    m_threads.clear();
}

void WorkerPool::work() {
    for (;;) {
        Task task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty()) {
                return;  // stopping, and everything accepted has run
            }
            task = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // A task is expected to report its failures as values. An exception that still escapes
        // must not take the thread (and with it every later task) down.
        try {
            task();
        } catch (const std::exception& error) {
            std::cerr << "a background task failed: " << error.what() << '\n';
        } catch (...) {
            std::cerr << "a background task failed with an unknown error\n";
        }
    }
}

}  // namespace veltrum::base
