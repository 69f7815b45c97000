// The GTK 3 + WebKitGTK 4.1 platform: display, event loop, engine contexts and windows.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>

#include "platform/gtk/gtk_event_loop.h"
#include "platform/gtk/gtk_screen.h"
#include "platform/gtk/gtk_web_view.h"
#include "platform/gtk/gtk_window.h"
#include "platform/platform.h"
#include "platform/thread_check.h"

namespace veltrum::platform {
namespace gtk {
namespace {

// The X connection is gone: nothing can be shown any more. The program ends through
// std::terminate, whose handler writes the one fatal line and ends with the fatal exit code;
// the toolkit's own handler would end it with code 1 instead.
[[noreturn]] int on_x_io_error(Display*) {
    try {
        throw std::runtime_error("lost the connection to the X server");
    } catch (...) {
        std::terminate();
    }
}

// An X request that fails (an image too large for the server, a window that went in the
// meantime) is reported asynchronously, and the toolkit ends the program for any error that its
// code did not expect. One error trap that is never taken down makes the toolkit ignore every
// such error; the traps it sets around its own requests sit inside it and keep reporting theirs.
// Only the loss of the connection ends the program, through the fatal line.
void survive_x_errors() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) {
        return;
    }
    gdk_x11_display_error_trap_push(display);
    XSetIOErrorHandler(on_x_io_error);
}

// The C library hands every block of more than a few hundred KiB to the system and takes it
// back when it is freed, and it gives the top of the heap back once a few MiB there are free.
// Every call with a body of a MiB (the request body read in, the answer written out) would then
// map fresh pages, fault each one in and unmap them again, which costs more than the whole
// engine's part of such a call. Blocks below 32 MiB (the most the C library allows) stay in the
// heap instead, the 16 MiB of value slots that a MiB of bytes becomes as a JSON list of numbers
// among them, and up to 64 MiB of free heap is kept for the next large call. Limits the user
// set for the C library are left as they are.
void keep_large_blocks_in_heap() {
#if defined(__GLIBC__)
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    if (tunables != nullptr && std::strstr(tunables, "glibc.malloc.") != nullptr) {
        return;
    }
    constexpr int kMapAbove = 32 * 1024 * 1024;
    constexpr int kTrimAbove = 64 * 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, kMapAbove);
    mallopt(M_TRIM_THRESHOLD, kTrimAbove);
#endif
}

void serve_scheme(WebKitURISchemeRequest* request, gpointer) {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    auto owner = view ? GtkWebView::from_widget(view) : nullptr;
    if (owner == nullptr) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no web view");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    owner->handle_scheme_request(request);
}

// One engine context per profile folder, reused by every web view of that folder, with the
// schemes already registered on it.
class WebContextStore {
public:
    WebKitWebContext* context_for(const WebViewOptions& options) {
        std::lock_guard lock(m_mutex);
        auto key = options.incognito ? std::string() : options.data_folder;
        auto found = m_contexts.find(key);
        if (found == m_contexts.end()) {
            found = m_contexts.emplace(key, Entry{create_context(options), {}}).first;
            if (options.automation && !m_automation_given) {
                webkit_web_context_set_automation_allowed(found->second.context.get(), TRUE);
            }
            m_automation_given = true;
        }
        Entry& entry = found->second;
        WebKitSecurityManager* security =
            webkit_web_context_get_security_manager(entry.context.get());
        for (const auto& scheme : options.schemes) {
            if (entry.schemes.insert(scheme).second) {
                webkit_web_context_register_uri_scheme(entry.context.get(), scheme.c_str(),
                                                       serve_scheme, nullptr, nullptr);
                // Secure, so that an https page may fetch it; CORS-enabled, so that the page
                // may POST with its own headers and read the answer's headers.
                webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
                webkit_security_manager_register_uri_scheme_as_cors_enabled(security,
                                                                            scheme.c_str());
            }
        }
        return entry.context.get();
    }

private:
    static GObjectPtr<WebKitWebContext> create_context(const WebViewOptions& options) {
        GObjectPtr<WebKitWebsiteDataManager> manager;
        if (options.incognito) {
            manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(
                webkit_website_data_manager_new_ephemeral());
        } else {
            std::string cache = options.data_folder + "/cache";
            manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(
                webkit_website_data_manager_new("base-data-directory", options.data_folder.c_str(),
                                                "base-cache-directory", cache.c_str(), nullptr));
            std::string cookies = options.data_folder + "/cookies.sqlite";
            webkit_cookie_manager_set_persistent_storage(
                webkit_website_data_manager_get_cookie_manager(manager.get()), cookies.c_str(),
                WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
        }
        // Certificates are always checked; a page with a bad certificate does not load.
        webkit_website_data_manager_set_tls_errors_policy(manager.get(),
                                                          WEBKIT_TLS_ERRORS_POLICY_FAIL);
        return GObjectPtr<WebKitWebContext>::adopt(
            webkit_web_context_new_with_website_data_manager(manager.get()));
    }

    struct Entry {
        GObjectPtr<WebKitWebContext> context;
        std::set<std::string> schemes;
    };
    std::mutex m_mutex;
    std::map<std::string, Entry> m_contexts;
    bool m_automation_given = false;
};

class GtkPlatform final : public Platform {
public:
    explicit GtkPlatform(std::shared_ptr<System> system) : m_system(std::move(system)) {}

    EventLoop& loop() override { return m_loop; }
    System& system() override { return *m_system; }

    std::vector<Monitor> monitors() override {
        VELTRUM_ASSERT_MAIN_THREAD();
        return screen_monitors(gdk_display_get_default());
    }

    CursorAnswer cursor_position() override {
        VELTRUM_ASSERT_MAIN_THREAD();
        return pointer_position(gdk_display_get_default(), pointer_window());
    }

    CreatedWindow create_window(const WindowOptions& window, WebViewOptions web_view,
                                WindowHandlers handlers) override {
        VELTRUM_ASSERT_MAIN_THREAD();
        if (auto refused = window_title_error(window.title)) {
            return {nullptr, *refused};
        }
        if (!window.app_id.empty()) {
            // A GTK window copies the program's name and class when it is made and gives them
            // to X11 as its class (WM_CLASS), which desktops match against the StartupWMClass of
            // the desktop entry; Wayland's app id is the program's name too.
            g_set_prgname(window.app_id.c_str());
            gdk_set_program_class(window.app_id.c_str());
        }
        WebKitWebContext* context = m_contexts.context_for(web_view);
        auto view = GtkWebView::create(context, std::move(web_view));
        auto native =
            std::make_shared<GtkNativeWindow>(window, std::move(view), std::move(handlers));
        return {native, {}};
    }

private:
    // The window whose frame the pointer's position is read against where the display server
    // tells no global positions: the active window, else the first one shown.
    static GtkWindow* pointer_window() {
        GList* toplevels = gtk_window_list_toplevels();
        GtkWindow* chosen = nullptr;
        for (GList* item = toplevels; item; item = item->next) {
            auto* window = GTK_WINDOW(item->data);
            if (gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL ||
                !gtk_widget_get_visible(GTK_WIDGET(window))) {
                continue;
            }
            if (gtk_window_is_active(window)) {
                chosen = window;
                break;
            }
            if (!chosen) {
                chosen = window;
            }
        }
        g_list_free(toplevels);
        return chosen;
    }

    std::shared_ptr<System> m_system;
    GtkEventLoop m_loop;
    WebContextStore m_contexts;
};

}  // namespace
}  // namespace gtk

PlatformStart create_platform(std::shared_ptr<System> system) {
    gtk::keep_large_blocks_in_heap();
    // In a Wayland session the client runs on X11 through XWayland where that is at hand: only
    // there can a window be placed, and the pointer found, in the screen's own coordinates,
    // which pages rely on. Without XWayland it runs on Wayland. GDK_BACKEND, when the user set
    // it, decides.
    if (g_getenv("GDK_BACKEND") == nullptr) {
        gdk_set_allowed_backends("x11,*");
    }
    if (!gtk_init_check(nullptr, nullptr)) {
        std::string reason = "cannot open display";
        for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY"}) {
            if (const char* value = g_getenv(name)) {
                reason.append(" ").append(name).append("=").append(value);
            }
        }
        return {nullptr, reason};
    }
    gtk::survive_x_errors();
    return {std::make_unique<gtk::GtkPlatform>(std::move(system)), {}};
}

}  // namespace veltrum::platform
