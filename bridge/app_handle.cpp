/*
 * Keeps a registry of windows and web views by label, together with the event loop, the platform
 * and a few shared services, behind one mutex that every access takes. Lookups hand out weak
 * pointers or copies, so callers hold no lock while they use the result. Work for the main thread
 * goes through run_on_main_thread(), which runs it at once or passes it to post(). After detach()
 * the loop is gone: posted tasks are dropped, while the registry and the services remain.
 */
#include "bridge/app_handle.h"

#include <algorithm>

namespace veltrum::bridge {

// post() uses the loop while holding the same mutex, so detach() waits for a post in progress, and
// later ones find no loop.
void AppHandle::detach() {
    std::lock_guard lock(m_mutex);
    m_parts = {};
}

void AppHandle::add_window(const std::shared_ptr<platform::Window>& window) {
    // The web view lives inside its window: it shares the window's ownership.
    std::shared_ptr<platform::WebView> web_view(window, &window->web_view());
    {
        // This lock has its own scope because add_web_view() takes the mutex itself. Between the
        // two, another thread can find the window but not yet its web view.
        std::lock_guard lock(m_mutex);
        // Erasing first keeps labels unique: adding "main" a second time replaces the old entry
        // and puts the new one at the end.
        std::erase_if(m_windows, [&](const auto& entry) { return entry.label == window->label(); });
        m_windows.push_back({window->label(), window});
    }
    add_web_view(web_view, window->label());
}

void AppHandle::add_web_view(const std::shared_ptr<platform::WebView>& web_view,
                             std::string window_label) {
    std::lock_guard lock(m_mutex);
    // A web view registered again under another window changes hosts: window_of() then returns the
    // new window's label.
    std::erase_if(m_web_views, [&](const auto& entry) { return entry.label == web_view->label(); });
    m_web_views.push_back({web_view->label(), std::move(window_label), web_view});
}

void AppHandle::remove_window(std::string_view label) {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_windows, [&](const auto& entry) { return entry.label == label; });
    // Both lists change under one lock, so no reader sees a web view still listed under the
    // removed window. An unknown label changes nothing.
    std::erase_if(m_web_views, [&](const auto& entry) { return entry.window_label == label; });
}

void AppHandle::remove_web_view(std::string_view label) {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_web_views, [&](const auto& entry) { return entry.label == label; });
}

std::weak_ptr<platform::Window> AppHandle::window(std::string_view label) const {
    std::lock_guard lock(m_mutex);
    for (const auto& entry : m_windows) {
        if (entry.label == label) {
            return entry.window;
        }
    }
    // An unknown label gives an empty pointer, whose lock() returns null just as for an expired
    // window.
    return {};
}

std::weak_ptr<platform::WebView> AppHandle::web_view(std::string_view label) const {
    std::lock_guard lock(m_mutex);
    for (const auto& entry : m_web_views) {
        if (entry.label == label) {
            return entry.web_view;
        }
    }
    return {};
}

std::optional<std::string> AppHandle::window_of(std::string_view web_view_label) const {
    std::lock_guard lock(m_mutex);
    for (const auto& entry : m_web_views) {
        if (entry.label == web_view_label) {
            return entry.window_label;
        }
    }
    return std::nullopt;
}

// The labels are a snapshot in order of registration and may be out of date once the lock is
// released.
std::vector<std::string> AppHandle::window_labels() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> labels;
    for (const auto& entry : m_windows) {
        labels.push_back(entry.label);
    }
    return labels;
}

std::vector<std::string> AppHandle::web_view_labels() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> labels;
    for (const auto& entry : m_web_views) {
        labels.push_back(entry.label);
    }
    return labels;
}

bool AppHandle::is_main_thread() const {
    std::lock_guard lock(m_mutex);
    // After detach() this is false on every thread, the main one included.
    return m_parts.loop && m_parts.loop->is_main_thread();
}

platform::Platform* AppHandle::platform() const {
    VELTRUM_ASSERT_MAIN_THREAD();
    std::lock_guard lock(m_mutex);
    return m_parts.platform;
}

void AppHandle::post(platform::Task task) const {
    std::lock_guard lock(m_mutex);
    if (m_parts.loop) {
        // The lock is held across the call so that detach() cannot clear the loop between the test
        // and its use.
        m_parts.loop->post(std::move(task));
        return;
    }
    // Dropping the task here, under the lock, is safe: its ticket touches only its own reply.
    task = nullptr;
}

void AppHandle::run_on_main_thread(platform::Task task) const {
    // is_main_thread() has released the mutex by the time the task runs, so the task may call back
    // into this handle. Run this way, it overtakes tasks still queued on the loop.
    if (is_main_thread()) {
        task();
        return;
    }
    post(std::move(task));
}

void AppHandle::set_resources(std::shared_ptr<ResourceStore> tables) {
    std::lock_guard lock(m_mutex);
    m_resources = std::move(tables);
}

std::shared_ptr<ResourceStore> AppHandle::resources() const {
    std::lock_guard lock(m_mutex);
    // The caller gets its own reference, which keeps the store alive even if set_resources()
    // replaces it meanwhile.
    return m_resources;
}

void AppHandle::set_events(std::shared_ptr<EventEmitter> emitter) {
    std::lock_guard lock(m_mutex);
    m_events = std::move(emitter);
}

std::shared_ptr<EventEmitter> AppHandle::events() const {
    std::lock_guard lock(m_mutex);
    return m_events;
}

void AppHandle::set_pending(std::shared_ptr<PendingData> pending) {
    std::lock_guard lock(m_mutex);
    m_pending = std::move(pending);
}

std::shared_ptr<PendingData> AppHandle::pending() const {
    std::lock_guard lock(m_mutex);
    return m_pending;
}

}  // namespace veltrum::bridge
