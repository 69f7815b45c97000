#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/gtk_file_drop.h"
#include "platform/gtk/gtk_popup.h"
#include "platform/web_view.h"

namespace veltrum::platform::gtk {

// A WebKitWebView and the wiring behind the platform's WebView contract.
class GtkWebView final : public WebView, public std::enable_shared_from_this<GtkWebView> {
public:
    // `context` is the engine context of the view's data folder, with the program's schemes
    // already registered on it.
    static std::shared_ptr<GtkWebView> create(WebKitWebContext* context, WebViewOptions options);
    GtkWebView(WebKitWebContext* context, WebViewOptions options);
    ~GtkWebView() override;

    // The widget to put into the window. Valid until the view is destroyed.
    GtkWidget* widget() const { return GTK_WIDGET(m_view); }

    // Called by the context's scheme callback for a request of this view. The body is read
    // asynchronously; the handler gets the request once it has come whole.
    void handle_scheme_request(WebKitURISchemeRequest* request);

    // The web view that owns `view`, if it is one of ours and still alive.
    static std::shared_ptr<GtkWebView> from_widget(WebKitWebView* view);

    const std::string& label() const override { return m_options.label; }
    void add_document_start_script(const std::string& source, std::function<void()> done) override;
    void evaluate_script(const std::string& source) override;
    void evaluate_statements(const std::string& statements) override;
    void call_script_function(const std::string& body,
                              std::vector<std::pair<std::string, std::string>> arguments) override;
    std::string url() const override;
    void navigate(const std::string& url) override;
    bool alive() const override { return m_view != nullptr; }
    PhysicalPosition position() const override;
    PhysicalSize size() const override;

    // Destroys the engine view (the window closes or the page called window.close()).
    void destroy_view();

    // Light or dark, so that the page's preferred colour scheme follows the window.
    void set_dark(bool dark);

private:
    void deliver_scheme_request(GObjectPtr<WebKitURISchemeRequest> request, HttpRequest http);
    void connect_signals();
    // Sends the statements waiting in m_statements to the engine as one script.
    void flush_statements();
    void drop_statements();
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*,
                                     WebKitPolicyDecisionType, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
    static void on_close(WebKitWebView*, gpointer self);
    static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult*,
                                  gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, const char* address, GError*,
                                   gpointer self);
    // Hands an address that this view or one of its popups does not show to the owner.
    void open_externally(const std::string& address);

    WebViewOptions m_options;
    WebKitWebView* m_view = nullptr;  // owned by its container; cleared on "destroy"
    GObjectPtr<WebKitUserContentManager> m_content;
    // Statements waiting for the end of this turn of the event loop, and the source that
    // sends them then (0 when none is due). Every other request to run script sends them first.
    std::vector<std::string> m_statements;
    guint m_statements_source = 0;
    // The popup windows this view's pages opened; they close when the view goes.
    PopupSet m_popups;

    // --- File drag and drop: drags of files from other programs, reported through
    // m_options.handlers.file_drag (only when the options enable drag and drop).
    std::unique_ptr<FileDropTarget> m_file_drop;
};

}  // namespace veltrum::platform::gtk
