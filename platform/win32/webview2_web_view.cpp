/*
 * Hosts one WebView2 engine inside a native window and connects it to the program's handlers.
 * create() builds the object, waits for the engine's controller and hands it to attach(), which
 * sizes the view, applies settings and theme, registers events and queues the message channel's
 * script. From then on engine events arrive through callbacks that hold the view weakly and pass
 * requests, messages and navigations to the handlers in m_options. Document-start scripts go
 * through a queue that has one script at the engine at a time. m_web_view marks the live state:
 * close_engine() clears it, after which engine events are ignored and script calls do nothing.
 */
#include "platform/win32/webview2_web_view.h"

#include <optional>
#include <stdexcept>
#include <string_view>

#include "base/script_template.h"
#include "platform/thread_check.h"
#include "platform/win32/com_callback.h"
#include "platform/win32/webview2_environment.h"
#include "platform/win32/webview2_requests.h"
#include "platform/win32/win32_text.h"
#include "veltrum_resources.h"

namespace veltrum::platform::win32 {
namespace {

// The served schemes appear under https (https://ipc.localhost), as the platform's traits say.
constexpr bool kHttpsSchemes = true;

// The message channel's script (resources/js/webview2_channel.js) with the size limit and its
// message filled in. The texts are the program's own, so a failure to fill them is a fault of
// the build.
std::string channel_script(const WebViewHandlers& handlers) {
    TemplateValues values;
    // The page's script gets the same limit that read_request() applies to request bodies, so both
    // ways into the program share one number.
    values.values["max_text"] = handlers.max_request_body;
    values.values["too_large"] = handlers.request_too_large_text;
    FilledScript filled = fill_template(resources::get("js/webview2_channel.js"), values);
    if (!filled.ok()) {
        // This leaves attach() and create() as an exception rather than as their error text; the
        // view's destructor then closes the engine.
        throw std::logic_error("the message channel's script: " + filled.error);
    }
    // The text is a member of a local, which a plain return would copy, hence the explicit move.
    return std::move(filled.text);
}

// A client rectangle starts at 0,0, so right and bottom are the width and height. With no window
// the rectangle is all zeros.
RECT client_rect(HWND window) {
    RECT rect{};
    if (window != nullptr) {
        GetClientRect(window, &rect);
    }
    return rect;
}

// Every theme other than Dark counts as light.
COREWEBVIEW2_PREFERRED_COLOR_SCHEME colour_scheme(Theme theme) {
    return theme == Theme::Dark ? COREWEBVIEW2_PREFERRED_COLOR_SCHEME_DARK
                                : COREWEBVIEW2_PREFERRED_COLOR_SCHEME_LIGHT;
}

}  // namespace

// Returns the view with an empty error, or a null view with the reason. It blocks in wait_for()
// until the controller has been made or has failed, so the view is complete when the caller gets
// it.
WebView2WebView::Created WebView2WebView::create(HWND host,
                                                 ComPtr<ICoreWebView2Environment> environment,
                                                 WebViewOptions options, Theme theme) {
    VELTRUM_ASSERT_MAIN_THREAD();
    // The view must be owned by a shared_ptr before attach() runs, because the callbacks made
    // there take weak_from_this().
    auto view = std::make_shared<WebView2WebView>(host, environment, std::move(options));

    // Shared between the completion handler, which fills it in, and this function, which reads the
    // result after waiting.
    auto outcome = std::make_shared<Completion<ICoreWebView2Controller>>();
    auto completed = completion_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, outcome);
    // Private mode is an option of the controller, where the runtime has controller options.
    HRESULT started = E_NOINTERFACE;
    // E_NOINTERFACE doubles as the mark for "not started yet". It stays when the runtime lacks
    // this interface or gives no options object, and the plain call below then takes over. Any
    // other failure of the call with options, such as E_ACCESSDENIED, is kept and reported without
    // a second attempt.
    if (auto with_options =
            environment.query<ICoreWebView2Environment10>(IID_ICoreWebView2Environment10)) {
        ComPtr<ICoreWebView2ControllerOptions> controller_options;
        if (SUCCEEDED(
                with_options->CreateCoreWebView2ControllerOptions(controller_options.put())) &&
            controller_options) {
            controller_options->put_IsInPrivateModeEnabled(view->m_options.incognito ? TRUE
                                                                                     : FALSE);
            started = with_options->CreateCoreWebView2ControllerWithOptions(
                host, controller_options.get(), completed.get());
        }
    }
    if (started == E_NOINTERFACE) {
        started = environment->CreateCoreWebView2Controller(host, completed.get());
    }
    if (SUCCEEDED(started)) {
        started = wait_for(*outcome);
    }
    if (FAILED(started)) {
        return {nullptr, "cannot create the WebView2 controller: " + hresult_text(started)};
    }
    // A failed attach() may already have stored the controller, so the engine is closed here
    // before the view is dropped.
    if (auto error = view->attach(outcome->result, theme); !error.empty()) {
        view->close_engine();
        return {nullptr, error};
    }
    return {view, {}};
}

WebView2WebView::WebView2WebView(HWND host, ComPtr<ICoreWebView2Environment> environment,
                                 WebViewOptions options)
    : m_options(std::move(options)), m_host(host), m_environment(std::move(environment)) {}

WebView2WebView::~WebView2WebView() {
    close_engine();
}

// Returns an empty string on success and the error text otherwise. The order matters: the
// controller is stored first because host_resized() and the settings work through it, and the
// events are connected before the caller can navigate, so the first page is already seen by the
// handlers.
std::string WebView2WebView::attach(ComPtr<ICoreWebView2Controller> controller, Theme theme) {
    m_controller = std::move(controller);
    if (FAILED(m_controller->get_CoreWebView2(m_web_view.put())) || !m_web_view) {
        return "the WebView2 controller has no web view";
    }
    host_resized();
    m_controller->put_IsVisible(IsWindowVisible(m_host) ? TRUE : FALSE);
    apply_settings();
    set_theme(theme);
    connect();
    // The first script of every document: the frozen `ipc` object of the message channel.
    add_document_start_script(channel_script(m_options.handlers), {});
    if (m_options.drag_drop) {
        // The drop target holds the view weakly: the view owns the target, and a strong reference
        // back would keep both alive forever.
        m_drop = ComPtr<FileDropTarget>::adopt(
            new FileDropTarget(m_host, [weak = weak_from_this()](const FileDrag& drag) {
                auto self = weak.lock();
                if (self && self->m_options.handlers.file_drag) {
                    self->m_options.handlers.file_drag(drag);
                }
            }));
        m_drop->take_over_children();
    }
    return {};
}

// Runs before the first navigation, since the engine applies several of these settings only from
// the next navigation on. Newer settings live in numbered interfaces; where the runtime lacks one,
// that setting is skipped and the engine's default stays. The same happens to the whole set if the
// settings object cannot be had.
void WebView2WebView::apply_settings() {
    ComPtr<ICoreWebView2Settings> settings;
    if (FAILED(m_web_view->get_Settings(settings.put())) || !settings) {
        return;
    }
    settings->put_IsScriptEnabled(TRUE);
    // The message channel depends on both scripts and web messages being enabled; without this one
    // on_message() would get nothing.
    settings->put_IsWebMessageEnabled(TRUE);
    settings->put_IsStatusBarEnabled(FALSE);
    settings->put_AreDefaultContextMenusEnabled(TRUE);
    settings->put_IsZoomControlEnabled(m_options.zoom_hotkeys ? TRUE : FALSE);
    settings->put_AreDevToolsEnabled(m_options.devtools ? TRUE : FALSE);
    if (m_options.user_agent) {
        if (auto second = settings.query<ICoreWebView2Settings2>(IID_ICoreWebView2Settings2)) {
            second->put_UserAgent(script_text(*m_options.user_agent).c_str());
        }
    }
    if (auto third = settings.query<ICoreWebView2Settings3>(IID_ICoreWebView2Settings3)) {
        third->put_AreBrowserAcceleratorKeysEnabled(TRUE);
    }
    if (auto fifth = settings.query<ICoreWebView2Settings5>(IID_ICoreWebView2Settings5)) {
        // One option governs both ways to zoom: the keyboard and wheel control above and the pinch
        // gesture here.
        fifth->put_IsPinchZoomEnabled(m_options.zoom_hotkeys ? TRUE : FALSE);
    }
    if (auto sixth = settings.query<ICoreWebView2Settings6>(IID_ICoreWebView2Settings6)) {
        sixth->put_IsSwipeNavigationEnabled(FALSE);
    }
    // CSS app-region drag areas.
    if (auto ninth = settings.query<ICoreWebView2Settings9>(IID_ICoreWebView2Settings9)) {
        ninth->put_IsNonClientRegionSupportEnabled(TRUE);
    }
}

// Wraps a member function as an engine event handler. The engine keeps the handler and the view
// keeps the engine, so a strong reference would form a cycle; the weak one is locked per event,
// which also holds the view for the length of the call. Events that come after close_engine() are
// dropped by the m_web_view check.
template <typename Interface, typename Arguments>
ComPtr<Interface> WebView2WebView::handler(const IID& iid,
                                           void (WebView2WebView::*member)(Arguments*)) {
    return callback<Interface>(
        iid, [weak = weak_from_this(), member](ICoreWebView2*, Arguments* arguments) {
            if (auto self = weak.lock(); self && self->m_web_view) {
                ((*self).*member)(arguments);
            }
            return S_OK;
        });
}

void WebView2WebView::connect() {
    // The token is overwritten by each registration and then discarded: handlers are not removed
    // one by one but end with the engine.
    EventRegistrationToken token{};
    for (const auto& scheme : m_options.schemes) {
        // The engine raises WebResourceRequested just for addresses that match a filter, so a
        // scheme without one would go straight to the network.
        m_web_view->AddWebResourceRequestedFilter(
            script_text(resource_filter(scheme, kHttpsSchemes)).c_str(),
            COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    }
    m_web_view->add_WebResourceRequested(handler<ICoreWebView2WebResourceRequestedEventHandler>(
                                             IID_ICoreWebView2WebResourceRequestedEventHandler,
                                             &WebView2WebView::on_resource_requested)
                                             .get(),
                                         &token);
    m_web_view->add_WebMessageReceived(
        handler<ICoreWebView2WebMessageReceivedEventHandler>(
            IID_ICoreWebView2WebMessageReceivedEventHandler, &WebView2WebView::on_message)
            .get(),
        &token);
    m_web_view->add_NavigationStarting(handler<ICoreWebView2NavigationStartingEventHandler>(
                                           IID_ICoreWebView2NavigationStartingEventHandler,
                                           &WebView2WebView::on_navigation_starting)
                                           .get(),
                                       &token);
    // The handlers below need nothing from their event arguments, so they capture this weak
    // reference themselves instead of going through handler().
    auto weak = weak_from_this();
    // The new document has replaced the old one.
    m_web_view->add_ContentLoading(
        callback<ICoreWebView2ContentLoadingEventHandler>(
            IID_ICoreWebView2ContentLoadingEventHandler,
            [weak](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) {
                auto self = weak.lock();
                if (self && self->m_web_view && self->m_options.handlers.page_load) {
                    self->m_options.handlers.page_load(PageLoadStage::Committed, self->url());
                }
                return S_OK;
            })
            .get(),
        &token);
    m_web_view->add_NavigationCompleted(
        callback<ICoreWebView2NavigationCompletedEventHandler>(
            IID_ICoreWebView2NavigationCompletedEventHandler,
            [weak](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) {
                auto self = weak.lock();
                if (!self || !self->m_web_view) {
                    return S_OK;
                }
                // The engine may have made new child windows for the document.
                if (self->m_drop) {
                    self->m_drop->take_over_children();
                }
                if (self->m_options.handlers.page_load) {
                    // The event's arguments are not examined, so Finished means the navigation
                    // ended, whether or not the page loaded.
                    self->m_options.handlers.page_load(PageLoadStage::Finished, self->url());
                }
                return S_OK;
            })
            .get(),
        &token);
    m_web_view->add_WindowCloseRequested(callback<ICoreWebView2WindowCloseRequestedEventHandler>(
                                             IID_ICoreWebView2WindowCloseRequestedEventHandler,
                                             [weak](ICoreWebView2*, IUnknown*) {
                                                 if (auto self = weak.lock();
                                                     self && self->m_web_view) {
                                                     self->on_close_requested();
                                                 }
                                                 return S_OK;
                                             })
                                             .get(),
                                         &token);
}

// Returning without setting a response lets the engine carry on with the request itself; that is
// the way out for unreadable events and for addresses that merely match the filter.
void WebView2WebView::on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* arguments) {
    ComPtr<ICoreWebView2WebResourceRequest> request;
    CoTaskText uri;
    if (arguments == nullptr || FAILED(arguments->get_Request(request.put())) || !request ||
        FAILED(request->get_Uri(uri.put()))) {
        return;
    }
    auto scheme = served_scheme(uri.utf8(), m_options.schemes, kHttpsSchemes);
    if (!scheme) {
        return;  // not ours: the request goes on to the network
    }
    // Made before the request is read, so that each path below ends through the same object. The
    // responder's copy of the shared pointer keeps the deferral open after this function returns.
    auto answer = std::make_shared<DeferredAnswer>(
        m_environment, ComPtr<ICoreWebView2WebResourceRequestedEventArgs>(arguments));
    auto http = read_request(request.get(), m_options.handlers.max_request_body);
    // Without a scheme_request handler nobody could answer, so the page gets the same 400 as for
    // an unreadable request.
    if (!http || !m_options.handlers.scheme_request) {
        answer->answer(
            HttpResponse{.status = 400, .reason = "Bad Request", .headers = {}, .body = {}});
        return;
    }
    // The responder may be called long after this returns, or never: a dropped answer completes
    // the request as failed (DeferredAnswer).
    m_options.handlers.scheme_request(
        *scheme, std::move(*http), [answer](HttpResponse response) { answer->answer(response); });
}

void WebView2WebView::on_message(ICoreWebView2WebMessageReceivedEventArgs* arguments) {
    if (arguments == nullptr || !m_options.handlers.message) {
        return;
    }
    CoTaskText source;
    CoTaskText text;
    // Only texts: a page that posts any other value has not used the channel's `ipc`.
    if (FAILED(arguments->get_Source(source.put())) ||
        FAILED(arguments->TryGetWebMessageAsString(text.put()))) {
        return;
    }
    // The handler may close the window, which ends this object; it stays until the call ends.
    auto self = shared_from_this();
    // The source is the address of the document that posted the text, which lets the handler
    // decide by origin.
    m_options.handlers.message(text.utf8(), source.utf8());
}

// Asks the navigation handler first: false cancels, and then no Started is reported. With no
// handler set, the navigation goes ahead.
void WebView2WebView::on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* arguments) {
    CoTaskText uri;
    if (arguments == nullptr || FAILED(arguments->get_Uri(uri.put()))) {
        return;
    }
    // Either handler may close the window; this reference keeps m_options valid for the second
    // call.
    auto self = shared_from_this();
    const std::string address = uri.utf8();
    if (m_options.handlers.navigation && !m_options.handlers.navigation(address)) {
        arguments->put_Cancel(TRUE);
        return;
    }
    if (m_options.handlers.page_load) {
        m_options.handlers.page_load(PageLoadStage::Started, address);
    }
}

void WebView2WebView::on_close_requested() {
    // A page's window.close() removes the web view and its host only; the native window stays.
    auto self = shared_from_this();
    // Copied so that the call at the end does not depend on the state of the view after its window
    // is gone.
    auto closed = m_options.handlers.close_requested;
    // Cleared before the window is destroyed, because DestroyWindow sends its messages
    // synchronously: code that they reach, such as size() or host_resized(), must find no host
    // rather than a dying one.
    HWND host = std::exchange(m_host, nullptr);
    close_engine();
    if (host != nullptr) {
        DestroyWindow(host);
    }
    if (closed) {
        closed();
    }
}

// Can be called repeatedly: host_gone(), on_close_requested() and the destructor may each reach it
// for the same view, and a second run finds nothing left to release.
void WebView2WebView::close_engine() {
    if (m_drop) {
        // Stopped ahead of the controller, whose Close() takes the engine's child windows away.
        m_drop->stop();
        m_drop.reset();
    }
    if (m_controller) {
        m_controller->Close();
    }
    // Must come before add_next_script() below, which takes a null web view as the sign to confirm
    // waiting scripts instead of sending them.
    m_web_view.reset();
    m_controller.reset();
    m_script_done.reset();
    // Scripts still waiting for the engine are confirmed to their callers: nothing runs them.
    m_script_unconfirmed = false;
    add_next_script();
    m_environment.reset();
}

// Queues a script to run at the start of each later document. `done` is called once the engine has
// confirmed it, failed on it or been closed, so it tells the caller to go on, not that the script
// was accepted.
void WebView2WebView::add_document_start_script(const std::string& source,
                                                std::function<void()> done) {
    VELTRUM_ASSERT_MAIN_THREAD();
    m_waiting_scripts.push_back({script_text(source), std::move(done)});
    add_next_script();
}

void WebView2WebView::add_next_script() {
    // One script at a time: the next goes to the engine once it confirmed the one before (the
    // message channel's script, which this view adds itself, included).
    while (!m_script_unconfirmed && !m_waiting_scripts.empty()) {
        // Taken off the queue before anything is called, so a `done` that adds another script
        // finds the queue consistent.
        WaitingScript next = std::move(m_waiting_scripts.front());
        m_waiting_scripts.pop_front();
        if (!m_web_view) {
            if (next.done) {
                next.done();
            }
            continue;
        }
        // With A, B and C queued, A is sent and the loop stops on the flag. A's confirmation
        // clears the flag, calls A's `done` and then sends B, and so on to C. The view is held
        // weakly, but `done` is owned by the handler and is called even if the view has gone.
        auto confirmed = callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
            IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
            [weak = weak_from_this(), done = std::move(next.done)](HRESULT, LPCWSTR) {
                auto self = weak.lock();
                if (self) {
                    self->m_script_unconfirmed = false;
                }
                if (done) {
                    done();
                }
                if (self) {
                    self->add_next_script();
                }
                return S_OK;
            });
        // Set before the call, not after: a confirmation that arrived during the call would
        // otherwise have its cleared flag set again, and the queue would stall.
        m_script_unconfirmed = true;
        if (FAILED(m_web_view->AddScriptToExecuteOnDocumentCreated(next.source.c_str(),
                                                                   confirmed.get()))) {
            // The engine took nothing and will confirm nothing: the caller goes on.
            m_script_unconfirmed = false;
            // Runs the handler above directly, so `done` is called and the next script is sent
            // from inside this call. The loop then checks the flag and queue again and stops if
            // that script is still unconfirmed.
            confirmed->Invoke(E_FAIL, nullptr);
        }
    }
}

void WebView2WebView::evaluate_script(const std::string& source) {
    VELTRUM_ASSERT_MAIN_THREAD();
    if (m_web_view) {
        // No result is used; the engine runs the scripts in the order they were asked for.
        m_web_view->ExecuteScript(script_text(source).c_str(), script_done().get());
    }
}

// Values travel as string literals built by function_call_script(), so callers pass plain text and
// need not escape it. As with evaluate_script(), the call is dropped once the engine is closed.
void WebView2WebView::call_script_function(
    const std::string& body, std::vector<std::pair<std::string, std::string>> arguments) {
    VELTRUM_ASSERT_MAIN_THREAD();
    if (m_web_view) {
        m_web_view->ExecuteScript(function_call_script(body, arguments).c_str(),
                                  script_done().get());
    }
}

// Made on first use and kept until close_engine(). It captures nothing, so it can outlive the view
// in the engine's hands.
const ComPtr<ICoreWebView2ExecuteScriptCompletedHandler>& WebView2WebView::script_done() {
    // One handler for every script: their results are not used.
    if (!m_script_done) {
        m_script_done = callback<ICoreWebView2ExecuteScriptCompletedHandler>(
            IID_ICoreWebView2ExecuteScriptCompletedHandler, [](HRESULT, LPCWSTR) { return S_OK; });
    }
    return m_script_done;
}

// The address of the current top-level document, or an empty string when the engine is closed or
// does not give one.
std::string WebView2WebView::url() const {
    VELTRUM_ASSERT_MAIN_THREAD();
    CoTaskText source;
    if (!m_web_view || FAILED(m_web_view->get_Source(source.put()))) {
        return {};
    }
    return source.utf8();
}

void WebView2WebView::navigate(const std::string& url) {
    VELTRUM_ASSERT_MAIN_THREAD();
    if (m_web_view) {
        m_web_view->Navigate(script_text(url).c_str());
    }
}

// The host's client area in pixels: a rectangle of 0, 0, 800, 600 gives 800 by 600. Zero by zero
// once the engine or the host is gone.
PhysicalSize WebView2WebView::size() const {
    if (!m_web_view || m_host == nullptr) {
        return {};
    }
    const RECT rect = client_rect(m_host);
    return {static_cast<uint32_t>(rect.right), static_cast<uint32_t>(rect.bottom)};
}

// The engine does not follow its parent's size by itself, so this must be called after each resize
// of the host.
void WebView2WebView::host_resized() {
    if (m_controller && m_host != nullptr) {
        m_controller->put_Bounds(client_rect(m_host));
    }
}

// For a host window that is destroyed from outside: the handle is forgotten first, so nothing here
// touches or destroys it again.
void WebView2WebView::host_gone() {
    m_host = nullptr;
    close_engine();
}

// The colour scheme belongs to the profile, so it also reaches other web views that share it.
// Runtimes without this interface keep their current scheme.
void WebView2WebView::set_theme(Theme theme) {
    auto thirteenth = m_web_view.query<ICoreWebView2_13>(IID_ICoreWebView2_13);
    ComPtr<ICoreWebView2Profile> profile;
    if (thirteenth && SUCCEEDED(thirteenth->get_Profile(profile.put())) && profile) {
        profile->put_PreferredColorScheme(colour_scheme(theme));
    }
}

}  // namespace veltrum::platform::win32
