#include "platform/gtk/gtk_popup.h"

#include <string>
#include <vector>

#include "platform/gtk/gobject_ptr.h"

namespace veltrum::platform::gtk {

namespace {
constexpr int kDefaultWidth = 800;
constexpr int kDefaultHeight = 600;

// Marks a popup's document for the link-click script (resources/js/shell_links.js). A page
// that sets the mark itself, or keeps it from being set, changes only whether its own clicks
// are cancelled: either way no command answers a popup.
constexpr const char* kPopupMarkScript =
    "try { Object.defineProperty(window, '__BRIDGE_POPUP__', { value: true }); } catch (e) {}";

// The script world in which a popup's first document is asked for its origin, out of reach of
// the page's own script (which could redefine window.origin in its world).
constexpr const char* kCheckWorld = "veltrum-popup-check";
}  // namespace

// One popup: its web view from the engine's request on, and its window once it is shown.
struct Popup {
    PopupSet* owner = nullptr;
    WebKitWebView* view = nullptr;  // our own reference
    GtkWindow* window = nullptr;    // owned by GTK; cleared on "destroy"
    bool ended = false;
    // The origin its first document must have before the window is shown (NewWindow::
    // CheckOrigin); empty once shown to have it, or when there is nothing to check.
    std::string required_origin;
    GCancellable* check = nullptr;  // our reference, while the origin is being read

    void show() {
        if (window != nullptr || ended) {
            return;
        }
        if (!required_origin.empty()) {
            check_origin();
            return;
        }
        window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        GdkRectangle geometry{};
        webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view),
                                              &geometry);
        gtk_window_set_default_size(window, geometry.width > 0 ? geometry.width : kDefaultWidth,
                                    geometry.height > 0 ? geometry.height : kDefaultHeight);
        update_title();
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
        g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                             auto* popup = static_cast<Popup*>(self);
                             popup->window = nullptr;
                             popup->end();
                         }),
                         this);
        gtk_widget_show_all(GTK_WIDGET(window));
        gtk_window_present(window);
    }

    // Reads the origin of the popup's document (an empty or about:blank one takes its asker's)
    // and shows the window when it is the required one; otherwise the popup goes.
    void check_origin() {
        if (check != nullptr) {
            return;
        }
        check = g_cancellable_new();
        webkit_web_view_evaluate_javascript(
            view, "window.origin", -1, kCheckWorld, nullptr, check,
            +[](GObject* source, GAsyncResult* result, gpointer self) {
                GError* error = nullptr;
                JSCValue* value = webkit_web_view_evaluate_javascript_finish(
                    WEBKIT_WEB_VIEW(source), result, &error);
                // A cancelled read means that the popup has ended: it is not touched.
                if (error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
                    g_error_free(error);
                    return;
                }
                std::string origin;
                if (value != nullptr && jsc_value_is_string(value)) {
                    char* text = jsc_value_to_string(value);
                    origin = text;
                    g_free(text);
                }
                if (value != nullptr) {
                    g_object_unref(value);
                }
                if (error != nullptr) {
                    g_error_free(error);
                }
                static_cast<Popup*>(self)->origin_checked(origin);
            },
            this);
    }

    void origin_checked(const std::string& origin) {
        g_clear_object(&check);
        if (origin != required_origin) {
            close();
            return;
        }
        required_origin.clear();
        show();
    }

    // The origin of the popup's page, then its title: the origin comes first, so that no title
    // pushes it out of sight, and a page cannot pass for the program's own window.
    void update_title() {
        if (window == nullptr) {
            return;
        }
        const char* address = webkit_web_view_get_uri(view);
        std::string text = shown_origin(address != nullptr ? address : "");
        const char* title = webkit_web_view_get_title(view);
        if (title != nullptr && *title != '\0') {
            text += text.empty() ? "" : " \u2014 ";
            text += title;
        }
        gtk_window_set_title(window, text.c_str());
    }

    // Closes the window (or drops the view that never got one) and forgets the popup.
    void close() {
        if (window != nullptr) {
            gtk_widget_destroy(GTK_WIDGET(window));  // ends through "destroy"
        } else {
            end();
        }
    }

    void end() {
        if (ended) {
            return;
        }
        ended = true;
        if (check != nullptr) {
            g_cancellable_cancel(check);
            g_clear_object(&check);
        }
        g_signal_handlers_disconnect_by_data(view, this);
        if (window != nullptr) {
            g_signal_handlers_disconnect_by_data(window, this);
            gtk_widget_destroy(GTK_WIDGET(window));
            window = nullptr;
        }
        gtk_widget_destroy(GTK_WIDGET(view));
        g_object_unref(view);
        owner->m_popups.erase(this);
        delete this;
    }
};

GtkWidget* PopupSet::open(WebKitWebView* opener, WebKitNavigationAction* action) {
    const NewWindow rule = new_window_rule(action, opener);
    if (rule == NewWindow::External) {
        WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
        const char* address = request ? webkit_uri_request_get_uri(request) : nullptr;
        if (address != nullptr && *address != '\0' && m_open_externally) {
            m_open_externally(address);
        }
        return nullptr;
    }
    // The popup shares the opener's engine process, settings and profile. The engine also runs
    // the opener's page scripts in it, whatever content manager it is made with; it is still no
    // web view of the bridge: the program's schemes refuse it and its message channel is never
    // opened.
    auto* view =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener, "settings",
                                     webkit_web_view_get_settings(opener), nullptr));
    g_object_ref_sink(view);

    auto* popup = new Popup{this, view, nullptr, false, {}, nullptr};
    if (rule == NewWindow::CheckOrigin) {
        popup->required_origin = top_document_origin(opener);
    }
    m_popups.insert(popup);
    g_signal_connect(view, "ready-to-show", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                         static_cast<Popup*>(self)->show();
                     }),
                     popup);
    g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                         static_cast<Popup*>(self)->close();
                     }),
                     popup);
    for (const char* property : {"notify::title", "notify::uri"}) {
        g_signal_connect(view, property, G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) {
                             static_cast<Popup*>(self)->update_title();
                         }),
                         popup);
    }
    // Each document of a popup is told that it is one, before the user can click in it, so
    // that the link-click script leaves its new-window links to the engine, which hands them
    // to the system (below).
    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView* loaded, WebKitLoadEvent event, gpointer) {
                         if (event == WEBKIT_LOAD_COMMITTED) {
                             webkit_web_view_evaluate_javascript(loaded, kPopupMarkScript, -1,
                                                                 nullptr, nullptr, nullptr, nullptr,
                                                                 nullptr);
                         }
                     }),
                     popup);
    g_signal_connect(view, "decide-policy",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type, gpointer self) -> gboolean {
                         return hand_over_popup_link(
                             decision, type, static_cast<Popup*>(self)->owner->m_open_externally);
                     }),
                     popup);
    g_signal_connect(view, "load-failed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, const char* failed, GError*,
                                    gpointer self) -> gboolean {
                         return hand_over_failed_load(
                             failed, static_cast<Popup*>(self)->owner->m_open_externally);
                     }),
                     popup);
    // A popup's own popups belong to the same set, so they close with the opener's.
    g_signal_connect(
        view, "create",
        G_CALLBACK(+[](WebKitWebView* from, WebKitNavigationAction* asked, gpointer self) {
            return static_cast<Popup*>(self)->owner->open(from, asked);
        }),
        popup);
    // The engine takes a reference of its own; ours is dropped when the popup ends.
    return GTK_WIDGET(g_object_ref(view));
}

void PopupSet::close_all() {
    std::vector<Popup*> popups(m_popups.begin(), m_popups.end());
    for (Popup* popup : popups) {
        popup->close();
    }
}

}  // namespace veltrum::platform::gtk
