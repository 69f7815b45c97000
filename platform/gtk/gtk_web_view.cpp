#include "platform/gtk/gtk_web_view.h"

#include <libsoup/soup.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "base/script_template.h"
#include "platform/gtk/gtk_navigation.h"
#include "platform/gtk/gtk_request_body.h"
#include "platform/message_post.h"
#include "platform/script_batch.h"
#include "platform/thread_check.h"
#include "veltrum_resources.h"

namespace veltrum::platform::gtk {
namespace {

constexpr const char* kViewKey = "veltrum-web-view";
constexpr const char* kBridgeWorld = "veltrum-bridge";
constexpr const char* kMessageHandler = "veltrum";

// The message channel's two halves (resources/js/webkit_channel_page.js in every frame's page
// world, webkit_channel_private.js in the top document's private world, where the handler
// is) hand the bridge's texts from page script to the program without page script ever
// seeing them on the way. The native side opens the channel for its own web views only.
constexpr const char* kOpenChannelScript =
    "if (window.__veltrum_open_channel__) { window.__veltrum_open_channel__(); }";

// A channel script with the size limit and its message filled in. The texts are the program's
// own, so a failure to fill them is a fault of the build.
std::string channel_script(std::string_view name, const WebViewHandlers& handlers) {
    TemplateValues values;
    values.values["max_text"] = handlers.max_request_body;
    values.values["too_large"] = handlers.request_too_large_text;
    FilledScript filled = fill_template(resources::get(name), values);
    if (!filled.ok()) {
        g_error("channel script %s: %s", std::string(name).c_str(), filled.error.c_str());
    }
    return std::move(filled.text);
}

HeaderList read_headers(SoupMessageHeaders* headers) {
    HeaderList list;
    if (headers == nullptr) {
        return list;
    }
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
        list.emplace_back(name, value);
    }
    return list;
}

// True when `text` is UTF-8 that the engine takes as a string as it stands: plain ASCII without
// a NUL, which is what answers in JSON are. It reads eight bytes at a step, since such a text can
// be megabytes long and the general UTF-8 check took a quarter of such an answer's time here.
bool is_plain_ascii(std::string_view text) {
    std::uint64_t high_bits = 0;
    std::size_t at = 0;
    for (; text.size() - at >= sizeof high_bits; at += sizeof high_bits) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + at, sizeof word);
        high_bits |= word;
    }
    for (; at < text.size(); ++at) {
        high_bits |= static_cast<unsigned char>(text[at]);
    }
    return (high_bits & 0x8080808080808080U) == 0 && text.find('\0') == std::string_view::npos;
}

// Bytes that take over `text` itself rather than a copy of it.
GBytes* bytes_taking(std::string text) {
    auto* owned = new std::string(std::move(text));
    return g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
        owned);
}

void finish(WebKitURISchemeRequest* request, HttpResponse response) {
    const auto length = static_cast<gint64>(response.body.size());
    GBytes* bytes = bytes_taking(std::move(response.body));
    auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);
    auto answer = GObjectPtr<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), length));
    const char* reason =
        response.reason.empty() ? soup_status_get_phrase(response.status) : response.reason.c_str();
    webkit_uri_scheme_response_set_status(answer.get(), static_cast<guint>(response.status),
                                          reason);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) {
        if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
            webkit_uri_scheme_response_set_content_type(answer.get(), value.c_str());
        }
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    // The response takes over the headers.
    webkit_uri_scheme_response_set_http_headers(answer.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

void delete_weak_view(gpointer weak, GClosure*) {
    delete static_cast<std::weak_ptr<GtkWebView>*>(weak);
}

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer weak) {
    auto owner = static_cast<std::weak_ptr<GtkWebView>*>(weak)->lock();
    return owner && owner->alive() ? WEBKIT_WEB_VIEW(owner->widget()) : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer weak) {
    g_signal_connect_data(
        session, "create-web-view", G_CALLBACK(on_create_web_view),
        new std::weak_ptr<GtkWebView>(*static_cast<std::weak_ptr<GtkWebView>*>(weak)),
        delete_weak_view, GConnectFlags{});
}

}  // namespace

std::shared_ptr<GtkWebView> GtkWebView::create(WebKitWebContext* context, WebViewOptions options) {
    auto view = std::make_shared<GtkWebView>(context, std::move(options));
    g_object_set_data_full(
        G_OBJECT(view->m_view), kViewKey, new std::weak_ptr<GtkWebView>(view),
        [](gpointer data) { delete static_cast<std::weak_ptr<GtkWebView>*>(data); });
    if (view->m_options.automation) {
        // A WebDriver session asks for a browsing context to drive; the client has exactly
        // one, this view, and never makes windows or tabs for the driver.
        g_signal_connect_data(context, "automation-started", G_CALLBACK(on_automation_started),
                              new std::weak_ptr<GtkWebView>(view), delete_weak_view,
                              GConnectFlags{});
    }
    return view;
}

GtkWebView::GtkWebView(WebKitWebContext* context, WebViewOptions options)
    : m_options(std::move(options)),
      m_content(GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new())),
      m_popups([this](const std::string& address) { open_externally(address); }) {
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, m_options.devtools);
    webkit_settings_set_enable_javascript(settings, TRUE);
    // No page cache: the bridge ties what a document set up natively (event listeners, stored
    // bodies, channels, menu handlers) to its load and drops it when another document commits.
    // A document restored from the cache would keep its page-side records without their native
    // half and run no script to make them again; loaded anew, it sets everything up afresh.
    webkit_settings_set_enable_page_cache(settings, FALSE);
    if (m_options.user_agent) {
        webkit_settings_set_user_agent(settings, m_options.user_agent->c_str());
    }
    // Only a view made for automation may be handed to a WebDriver session, and the mark can
    // only be given at construction.
    m_view = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", m_content.get(),
        "settings", settings, "is-controlled-by-automation", m_options.automation, nullptr));
    g_object_unref(settings);
    // The container takes the floating reference; we only watch for the widget's end.
    g_object_ref_sink(m_view);

    webkit_user_content_manager_register_script_message_handler_in_world(
        m_content.get(), kMessageHandler, kBridgeWorld);
    const std::string private_text =
        channel_script("js/webkit_channel_private.js", m_options.handlers);
    auto* private_script = webkit_user_script_new_for_world(
        private_text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(m_content.get(), private_script);
    webkit_user_script_unref(private_script);
    add_document_start_script(channel_script("js/webkit_channel_page.js", m_options.handlers), {});
    connect_signals();

    // --- File drag and drop: handlers connected here run before the engine's own, which are
    // the widget's class handlers.
    if (m_options.drag_drop) {
        m_file_drop =
            std::make_unique<FileDropTarget>(GTK_WIDGET(m_view), [this](const FileDrag& drag) {
                if (m_options.handlers.file_drag) {
                    m_options.handlers.file_drag(drag);
                }
            });
    }
}

GtkWebView::~GtkWebView() {
    destroy_view();  // drops the waiting statements and their source, if the view still lives
}

void GtkWebView::connect_signals() {
    g_signal_connect(m_view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(m_view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(m_view, "close", G_CALLBACK(on_close), this);
    g_signal_connect(m_view, "destroy", G_CALLBACK(on_destroy), this);
    g_signal_connect(m_view, "create", G_CALLBACK(on_create), this);
    g_signal_connect(m_view, "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(m_content.get(), "script-message-received::veltrum",
                     G_CALLBACK(on_script_message), this);
    if (!m_options.zoom_hotkeys) {
        // The engine has no switch for keyboard and wheel zoom; hold the level at 1.
        g_signal_connect(m_view, "notify::zoom-level",
                         G_CALLBACK(+[](GObject* view, GParamSpec*, gpointer) {
                             if (webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(view)) != 1.0) {
                                 webkit_web_view_set_zoom_level(WEBKIT_WEB_VIEW(view), 1.0);
                             }
                         }),
                         nullptr);
    }
}

std::shared_ptr<GtkWebView> GtkWebView::from_widget(WebKitWebView* view) {
    auto* handle =
        static_cast<std::weak_ptr<GtkWebView>*>(g_object_get_data(G_OBJECT(view), kViewKey));
    return handle ? handle->lock() : nullptr;
}

void GtkWebView::add_document_start_script(const std::string& source, std::function<void()> done) {
    VELTRUM_ASSERT_MAIN_THREAD();
    if (m_view != nullptr) {
        auto* script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(m_content.get(), script);
        webkit_user_script_unref(script);
    }
    // The engine takes the script synchronously, so it is confirmed at once.
    if (done) {
        done();
    }
}

void GtkWebView::evaluate_script(const std::string& source) {
    VELTRUM_ASSERT_MAIN_THREAD();
    if (m_view == nullptr) {
        return;
    }
    flush_statements();
    webkit_web_view_evaluate_javascript(m_view, source.c_str(), static_cast<gssize>(source.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
}

void GtkWebView::evaluate_statements(const std::string& statements) {
    VELTRUM_ASSERT_MAIN_THREAD();
    if (m_view == nullptr) {
        return;
    }
    m_statements.push_back(statements);
    if (m_statements_source != 0) {
        return;
    }
    // Above the engine's own sources: the statements go out as soon as the events under way
    // have been handled (the engine hands over the page's messages a batch at a time).
    m_statements_source = g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
            auto* self = static_cast<GtkWebView*>(data);
            self->m_statements_source = 0;
            self->flush_statements();
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

void GtkWebView::flush_statements() {
    if (m_statements_source != 0) {
        g_source_remove(std::exchange(m_statements_source, 0));
    }
    if (m_statements.empty() || m_view == nullptr) {
        m_statements.clear();
        return;
    }
    std::string script = join_statements(m_statements);
    m_statements.clear();
    webkit_web_view_evaluate_javascript(m_view, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
}

void GtkWebView::drop_statements() {
    if (m_statements_source != 0) {
        g_source_remove(std::exchange(m_statements_source, 0));
    }
    m_statements.clear();
}

void GtkWebView::call_script_function(const std::string& body,
                                      std::vector<std::pair<std::string, std::string>> arguments) {
    if (m_view == nullptr) {
        return;
    }
    flush_statements();
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    for (auto& [name, text] : arguments) {
        // The engine takes strings as UTF-8 only; a text that is not is given its replacement
        // characters, as a script with such bytes would be.
        if (!is_plain_ascii(text) &&
            !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
            char* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
            text = valid;
            g_free(valid);
        }
        // The variant takes over the text, which a string variant stores with its final NUL.
        text.push_back('\0');
        GBytes* bytes = bytes_taking(std::move(text));
        g_variant_builder_add(&builder, "{sv}", name.c_str(),
                              g_variant_new_from_bytes(G_VARIANT_TYPE_STRING, bytes, TRUE));
        g_bytes_unref(bytes);
    }
    webkit_web_view_call_async_javascript_function(
        m_view, body.c_str(), static_cast<gssize>(body.size()), g_variant_builder_end(&builder),
        nullptr, nullptr, nullptr, nullptr, nullptr);
}

std::string GtkWebView::url() const {
    VELTRUM_ASSERT_MAIN_THREAD();
    const char* uri = m_view ? webkit_web_view_get_uri(m_view) : nullptr;
    return uri ? uri : "";
}

void GtkWebView::navigate(const std::string& url) {
    VELTRUM_ASSERT_MAIN_THREAD();
    if (m_view != nullptr) {
        flush_statements();
        webkit_web_view_load_uri(m_view, url.c_str());
    }
}

void GtkWebView::destroy_view() {
    if (m_view == nullptr) {
        return;
    }
    drop_statements();
    WebKitWebView* view = std::exchange(m_view, nullptr);
    g_signal_handlers_disconnect_by_data(view, this);
    g_signal_handlers_disconnect_by_data(m_content.get(), this);
    if (m_file_drop) {
        m_file_drop->stop();
    }
    m_popups.close_all();
    gtk_widget_destroy(GTK_WIDGET(view));
    g_object_unref(view);
}

PhysicalPosition GtkWebView::position() const {
    VELTRUM_ASSERT_MAIN_THREAD();
    if (m_view == nullptr) {
        return {};
    }
    // The window puts the view in a container that is its client area (below any menu bar).
    GtkWidget* widget = GTK_WIDGET(m_view);
    GtkWidget* area = gtk_widget_get_parent(widget);
    int x = 0;
    int y = 0;
    if (area != nullptr) {
        gtk_widget_translate_coordinates(widget, area, 0, 0, &x, &y);
    }
    int scale = gtk_widget_get_scale_factor(widget);
    return {x * scale, y * scale};
}

PhysicalSize GtkWebView::size() const {
    VELTRUM_ASSERT_MAIN_THREAD();
    if (m_view == nullptr) {
        return {};
    }
    GtkWidget* widget = GTK_WIDGET(m_view);
    int scale = gtk_widget_get_scale_factor(widget);
    return {static_cast<uint32_t>(gtk_widget_get_allocated_width(widget) * scale),
            static_cast<uint32_t>(gtk_widget_get_allocated_height(widget) * scale)};
}

// The engine takes the page's preferred colour scheme from the toolkit's settings, which are the
// process's: there is no colour scheme of one view. So a window made dark asks the whole
// process for the dark variant.
void GtkWebView::set_dark(bool dark) {
    VELTRUM_ASSERT_MAIN_THREAD();
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark, nullptr);
}

void GtkWebView::handle_scheme_request(WebKitURISchemeRequest* request) {
    HttpRequest http;
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    if (method == nullptr || uri == nullptr || m_options.handlers.scheme_request == nullptr) {
        finish(request,
               HttpResponse{.status = 400, .reason = "Bad Request", .headers = {}, .body = {}});
        return;
    }
    http.method = method;
    http.url = uri;
    http.headers = read_headers(webkit_uri_scheme_request_get_http_headers(request));
    auto held = GObjectPtr<WebKitURISchemeRequest>::retain(request);
    auto body_stream =
        GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
    if (!body_stream) {
        deliver_scheme_request(std::move(held), std::move(http));
        return;
    }
    std::optional<std::size_t> expected_size;
    if (const std::string* length = find_header(http.headers, "Content-Length")) {
        char* end = nullptr;
        unsigned long long value = g_ascii_strtoull(length->c_str(), &end, 10);
        if (!length->empty() && end != nullptr && *end == '\0') {
            expected_size = static_cast<std::size_t>(value);
        }
    }
    // The view may be gone when the body has arrived; the request is finished either way.
    read_request_body(
        std::move(body_stream), m_options.handlers.max_request_body, expected_size,
        [weak = weak_from_this(), held = std::move(held),
         http = std::move(http)](RequestBody body) mutable {
            auto self = weak.lock();
            if (!self || body.outcome == RequestBody::Outcome::Failed) {
                finish(held.get(),
                       HttpResponse{
                           .status = 400, .reason = "Bad Request", .headers = {}, .body = {}});
                return;
            }
            http.body = std::move(body.bytes);
            http.body_too_large = body.outcome == RequestBody::Outcome::TooLarge;
            self->deliver_scheme_request(std::move(held), std::move(http));
        });
}

void GtkWebView::deliver_scheme_request(GObjectPtr<WebKitURISchemeRequest> request,
                                        HttpRequest http) {
    if (m_options.handlers.scheme_request == nullptr) {
        finish(request.get(),
               HttpResponse{.status = 400, .reason = "Bad Request", .headers = {}, .body = {}});
        return;
    }
    std::string scheme = webkit_uri_scheme_request_get_scheme(request.get());
    m_options.handlers.scheme_request(scheme, std::move(http),
                                      [held = std::move(request)](HttpResponse response) mutable {
                                          if (held) {
                                              finish(held.get(), std::move(response));
                                              held = {};
                                          }
                                      });
}

gboolean GtkWebView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<GtkWebView*>(data);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION ||
        !self->m_options.handlers.navigation) {
        return FALSE;  // the engine's default handling
    }
    auto* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (!self->m_options.handlers.navigation(uri ? uri : "")) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

void GtkWebView::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<GtkWebView*>(data);
    if (event == WEBKIT_LOAD_COMMITTED) {
        // The new document of this view may use the message channel (see the private script).
        webkit_web_view_evaluate_javascript(view, kOpenChannelScript, -1, kBridgeWorld, nullptr,
                                            nullptr, nullptr, nullptr);
    }
    if (!self->m_options.handlers.page_load) {
        return;
    }
    const char* uri = webkit_web_view_get_uri(view);
    if (event == WEBKIT_LOAD_STARTED) {
        self->m_options.handlers.page_load(PageLoadStage::Started, uri ? uri : "");
    } else if (event == WEBKIT_LOAD_COMMITTED) {
        self->m_options.handlers.page_load(PageLoadStage::Committed, uri ? uri : "");
    } else if (event == WEBKIT_LOAD_FINISHED) {
        self->m_options.handlers.page_load(PageLoadStage::Finished, uri ? uri : "");
    }
}

void GtkWebView::on_close(WebKitWebView*, gpointer data) {
    auto* self = static_cast<GtkWebView*>(data);
    // A page's window.close() removes the web view only; the native window stays.
    auto handler = self->m_options.handlers.close_requested;
    self->destroy_view();
    if (handler) {
        handler();
    }
}

void GtkWebView::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                   gpointer data) {
    // A text may close the window, which ends this object; it stays until the texts are done.
    auto self = static_cast<GtkWebView*>(data)->shared_from_this();
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!self->m_options.handlers.message || !jsc_value_is_string(value)) {
        return;
    }
    GBytes* bytes = jsc_value_to_string_as_bytes(value);
    gsize size = 0;
    const auto* chars = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::vector<std::string> texts;
    std::string document;
    if (split_post(std::string_view(chars != nullptr ? chars : "", size), document, texts)) {
        g_bytes_unref(bytes);
        for (auto& text : texts) {
            // Once the view is gone its page can post no more; nor do the rest of its texts.
            if (!self->alive()) {
                break;
            }
            self->m_options.handlers.message(std::move(text), document);
        }
        // The answers that the post's texts gave at once leave now, before the engine sends
        // the page its reply to the post: the page handles what arrives in order, so an
        // answer behind that reply waited for it to be handled first (a small call took a
        // tenth longer). The texts of one post still share one script.
        self->flush_statements();
        return;
    }
    g_bytes_unref(bytes);
}

void GtkWebView::on_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<GtkWebView*>(data);
    if (self->m_view != nullptr) {
        self->drop_statements();
        WebKitWebView* view = std::exchange(self->m_view, nullptr);
        g_signal_handlers_disconnect_by_data(view, self);
        g_signal_handlers_disconnect_by_data(self->m_content.get(), self);
        if (self->m_file_drop) {
            self->m_file_drop->stop();
        }
        self->m_popups.close_all();
        g_object_unref(view);
    }
}

GtkWidget* GtkWebView::on_create(WebKitWebView* view, WebKitNavigationAction* action,
                                 gpointer data) {
    // New-window requests that the page scripts left alone open a popup window, as pages
    // expect from a browser (a sign-in window that reports back to window.opener, say), when
    // they come from the top document's origin (gtk_navigation.h).
    return static_cast<GtkWebView*>(data)->m_popups.open(view, action);
}

gboolean GtkWebView::on_load_failed(WebKitWebView*, WebKitLoadEvent, const char* address, GError*,
                                    gpointer data) {
    auto* self = static_cast<GtkWebView*>(data);
    return hand_over_failed_load(
        address, [self](const std::string& target) { self->open_externally(target); });
}

void GtkWebView::open_externally(const std::string& address) {
    if (m_options.handlers.open_externally) {
        m_options.handlers.open_externally(address);
    }
}

}  // namespace veltrum::platform::gtk
