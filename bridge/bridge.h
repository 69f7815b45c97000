#pragma once

#include <iosfwd>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "bridge/access.h"
#include "bridge/app_handle.h"
#include "bridge/dispatcher.h"
#include "bridge/group_store.h"
#include "bridge/page_scripts.h"
#include "bridge/pending_data.h"
#include "platform/system.h"
#include "platform/web_view.h"
#include "platform/window.h"

namespace veltrum::base {
class WorkerPool;
}
namespace veltrum::platform {
class EventLoop;
}

namespace veltrum::bridge {

// The page bridge of a run, as the application wires it to the platform.
//
// Usage, on the main thread: make it with Bridge::create; for each web view take
// handlers_for(label, window label) into the web view's options, register the created window
// (or a lone web view), add scripts_for() one at a time (each after the engine took the one
// before), then navigate. Unregister the window when it is gone. The windows and web views are
// kept in the application handle, where the commands find them too.
//
// The event loop, the worker pool and the error stream must outlive the bridge and every
// command still running; shut the worker pool down before the loop goes.
class Bridge : public std::enable_shared_from_this<Bridge> {
public:
    struct Config {
        std::string invoke_key;
        std::shared_ptr<const AccessPolicy> policy;
        std::shared_ptr<GroupStore> store;
        platform::EventLoop* loop = nullptr;
        base::WorkerPool* pool = nullptr;
        platform::PlatformTraits traits;
        PageScriptOptions page_scripts;
        ScriptFiles script_files = ScriptFiles::embedded();
        std::ostream* errors = &std::cerr;
        // The pending data queue shared with the channel group; made here when not given.
        std::shared_ptr<PendingData> pending;
        // The application as the commands see it; a handle on `loop` is made when not given.
        std::shared_ptr<AppHandle> app;
    };

    // Makes the bridge and the invoke script; answers why not when the script cannot be made.
    static std::variant<std::shared_ptr<Bridge>, std::string> create(Config config);

    // The handlers of one web view: its "ipc" requests go to the scheme handler, its "bridge"
    // requests get the missing-asset answer, its messages go to the message handler. When its
    // top document changes (a committed load) or the page closes the view, what was kept for
    // the old document goes: its event listeners and its bodies in the pending data queue.
    platform::WebViewHandlers handlers_for(const std::string& web_view_label,
                                           const std::string& window_label);

    // The window and its web view, which is kept alive (weakly) through its window.
    void register_window(const std::shared_ptr<platform::Window>& window);
    void register_web_view(const std::shared_ptr<platform::WebView>& web_view,
                           std::string window_label);
    // The window and every web view in it.
    void unregister_window(const std::string& window_label);
    void unregister_web_view(const std::string& web_view_label);
    // Main thread only.
    std::shared_ptr<platform::WebView> find_web_view(const std::string& web_view_label) const;

    // The scripts of a web view, in the order to add them, or why they cannot be made.
    std::variant<std::vector<std::string>, std::string> scripts_for(
        const std::string& window_label, const std::string& web_view_label) const;

    const std::shared_ptr<PendingData>& pending() const { return m_pending; }
    Dispatcher& dispatcher() { return m_dispatcher; }
    const std::shared_ptr<AppHandle>& app() const { return m_app; }

    Bridge(Config config, PageScripts scripts);  // use create()

private:
    void on_scheme_request(const std::string& web_view_label, const std::string& window_label,
                           const std::string& scheme, platform::HttpRequest request,
                           platform::SchemeResponder respond);
    void on_message(const std::string& web_view_label, const std::string& window_label,
                    const std::string& text, const std::string& document_url);
    // The top document of the web view is gone (a new one committed, or the view ended): what
    // was kept for it is let go.
    void forget_document(const std::string& web_view_label);

    std::shared_ptr<GroupStore> m_store;
    std::shared_ptr<PendingData> m_pending;
    Dispatcher m_dispatcher;
    PageScripts m_scripts;
    std::shared_ptr<AppHandle> m_app;
};

// The answer of the program's own scheme, which serves no content in this program.
platform::HttpResponse missing_asset_response(const platform::HttpRequest& request,
                                              const std::string& document_url);

}  // namespace veltrum::bridge
