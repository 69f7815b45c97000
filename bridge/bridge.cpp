/*
 * Connects each web view's platform callbacks to the dispatcher, the message handler, the event
 * emitter and the pending data queue. A callback carries only labels and a weak reference to the
 * bridge; each request or message looks its web view up afresh in the application handle, so a
 * view that has gone is noticed. A committed load, a closing view and an unregistration share one
 * clean-up, which drops what was kept under the web view's label.
 */
#include "bridge/bridge.h"

#include "base/url.h"
#include "bridge/events.h"
#include "bridge/message_handler.h"
#include "bridge/responders.h"
#include "bridge/scheme_handler.h"

namespace veltrum::bridge {

std::variant<std::shared_ptr<Bridge>, std::string> Bridge::create(Config config) {
    // These five are required because the constructor dereferences or shares them unchecked. A
    // missing queue or application handle is no error, since the constructor makes its own.
    if (!config.policy || !config.store || !config.loop || !config.pool || !config.errors) {
        return std::string("the bridge is missing a part it needs");
    }
    // The scripts are built while config is still whole: the last step moves it into the bridge,
    // invoke key included.
    auto scripts = PageScripts::create(config.invoke_key, config.traits, config.page_scripts,
                                       config.script_files);
    if (auto* error = std::get_if<std::string>(&scripts)) {
        return *error;
    }
    return std::make_shared<Bridge>(std::move(config), std::move(std::get<PageScripts>(scripts)));
}

// The store is copied, not moved, because the dispatcher takes it too. Channel messages need one
// queue shared by this bridge, the channel group and the application handle, where ChannelSender
// looks for it.
Bridge::Bridge(Config config, PageScripts scripts)
    : m_store(config.store),
      m_pending(config.pending ? config.pending : std::make_shared<PendingData>()),
      m_dispatcher(std::move(config.invoke_key), std::move(config.policy), config.store,
                   *config.loop, *config.pool, *config.errors),
      m_scripts(std::move(scripts)),
      m_app(config.app ? config.app
                       : std::make_shared<AppHandle>(AppHandle::Parts{config.loop, nullptr})) {}

platform::WebViewHandlers Bridge::handlers_for(const std::string& web_view_label,
                                               const std::string& window_label) {
    platform::WebViewHandlers handlers;
    handlers.max_request_body = kMaxRequestBytes;
    handlers.request_too_large_text = std::string(kRequestTooLargeText);
    // This needs a bridge owned by a shared_ptr, as create() makes it; otherwise the reference is
    // empty and every handler behaves as if the bridge had gone.
    std::weak_ptr<Bridge> weak = weak_from_this();
    handlers.scheme_request = [weak, web_view_label, window_label](
                                  const std::string& scheme, platform::HttpRequest request,
                                  platform::SchemeResponder respond) {
        if (auto bridge = weak.lock()) {
            bridge->on_scheme_request(web_view_label, window_label, scheme, std::move(request),
                                      std::move(respond));
            return;
        }
        // Every request is answered once, even while the program is going down.
        respond(text_response(500, "failed to acquire webview reference"));
    };
    handlers.message = [weak, web_view_label, window_label](const std::string& text,
                                                            const std::string& document_url) {
        if (auto bridge = weak.lock()) {
            bridge->on_message(web_view_label, window_label, text, document_url);
        }
    };
    // A new document starts with no listeners; those of the old one must neither cost an emit
    // nor hold a close back.
    handlers.page_load = [weak, web_view_label](platform::PageLoadStage stage, const std::string&) {
        // Other stages are ignored: before the commit the old document is still in place, and
        // after it a clean-up could take listeners the new page has already added.
        if (auto bridge = weak.lock(); bridge && stage == platform::PageLoadStage::Committed) {
            bridge->forget_document(web_view_label);
        }
    };
    // window.close(): the web view ends, and its page with it.
    handlers.close_requested = [weak, web_view_label]() {
        if (auto bridge = weak.lock()) {
            bridge->forget_document(web_view_label);
        }
    };
    return handlers;
}

void Bridge::register_window(const std::shared_ptr<platform::Window>& window) {
    m_app->add_window(window);
}

void Bridge::register_web_view(const std::shared_ptr<platform::WebView>& web_view,
                               std::string window_label) {
    m_app->add_web_view(web_view, std::move(window_label));
}

void Bridge::unregister_window(const std::string& window_label) {
    // The clean-up comes before remove_window(), which drops the entries tying web views to their
    // window; in the other order window_of() would find no match and listeners and stored bodies
    // would stay. With views a and b in this window and c in another, only a and b are cleaned.
    for (const auto& label : m_app->web_view_labels()) {
        if (m_app->window_of(label) == window_label) {
            forget_document(label);
        }
    }
    m_app->remove_window(window_label);
}

void Bridge::unregister_web_view(const std::string& web_view_label) {
    forget_document(web_view_label);
    m_app->remove_web_view(web_view_label);
}

void Bridge::forget_document(const std::string& web_view_label) {
    if (auto events = m_app->events()) {
        events->forget_web_view(web_view_label);
    }
    // Bodies stored for the old document can no longer be fetched by it.
    m_pending->release(web_view_label);
}

std::shared_ptr<platform::WebView> Bridge::find_web_view(const std::string& web_view_label) const {
    return m_app->web_view(web_view_label).lock();
}

std::variant<std::vector<std::string>, std::string> Bridge::scripts_for(
    const std::string& window_label, const std::string& web_view_label) const {
    return m_scripts.for_web_view(window_label, web_view_label, m_store->scripts());
}

platform::HttpResponse missing_asset_response(const platform::HttpRequest& request,
                                              const std::string& document_url) {
    // Stays empty when the address does not parse; a request for the path /app.js gets the body
    // "asset not found: /app.js".
    std::string path;
    if (auto address = url::Url::parse(request.url)) {
        path = address->pathname();
    }
    std::string origin = "null";
    if (auto document = url::Url::parse(document_url)) {
        origin = document->origin();
    }
    platform::HttpResponse response;
    response.status = 500;
    response.headers.emplace_back("Content-Type", "text/plain");
    // Without this header a page on another origin would have its fetch fail instead of seeing the
    // status and text.
    response.headers.emplace_back("Access-Control-Allow-Origin", origin);
    response.body = "asset not found: " + path;
    return response;
}

void Bridge::on_scheme_request(const std::string& web_view_label, const std::string& window_label,
                               const std::string& scheme, platform::HttpRequest request,
                               platform::SchemeResponder respond) {
    auto web_view = find_web_view(web_view_label);
    if (scheme == "ipc") {
        std::optional<CallSite> site;
        if (web_view && web_view->alive()) {
            site = CallSite{web_view_label, window_label, web_view, m_app->window(window_label)};
        }
        // The request is passed on even without a site, because the responder travels with it and
        // an answer is still due.
        handle_ipc_request(std::move(request), std::move(respond), std::move(site), m_dispatcher);
        return;
    }
    // The program's own scheme: no asset is embedded, so every request misses.
    respond(missing_asset_response(request, web_view ? web_view->url() : std::string()));
}

void Bridge::on_message(const std::string& web_view_label, const std::string& window_label,
                        const std::string& text, const std::string& document_url) {
    auto web_view = find_web_view(web_view_label);
    // A message has no responder, so unlike a scheme request it can be dropped without an answer.
    if (!web_view || !web_view->alive()) {
        return;
    }
    handle_message(text, document_url, web_view,
                   CallSite{web_view_label, window_label, web_view, m_app->window(window_label)},
                   m_dispatcher, m_pending);
}

}  // namespace veltrum::bridge
