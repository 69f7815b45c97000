#pragma once

#include <windows.h>

#include <WebView2.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/com_ptr.h"
#include "platform/win32/win32_drop.h"
#include "platform/win32/win32_window.h"

namespace veltrum::platform::win32 {

// A WebView2 controller in a window's host and the wiring behind the platform's WebView
// contract. Every member runs on the main thread, where the engine's notifications arrive too.
class WebView2WebView final : public HostedWebView,
                              public std::enable_shared_from_this<WebView2WebView> {
public:
    struct Created {
        std::shared_ptr<WebView2WebView> view;
        std::string error;  // set when view is null
    };

    // Makes the controller in `host` from `environment` and waits until the engine has made
    // it; then applies the settings, connects the notifications and adds the message channel's
    // script. Nothing is loaded yet.
    static Created create(HWND host, ComPtr<ICoreWebView2Environment> environment,
                          WebViewOptions options, Theme theme);

    WebView2WebView(HWND host, ComPtr<ICoreWebView2Environment> environment,
                    WebViewOptions options);
    ~WebView2WebView() override;
    WebView2WebView(const WebView2WebView&) = delete;
    WebView2WebView& operator=(const WebView2WebView&) = delete;

    const std::string& label() const override { return m_options.label; }
    void add_document_start_script(const std::string& source, std::function<void()> done) override;
    void evaluate_script(const std::string& source) override;
    void call_script_function(const std::string& body,
                              std::vector<std::pair<std::string, std::string>> arguments) override;
    std::string url() const override;
    void navigate(const std::string& url) override;
    bool alive() const override { return static_cast<bool>(m_web_view); }
    PhysicalPosition position() const override { return {0, 0}; }
    PhysicalSize size() const override;

    HWND host() const override { return m_host; }
    void host_resized() override;
    void host_gone() override;
    void set_theme(Theme theme) override;

private:
    std::string attach(ComPtr<ICoreWebView2Controller> controller, Theme theme);
    void apply_settings();
    void connect();
    void on_resource_requested(ICoreWebView2WebResourceRequestedEventArgs* arguments);
    void on_message(ICoreWebView2WebMessageReceivedEventArgs* arguments);
    void on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* arguments);
    void on_close_requested();
    const ComPtr<ICoreWebView2ExecuteScriptCompletedHandler>& script_done();
    // Hands the engine the next waiting document-creation script, if none is unconfirmed.
    void add_next_script();
    // Closes the controller and lets go of the engine's objects.
    void close_engine();
    // Handler objects that find this view through a weak handle, so that the engine, which
    // holds them, never keeps the view alive.
    template <typename Interface, typename Arguments>
    ComPtr<Interface> handler(const IID& iid,
                              void (WebView2WebView::*member)(Arguments* arguments));

    WebViewOptions m_options;
    HWND m_host;
    ComPtr<ICoreWebView2Environment> m_environment;
    ComPtr<ICoreWebView2Controller> m_controller;
    ComPtr<ICoreWebView2> m_web_view;
    ComPtr<FileDropTarget> m_drop;
    ComPtr<ICoreWebView2ExecuteScriptCompletedHandler> m_script_done;
    struct WaitingScript {
        std::wstring source;
        std::function<void()> done;
    };
    std::deque<WaitingScript> m_waiting_scripts;
    bool m_script_unconfirmed = false;
};

}  // namespace veltrum::platform::win32
