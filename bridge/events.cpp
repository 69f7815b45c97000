/*
 * Keeps page listeners, native listeners and document watchers, and turns an emit into calls and
 * scripts for the listeners that reaches() selects. The emit methods end in emit_to_all(), which
 * calls native listeners first, then hands each web view with a match one script carrying the
 * payload and the matching ids. A page listener exists twice, as a record in the page and as an
 * entry in m_pages, so listen() and unlisten() change both. One mutex guards the three registries,
 * and their callbacks are copied out and called after it is released.
 */
#include "bridge/events.h"

#include <algorithm>
#include <array>

#include "base/unicode.h"
#include "base/utf8.h"
#include "bridge/app_handle.h"
#include "bridge/invoke.h"
#include "bridge/page_calls.h"
#include "platform/web_view.h"

namespace veltrum::bridge {
namespace {

constexpr std::string_view kEventFunctionName = "__internal_unstable_listeners_function_id__";
constexpr std::string_view kListenerRegistryName = "__internal_unstable_listeners_object_id__";

struct KindName {
    EventTarget::Kind kind;
    std::string_view name;
    bool has_label;
};
// Read in both directions: kind_entry() looks up by kind for to_json(), and from_json() by exact
// name. Any must stay first, because kind_entry() falls back to the first entry. A new kind needs
// a row here and a place in the error text that lists the accepted names.
constexpr std::array<KindName, 6> kKinds = {{
    {EventTarget::Kind::Any, "Any", false},
    {EventTarget::Kind::AnyLabel, "AnyLabel", true},
    {EventTarget::Kind::App, "App", false},
    {EventTarget::Kind::Window, "Window", true},
    {EventTarget::Kind::Webview, "Webview", true},
    {EventTarget::Kind::WebviewWindow, "WebviewWindow", true},
}};

const KindName& kind_entry(EventTarget::Kind kind) {
    for (const auto& entry : kKinds) {
        if (entry.kind == kind) {
            return entry;
        }
    }
    return kKinds[0];
}

std::string ids_text(const std::vector<uint32_t>& ids) {
    std::string text = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) {
            text += ',';
        }
        text += std::to_string(ids[i]);
    }
    text += ']';
    return text;
}

// Evaluates `source` in the web view of that label on the main thread: at once when called
// there, else by a post. Nothing happens when the web view is gone by then.
void hand_to_web_view(const AppHandle& app, std::string_view label, std::string source) {
    // The label is resolved now, not when the task runs, so a web view created later under the
    // same label does not get this script. The weak reference keeps a queued task from prolonging
    // the web view's life.
    std::weak_ptr<platform::WebView> weak = app.web_view(label);
    app.run_on_main_thread([weak = std::move(weak), source = std::move(source)]() {
        if (auto web_view = weak.lock(); web_view && web_view->alive()) {
            web_view->evaluate_script(source);
        }
    });
}

}  // namespace

bool is_valid_event_name(std::string_view name) {
    if (!utf8::is_valid(name)) {
        return false;
    }
    for (char c : name) {
        // ASCII is decided here; only other characters need the Unicode classes.
        if (static_cast<unsigned char>(c) >= 0x80) {
            continue;
        }
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '/' || c == ':' || c == '_';
        if (!allowed) {
            return false;
        }
    }
    // Second pass, for characters beyond ASCII: both bytes of "é" were skipped above, and here
    // they decode to the single character U+00E9, which is a letter and passes. Decoding relies on
    // the UTF-8 check at the top.
    for (char32_t c : utf8::decode(name)) {
        if (c >= 0x80 && !unicode::is_alphanumeric(c)) {
            return false;
        }
    }
    return true;
}

Json EventTarget::to_json() const {
    const auto& entry = kind_entry(kind);
    Json value = Json::object();
    value["kind"] = std::string(entry.name);
    if (entry.has_label) {
        value["label"] = label;
    }
    return value;
}

std::variant<EventTarget, std::string> EventTarget::from_json(const Json& value) {
    if (!value.is_object()) {
        return std::string("type must be object, but is ") + value.type_name();
    }
    auto kind = value.find("kind");
    if (kind == value.end()) {
        return std::string("missing field `kind`");
    }
    if (!kind->is_string()) {
        return std::string("type must be string, but is ") + kind->type_name();
    }
    const auto& kind_name = kind->get_ref<const std::string&>();
    for (const auto& entry : kKinds) {
        if (entry.name != kind_name) {
            continue;
        }
        EventTarget target{entry.kind, {}};
        // A label sent with Any or App is ignored, not refused: {"kind":"App","label":"x"} yields
        // a target with an empty label, equal to EventTarget::app().
        if (entry.has_label) {
            auto label = value.find("label");
            if (label == value.end()) {
                return std::string("missing field `label`");
            }
            if (!label->is_string()) {
                return std::string("type must be string, but is ") + label->type_name();
            }
            target.label = label->get<std::string>();
        }
        return target;
    }
    return "unknown variant `" + kind_name +
           "`, expected one of `Any`, `AnyLabel`, `App`, `Window`, `Webview`, `WebviewWindow`";
}

// The tests go from broad to narrow and their order matters: a listener for Any hears window
// events too, and an ordinary emit aimed at Any reaches labelled listeners whatever their label.
// An emit to AnyLabel "main" reaches a Window "main" listener, but an emit to Window "main" does
// not reach an AnyLabel "main" listener, as the last line compares the kinds exactly.
bool reaches(const EventTarget& listener, const EmitTarget& emit) {
    using Kind = EventTarget::Kind;
    if (listener.kind == Kind::Any) {
        return true;
    }
    const EventTarget& aim = emit.target;
    // Decided before the ordinary rules because the aim is stored as a Window target. Without this
    // branch a WebviewWindow listener of the same label would miss the event, since its kind
    // differs from Window.
    if (emit.window_event) {
        return (listener.kind == Kind::Window || listener.kind == Kind::WebviewWindow) &&
               listener.label == aim.label;
    }
    if (aim.kind == Kind::Any) {
        return true;
    }
    if (listener.kind == Kind::App) {
        return aim.kind == Kind::App;
    }
    // The listener has a label: emits aimed at that label reach it, and emits aimed at its own
    // kind with that label.
    if (listener.label != aim.label) {
        return false;
    }
    return aim.kind == Kind::AnyLabel || aim.kind == listener.kind;
}

EventEmitter::EventEmitter(std::weak_ptr<AppHandle> app, ScriptFiles files)
    : m_app(std::move(app)), m_files(std::move(files)) {}

std::string EventEmitter::script(std::string_view file, const TemplateValues& values) const {
    // The templates are part of the program: a failure to fill one is a fault of the build,
    // which the unit tests catch. Nothing half-made reaches a page.
    FilledScript filled = fill_template(m_files.get(file), values);
    return filled.ok() ? std::move(filled.text) : std::string();
}

uint32_t EventEmitter::listen(platform::WebView& web_view, const std::string& web_view_label,
                              const std::string& name, const EventTarget& target,
                              uint32_t handler) {
    uint32_t id = next_id();
    TemplateValues values;
    values.values["listener_registry_name"] = std::string(kListenerRegistryName);
    values.values["event"] = name;
    values.values["id"] = std::to_string(id);
    values.values["target"] = target.to_json();
    values.values["handler"] = "_" + std::to_string(handler);
    // The page is handed its record before the registry gets the id, so no emit can pick this id
    // and send its script ahead of the record.
    web_view.evaluate_script(script("js/event_listen.js", values));

    std::lock_guard lock(m_mutex);
    m_pages[web_view_label][name].push_back({target, id});
    return id;
}

void EventEmitter::unlisten(platform::WebView& web_view, const std::string& name, uint32_t id) {
    TemplateValues values;
    values.values["listener_registry_name"] = std::string(kListenerRegistryName);
    values.values["event"] = name;
    values.values["id"] = std::to_string(id);
    web_view.evaluate_script(script("js/event_unlisten.js", values));

    std::lock_guard lock(m_mutex);
    // The web view passed in only says which page loses its record; the registry entry may be
    // filed under another label, so every page is searched. An emptied list is dropped, so later
    // emits of the name skip that page at the first lookup.
    for (auto& [label, by_name] : m_pages) {
        auto found = by_name.find(name);
        if (found == by_name.end()) {
            continue;
        }
        std::erase_if(found->second, [id](const PageListener& entry) { return entry.id == id; });
        if (found->second.empty()) {
            by_name.erase(found);
        }
    }
}

void EventEmitter::forget_web_view(std::string_view web_view_label) {
    // Shared pointers are copied so that a watcher can call unwatch_documents() on itself, or
    // register another, without locking the mutex twice or destroying the function being run. A
    // watcher removed by another thread after the copy is still called this once.
    std::vector<std::shared_ptr<std::function<void(std::string_view)>>> watchers;
    {
        std::lock_guard lock(m_mutex);
        if (auto found = m_pages.find(web_view_label); found != m_pages.end()) {
            m_pages.erase(found);
        }
        for (const auto& [id, watcher] : m_document_watchers) {
            watchers.push_back(watcher);
        }
    }
    for (const auto& watcher : watchers) {
        (*watcher)(web_view_label);
    }
}

uint32_t EventEmitter::watch_documents(std::function<void(std::string_view web_view_label)> gone) {
    uint32_t id = next_id();
    std::lock_guard lock(m_mutex);
    m_document_watchers.emplace_back(
        id, std::make_shared<std::function<void(std::string_view)>>(std::move(gone)));
    return id;
}

void EventEmitter::unwatch_documents(uint32_t id) {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_document_watchers, [id](const auto& entry) { return entry.first == id; });
}

uint32_t EventEmitter::listen_native(std::string name, EventTarget target,
                                     NativeListener listener) {
    uint32_t id = next_id();
    std::lock_guard lock(m_mutex);
    // The callback is held by shared pointer so that an emit already under way keeps it alive
    // after unlisten_native() removes the entry. Such an emit may still call it once after the
    // removal returns.
    m_natives.push_back({std::move(name), std::move(target), id,
                         std::make_shared<NativeListener>(std::move(listener))});
    return id;
}

void EventEmitter::unlisten_native(uint32_t id) {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_natives, [id](const NativeEntry& entry) { return entry.id == id; });
}

void EventEmitter::emit(std::string_view name, const Json& payload) {
    emit_to_all(name, payload, EmitTarget::to(EventTarget::any()));
}

void EventEmitter::emit_to(const EventTarget& target, std::string_view name, const Json& payload) {
    emit_to_all(name, payload, EmitTarget::to(target));
}

void EventEmitter::emit_window_event(std::string_view window_label, std::string_view name,
                                     const Json& payload) {
    emit_to_all(name, payload, EmitTarget::window_events(std::string(window_label)));
}

void EventEmitter::emit_to_all(std::string_view name, const Json& payload, const EmitTarget& to) {
    // Native listeners first, called without the lock so that they may listen and emit too.
    std::vector<std::pair<uint32_t, std::shared_ptr<NativeListener>>> natives;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& entry : m_natives) {
            if (entry.name == name && reaches(entry.target, to)) {
                natives.emplace_back(entry.id, entry.listener);
            }
        }
    }
    for (const auto& [id, listener] : natives) {
        try {
            (*listener)(NativeEvent{name, payload, id});
        } catch (...) {
            // A failing listener must not keep the event from the others, nor throw into the
            // toolkit callback that emitted it.
        }
    }

    // Checked only after the native calls, so native listeners still get the event when the app
    // handle is gone and just the pages are skipped.
    auto app = m_app.lock();
    if (!app) {
        return;
    }
    std::string payload_text;
    std::lock_guard lock(m_mutex);
    for (const auto& [label, by_name] : m_pages) {
        auto found = by_name.find(name);
        if (found == by_name.end()) {
            continue;
        }
        std::vector<uint32_t> ids;
        for (const auto& listener : found->second) {
            if (reaches(listener.target, to)) {
                ids.push_back(listener.id);
            }
        }
        if (ids.empty()) {
            continue;
        }
        // Built at the first page with a match and reused for the rest, so an emit that no page
        // listens to never serialises its payload. Empty text means not built yet.
        if (payload_text.empty()) {
            payload_text = script_value(to_json_text(payload));
        }
        TemplateValues values;
        values.values["event_function_name"] = std::string(kEventFunctionName);
        values.values["event"] = std::string(name);
        values.raw["payload"] = payload_text;
        values.raw["ids"] = ids_text(ids);
        // One script per web view, whatever the number of listeners it reaches there.
        hand_to_web_view(*app, label, script("js/event_emit.js", values));
    }
}

bool EventEmitter::request_close(std::string_view window_label) {
    // The answer is settled before the emit, so a native listener that changes the registry during
    // the event cannot alter it. The web view's own label is not compared: a listener in web view
    // "side" with the target Window "main" holds back window "main".
    bool held = false;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [label, by_name] : m_pages) {
            auto found = by_name.find(builtin_event::kCloseRequested);
            if (found == by_name.end()) {
                continue;
            }
            held = held || std::any_of(found->second.begin(), found->second.end(),
                                       [&](const PageListener& listener) {
                                           // Narrower than delivery: a listener for Any receives
                                           // the event yet does not hold the window open.
                                           auto kind = listener.target.kind;
                                           return (kind == EventTarget::Kind::Window ||
                                                   kind == EventTarget::Kind::WebviewWindow) &&
                                                  listener.target.label == window_label;
                                       });
        }
    }
    emit_window_event(window_label, builtin_event::kCloseRequested, nullptr);
    return !held;
}

std::vector<uint32_t> EventEmitter::page_listener_ids(std::string_view web_view_label,
                                                      std::string_view name) const {
    std::lock_guard lock(m_mutex);
    std::vector<uint32_t> ids;
    auto page = m_pages.find(web_view_label);
    if (page == m_pages.end()) {
        return ids;
    }
    auto found = page->second.find(name);
    if (found == page->second.end()) {
        return ids;
    }
    for (const auto& listener : found->second) {
        ids.push_back(listener.id);
    }
    return ids;
}

}  // namespace veltrum::bridge
