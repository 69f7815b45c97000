#pragma once

// The application as command groups see it: the windows and web views by label, the main
// thread, and the places where shared services are kept (the resource tables, the event
// emitter). A command reaches it as `call.app`; a set-up step receives it as its first argument.
//
// Lifetimes. The handle owns nothing of the application: it holds windows and web views weakly
// and the event loop and platform by pointer until the application detaches it. It may
// therefore outlive the application (for example in a command still running on the worker
// pool); everything it answers then is "nothing".
//
// Threads. The lookups, the label lists, the slots and ask_*() may be used from any thread. A
// window or web view itself is main-thread only: lock a weak reference on the main thread only
// (inside a synchronous command or inside an ask_*() question), and never carry a strong
// reference off it, so that the last reference to a window is never dropped on a worker.
//
//     // An asynchronous command reading a value of its calling window:
//     auto maximized = call.app->ask_window(call.site.window,
//                                           [](platform::Window& w) { return w.is_maximized(); });
//     if (!maximized) return call.resolver.reject(kMainThreadUnreachable);
//     call.resolver.resolve(*maximized);

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/main_thread.h"
#include "platform/event_loop.h"
#include "platform/thread_check.h"
#include "platform/web_view.h"
#include "platform/window.h"

namespace veltrum::platform {
class Platform;
}

namespace veltrum::bridge {

// Services kept by the handle and defined where they are built: the native side of the event
// system and the pending data queue that channel messages travel through.
class EventEmitter;
class PendingData;

// The slot of the command groups' resource tables (per web view, per window, per application):
// the tables are commands::ResourceTables, which only command groups fill or read; the handle
// keeps them for the groups and knows nothing more of them.
class ResourceStore {
public:
    virtual ~ResourceStore() = default;
};

class AppHandle {
public:
    struct Parts {
        platform::EventLoop* loop = nullptr;
        platform::Platform* platform = nullptr;  // null where there is no windowing (tests)
    };

    // A detached handle: no main thread to ask, no windows until some are added.
    AppHandle() = default;
    explicit AppHandle(Parts parts) : m_parts(parts) {}
    virtual ~AppHandle() = default;

    AppHandle(const AppHandle&) = delete;
    AppHandle& operator=(const AppHandle&) = delete;

    // Forgets the event loop and the platform. The application calls it before they go; every
    // question asked afterwards answers nothing.
    void detach();

    // --- Windows and web views, by label (any thread) ---------------------------------------

    // Adds `window` and the web view it holds; the web view shares the window's lifetime.
    void add_window(const std::shared_ptr<platform::Window>& window);
    // Adds a web view that belongs to the window labelled `window_label`.
    void add_web_view(const std::shared_ptr<platform::WebView>& web_view, std::string window_label);
    // Removes a window and every web view that belongs to it.
    void remove_window(std::string_view label);
    void remove_web_view(std::string_view label);

    // Weak references: lock them on the main thread only.
    std::weak_ptr<platform::Window> window(std::string_view label) const;
    std::weak_ptr<platform::WebView> web_view(std::string_view label) const;
    // The label of the window a web view belongs to.
    std::optional<std::string> window_of(std::string_view web_view_label) const;

    // Labels in the order the windows and web views were added.
    std::vector<std::string> window_labels() const;
    std::vector<std::string> web_view_labels() const;

    // --- The main thread ---------------------------------------------------------------------

    bool is_main_thread() const;

    // The platform (monitors, cursor, window creation). Main thread only; null when detached.
    platform::Platform* platform() const;

    // Runs `work` on the main thread and answers its result (see bridge/main_thread.h). Nothing
    // when the handle is detached, the loop has ended or `work` threw.
    template <class F>
    std::optional<QuestionResult<F>> ask(F work) const;

    // Asks `work(window)` of a window on the main thread. Nothing also when the window is gone
    // or going away (no longer alive) by the time the question is answered.
    template <class F>
    auto ask_window(std::weak_ptr<platform::Window> window, F work) const;
    template <class F>
    auto ask_web_view(std::weak_ptr<platform::WebView> web_view, F work) const;

    // Runs `task` on the main thread without waiting for it: at once when called there, else
    // posted (in posting order). A detached handle drops it.
    void run_on_main_thread(platform::Task task) const;

    // --- Services (any thread) -------------------------------------------------------------

    // Set while the application is built, before any command runs.
    void set_resources(std::shared_ptr<ResourceStore> tables);
    std::shared_ptr<ResourceStore> resources() const;
    void set_events(std::shared_ptr<EventEmitter> emitter);
    std::shared_ptr<EventEmitter> events() const;
    void set_pending(std::shared_ptr<PendingData> pending);
    std::shared_ptr<PendingData> pending() const;

private:
    // Posts `task` to the loop while holding the lock that detach() takes, so the loop cannot
    // go in between; a detached handle drops the task (which answers its question).
    void post(platform::Task task) const;

    struct WindowEntry {
        std::string label;
        std::weak_ptr<platform::Window> window;
    };
    struct WebViewEntry {
        std::string label;
        std::string window_label;
        std::weak_ptr<platform::WebView> web_view;
    };

    mutable std::mutex m_mutex;
    Parts m_parts;
    std::vector<WindowEntry> m_windows;
    std::vector<WebViewEntry> m_web_views;
    std::shared_ptr<ResourceStore> m_resources;
    std::shared_ptr<EventEmitter> m_events;
    std::shared_ptr<PendingData> m_pending;
};

template <class F>
std::optional<QuestionResult<F>> AppHandle::ask(F work) const {
    if (is_main_thread()) {
        return detail::run_question(work);
    }
    Question<F> question(std::move(work));
    post(std::move(question.task));
    question.task = nullptr;
    return question.wait();
}

template <class F>
auto AppHandle::ask_window(std::weak_ptr<platform::Window> window, F work) const {
    using Result = std::invoke_result_t<F&, platform::Window&>;
    auto answer = ask([window = std::move(window), work = std::move(work)]() mutable {
        std::optional<Result> result;
        VELTRUM_ASSERT_MAIN_THREAD();
        auto held = window.lock();
        if (held && held->alive()) {
            result.emplace(work(*held));
        }
        return result;
    });
    return answer ? std::move(*answer) : std::optional<Result>();
}

template <class F>
auto AppHandle::ask_web_view(std::weak_ptr<platform::WebView> web_view, F work) const {
    using Result = std::invoke_result_t<F&, platform::WebView&>;
    auto answer = ask([web_view = std::move(web_view), work = std::move(work)]() mutable {
        std::optional<Result> result;
        VELTRUM_ASSERT_MAIN_THREAD();
        auto held = web_view.lock();
        if (held && held->alive()) {
            result.emplace(work(*held));
        }
        return result;
    });
    return answer ? std::move(*answer) : std::optional<Result>();
}

}  // namespace veltrum::bridge
