#pragma once

// The native side of events: event names, targets, which emits reach which listeners, and the
// emitter that keeps the listeners of every web view (and of the native side) and delivers
// emits to them.
//
// Threads. Listening from a page (listen, unlisten) happens on the main thread, where the
// calling web view lives. Emitting, native listening and the questions may happen on any
// thread. The registry has its own lock, held while the reached ids are collected and the
// emit scripts are handed to the web views; the scripts run later in the pages, and native
// listeners are called after the lock is let go, on the emitting thread.
//
//     // A command group that wants to know when the main window moves:
//     auto events = app->events();
//     events->listen_native("bridge://move", EventTarget::window("main"),
//                           [](const NativeEvent& event) { /* event.payload: { x, y } */ });

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/json_fwd.h"
#include "bridge/page_scripts.h"

namespace veltrum::platform {
class WebView;
}

namespace veltrum::bridge {

class AppHandle;

// The reason of the argument error for an event name outside the rule.
inline constexpr std::string_view kInvalidEventName =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

// Every character a letter or digit of any script, or one of "-", "/", ":" and "_". The empty
// name is valid. Text that is not valid UTF-8 is not a name.
bool is_valid_event_name(std::string_view name);

// The names the native side emits.
namespace builtin_event {
inline constexpr std::string_view kResize = "bridge://resize";
inline constexpr std::string_view kMove = "bridge://move";
inline constexpr std::string_view kCloseRequested = "bridge://close-requested";
inline constexpr std::string_view kDestroyed = "bridge://destroyed";
inline constexpr std::string_view kFocus = "bridge://focus";
inline constexpr std::string_view kBlur = "bridge://blur";
inline constexpr std::string_view kScaleChange = "bridge://scale-change";
inline constexpr std::string_view kThemeChanged = "bridge://theme-changed";
inline constexpr std::string_view kDragEnter = "bridge://drag-enter";
inline constexpr std::string_view kDragOver = "bridge://drag-over";
inline constexpr std::string_view kDragDrop = "bridge://drag-drop";
inline constexpr std::string_view kDragLeave = "bridge://drag-leave";
inline constexpr std::string_view kWindowCreated = "bridge://window-created";
inline constexpr std::string_view kWebviewCreated = "bridge://webview-created";
}  // namespace builtin_event

// Whom a listener listens to, or whom an emit is aimed at.
struct EventTarget {
    enum class Kind { Any, AnyLabel, App, Window, Webview, WebviewWindow };

    Kind kind = Kind::Any;
    std::string label;  // empty for Any and App

    static EventTarget any() { return {}; }
    static EventTarget app() { return {Kind::App, {}}; }
    static EventTarget any_label(std::string label) { return {Kind::AnyLabel, std::move(label)}; }
    static EventTarget window(std::string label) { return {Kind::Window, std::move(label)}; }
    static EventTarget webview(std::string label) { return {Kind::Webview, std::move(label)}; }
    static EventTarget webview_window(std::string label) {
        return {Kind::WebviewWindow, std::move(label)};
    }

    // { "kind": ..., "label": ... }; Any and App have no label.
    Json to_json() const;
    // The target, or the reason it cannot be read (an unknown kind, a missing label, ...).
    static std::variant<EventTarget, std::string> from_json(const Json& value);

    friend bool operator==(const EventTarget&, const EventTarget&) = default;
};

// Where an emit goes: a target, or the window events of one window (the built-in events that go
// to a window), which Window and WebviewWindow listeners of that label receive besides Any.
struct EmitTarget {
    EventTarget target;
    bool window_event = false;

    static EmitTarget to(EventTarget target) { return {std::move(target), false}; }
    static EmitTarget window_events(std::string window_label) {
        return {EventTarget::window(std::move(window_label)), true};
    }
};

// Whether an emit aimed at `emit` reaches a listener registered with `listener`.
bool reaches(const EventTarget& listener, const EmitTarget& emit);

// What a native listener receives. The references are valid during the call only.
struct NativeEvent {
    std::string_view name;
    const Json& payload;
    uint32_t id;  // the listener's own id
};
using NativeListener = std::function<void(const NativeEvent&)>;

class EventEmitter {
public:
    // Reaches the web views through `app`, which it does not keep alive.
    explicit EventEmitter(std::weak_ptr<AppHandle> app,
                          ScriptFiles files = ScriptFiles::embedded());

    EventEmitter(const EventEmitter&) = delete;
    EventEmitter& operator=(const EventEmitter&) = delete;

    // --- Page listeners (main thread) ----------------------------------------------------------

    // Writes a listener record into the page of `web_view`, whose handler is the page's callback
    // property "_<handler>", records the listener under the web view's label and answers its id.
    // `name` must be a valid event name.
    uint32_t listen(platform::WebView& web_view, const std::string& web_view_label,
                    const std::string& name, const EventTarget& target, uint32_t handler);

    // Removes the record from the page of `web_view` and every listener of that name and id from
    // the registry, in all web views. Unknown ids are ignored.
    void unlisten(platform::WebView& web_view, const std::string& name, uint32_t id);

    // The page of this web view is gone (it navigated, reloaded or the web view ended): its
    // listeners no longer receive anything and no longer hold a close back.
    void forget_web_view(std::string_view web_view_label);

    // Calls `gone(web_view_label)` after every forget_web_view(), outside the emitter's lock:
    // the top document of that web view ended, so what a service kept for it may go. Answers
    // an id for unwatch_documents(). Any thread.
    uint32_t watch_documents(std::function<void(std::string_view web_view_label)> gone);
    void unwatch_documents(uint32_t id);

    // --- Native listeners (any thread) --------------------------------------------------------

    uint32_t listen_native(std::string name, EventTarget target, NativeListener listener);
    void unlisten_native(uint32_t id);

    // --- Emitting (any thread) ----------------------------------------------------------------

    // To every listener of the name.
    void emit(std::string_view name, const Json& payload);
    void emit_to(const EventTarget& target, std::string_view name, const Json& payload);
    // A built-in event of the window labelled `window_label`.
    void emit_window_event(std::string_view window_label, std::string_view name,
                           const Json& payload);

    // --- Close requests (main thread) -----------------------------------------------------

    // The window `window_label` is asked to close. Emits close-requested to the window and
    // answers whether the window may close: not while a page listens to close-requested with a
    // Window or WebviewWindow target of that label.
    bool request_close(std::string_view window_label);

    // --- For tests ------------------------------------------------------------------------

    // The ids of the page listeners of a web view for a name, in registration order.
    std::vector<uint32_t> page_listener_ids(std::string_view web_view_label,
                                            std::string_view name) const;
    void set_next_id_for_test(uint32_t id) { m_next_id.store(id); }

private:
    struct PageListener {
        EventTarget target;
        uint32_t id;
    };
    struct NativeEntry {
        std::string name;
        EventTarget target;
        uint32_t id;
        std::shared_ptr<NativeListener> listener;
    };
    using ByName = std::map<std::string, std::vector<PageListener>, std::less<>>;

    uint32_t next_id() { return m_next_id.fetch_add(1); }
    void emit_to_all(std::string_view name, const Json& payload, const EmitTarget& to);
    std::string script(std::string_view file, const TemplateValues& values) const;

    std::weak_ptr<AppHandle> m_app;
    ScriptFiles m_files;
    std::atomic<uint32_t> m_next_id{0};

    mutable std::mutex m_mutex;
    // Web view label to event name to page listeners, in registration order.
    std::map<std::string, ByName, std::less<>> m_pages;
    std::vector<NativeEntry> m_natives;
    std::vector<std::pair<uint32_t, std::shared_ptr<std::function<void(std::string_view)>>>>
        m_document_watchers;
};

}  // namespace veltrum::bridge
