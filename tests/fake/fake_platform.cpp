/*
 * Stands in for the web view, event loop and system services with in-memory state that tests set
 * and inspect. Script and navigation calls are recorded rather than carried out. Posted tasks go
 * into a mutex-guarded queue that other threads may fill, and they run only on the thread that
 * calls run() or run_posted(). Once the loop has ended, its queue stays empty.
 */
#include "tests/fake/fake_platform.h"

namespace veltrum::fake {

void FakeWebView::add_document_start_script(const std::string& source, std::function<void()> done) {
    added_scripts.push_back(source);
    if (confirm_later) {
        // An empty callback is queued as well, so the script still counts as unconfirmed.
        m_unconfirmed.push_back(std::move(done));
    } else if (done) {
        done();
    }
}

bool FakeWebView::confirm_next_script() {
    if (m_unconfirmed.empty()) {
        return false;
    }
    // Taken off the queue before it is called, so the callback may add or confirm scripts itself.
    auto done = std::move(m_unconfirmed.front());
    m_unconfirmed.pop_front();
    if (done) {
        done();
    }
    return true;
}

void FakeWebView::evaluate_script(const std::string& source) {
    if (m_alive) {
        evaluated_scripts.push_back(source);
    }
}

void FakeWebView::call_script_function(const std::string& body,
                                       std::vector<std::pair<std::string, std::string>> arguments) {
    if (m_alive) {
        function_calls.push_back({body, std::move(arguments)});
    }
}

void FakeWebView::navigate(const std::string& url) {
    navigations.push_back(url);
    m_url = url;
}

int FakeEventLoop::run(platform::Task on_ready) {
    if (on_ready) {
        on_ready();
    }
    // The exit code is looked at only between batches: tasks queued behind the one that quits
    // still run. If on_ready quits, no posted task runs.
    while (!exit_code) {
        wait_for_posted();
        run_posted();
    }
    end();
    return *exit_code;
}

void FakeEventLoop::end() {
    std::deque<platform::Task> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_ended = true;
        dropped.swap(m_tasks);
    }
    // Destroyed outside the lock: a dropped task may answer someone waiting for it.
}

void FakeEventLoop::quit(int code) {
    exit_code = code;
}

void FakeEventLoop::post(platform::Task task) {
    {
        std::lock_guard lock(m_mutex);
        if (m_ended) {
            // The refused task is destroyed with the parameter, after the lock is released.
            return;
        }
        m_tasks.push_back(std::move(task));
    }
    // Waiters may want different counts, so all are woken to check their own.
    m_posted.notify_all();
}

std::size_t FakeEventLoop::run_posted() {
    std::size_t ran = 0;
    for (;;) {
        platform::Task task;
        {
            std::lock_guard lock(m_mutex);
            if (m_tasks.empty()) {
                return ran;
            }
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        // Runs without the lock, so the task may post. With A and B queued and A posting C, the
        // order is A, B, C and the result is 3.
        task();
        ++ran;
    }
}

void FakeEventLoop::wait_for_posted(std::size_t count) {
    std::unique_lock lock(m_mutex);
    // Tasks already queued count, so a post made before the wait is not missed.
    m_posted.wait(lock, [&] { return m_tasks.size() >= count; });
}

std::size_t FakeEventLoop::posted_count() const {
    std::lock_guard lock(m_mutex);
    return m_tasks.size();
}

FakeSystem::FakeSystem() {
    m_traits.os_name = "linux";
    m_traits.path_separator = "/";
    m_traits.path_delimiter = ":";
    m_traits.scheme_form = platform::PlatformTraits::SchemeForm::OwnScheme;
}

bool FakeSystem::random_bytes(std::span<std::byte> out) {
    if (random_fails) {
        return false;
    }
    // Predictable bytes: tests want repeatable runs, not secrets.
    for (auto& byte : out) {
        // The counter carries on between calls and wraps after 255: two requests for four bytes
        // give 0 to 3, then 4 to 7.
        byte = static_cast<std::byte>(m_next_byte++);
    }
    return true;
}

std::optional<std::string> FakeSystem::known_folder(platform::KnownFolder folder) {
    auto found = folders.find(folder);
    if (found == folders.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<std::string> FakeSystem::environment(const std::string& name) {
    auto found = variables.find(name);
    if (found == variables.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::string FakeSystem::run_on_thread(const std::string&, std::size_t, std::function<void()> task) {
    std::thread thread(std::move(task));
    // Joining before the return lets the task use the caller's locals by reference.
    thread.join();
    return {};
}

std::string FakeSystem::create_folders(const std::string& path) {
    // Only the path is noted, repeats included; nothing is created on disk.
    created_folders.push_back(path);
    return {};
}

}  // namespace veltrum::fake
