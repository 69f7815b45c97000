#pragma once

// A small fake of the platform layer for unit tests: a web view that records what the core asks
// of it, an event loop whose posted tasks the test runs explicitly, and system services with
// fixed answers.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/event_loop.h"
#include "platform/system.h"
#include "platform/thread_check.h"
#include "platform/web_view.h"

namespace veltrum::fake {

class FakeWebView : public platform::WebView {
public:
    explicit FakeWebView(std::string label, std::string url = "https://app.test/app")
        : m_label(std::move(label)), m_url(std::move(url)) {}

    const std::string& label() const override { return m_label; }
    // Records the script and confirms it at once, or, with `confirm_later`, when the test calls
    // confirm_next_script().
    void add_document_start_script(const std::string& source, std::function<void()> done) override;
    void evaluate_script(const std::string& source) override;
    void call_script_function(const std::string& body,
                              std::vector<std::pair<std::string, std::string>> arguments) override;
    std::string url() const override { return m_url; }
    void navigate(const std::string& url) override;
    bool alive() const override { return m_alive; }
    platform::PhysicalPosition position() const override {
        return m_alive ? bounds.position : platform::PhysicalPosition{};
    }
    platform::PhysicalSize size() const override {
        return m_alive ? bounds.size : platform::PhysicalSize{};
    }

    void set_url(std::string url) { m_url = std::move(url); }
    void kill() { m_alive = false; }

    // Confirms the oldest script not yet confirmed, as the engine would once it took it.
    // Answers false when none is waiting.
    bool confirm_next_script();
    std::size_t unconfirmed_scripts() const { return m_unconfirmed.size(); }

    bool confirm_later = false;
    // Where the web view sits in its window's client area.
    struct {
        platform::PhysicalPosition position;
        platform::PhysicalSize size;
    } bounds;
    std::vector<std::string> added_scripts;
    std::vector<std::string> evaluated_scripts;
    struct FunctionCall {
        std::string body;
        std::vector<std::pair<std::string, std::string>> arguments;
    };
    std::vector<FunctionCall> function_calls;
    std::vector<std::string> navigations;

private:
    std::string m_label;
    std::string m_url;
    bool m_alive = true;
    std::deque<std::function<void()>> m_unconfirmed;
};

// The thread that makes the loop is its main thread. Posted tasks wait until the test runs
// them; a test that expects a post from another thread waits for it without sleeping.
class FakeEventLoop : public platform::EventLoop {
public:
    FakeEventLoop() : m_main(std::this_thread::get_id()) { platform::mark_main_thread(); }

    // Runs posted tasks until quit(), then ends the loop.
    int run(platform::Task on_ready) override;
    void quit(int exit_code) override;
    void post(platform::Task task) override;
    bool is_main_thread() const override { return std::this_thread::get_id() == m_main; }

    // Runs the tasks posted so far (and those they post), in order; answers how many ran.
    std::size_t run_posted();
    // Blocks until at least `count` tasks are waiting.
    void wait_for_posted(std::size_t count = 1);
    std::size_t posted_count() const;
    // The loop has ended: the tasks still queued are dropped unrun, and so is every later post.
    void end();

    std::optional<int> exit_code;

private:
    std::thread::id m_main;
    mutable std::mutex m_mutex;
    std::condition_variable m_posted;
    std::deque<platform::Task> m_tasks;
    bool m_ended = false;
};

class FakeSystem : public platform::System {
public:
    FakeSystem();

    const platform::PlatformTraits& traits() const override { return m_traits; }
    bool random_bytes(std::span<std::byte> out) override;
    std::optional<std::string> known_folder(platform::KnownFolder folder) override;
    std::optional<std::string> temp_folder() override { return temp; }
    std::optional<std::string> executable_folder() override { return executable; }
    platform::CurrentFolder current_folder() override {
        return {current, current ? std::string() : current_error};
    }
    std::string ui_language() override { return "en-US"; }
    std::optional<std::string> environment(const std::string& name) override;
    // Runs the task on a thread of its own (with the default stack size) and waits for it.
    std::string run_on_thread(const std::string& name, std::size_t stack_bytes,
                              std::function<void()> task) override;
    std::string create_folders(const std::string& path) override;

    platform::PlatformTraits& mutable_traits() { return m_traits; }

    std::map<platform::KnownFolder, std::string> folders;
    std::map<std::string, std::string> variables;
    std::optional<std::string> temp = "/tmp/";
    std::optional<std::string> executable = "/opt/veltrum";
    std::optional<std::string> current = "/home/user";
    std::string current_error = "No such file or directory";
    std::vector<std::string> created_folders;
    bool random_fails = false;

private:
    platform::PlatformTraits m_traits;
    uint8_t m_next_byte = 0;
};

}  // namespace veltrum::fake
