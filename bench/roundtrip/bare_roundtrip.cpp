// The bare engine side of the round-trip benchmark: WebKitGTK with no code of ours in the path.
//
// It opens one window whose web view loads the benchmark page from the local HTTPS service and
// answers the page in the plainest way the engine allows:
// - the scheme "bare" (registered as secure and CORS-enabled, as the client registers its own
//   schemes) answers POST /small with a fixed small JSON text, POST /echo with the request's own
//   body, POST /bytes and POST /fetch with a fixed block of bytes, and OPTIONS with the
//   access-control headers;
// - the script message handler "bare" in the page's own world takes a text whose first letter
//   names the answer and answers by evaluating a prepared script in the page (or, for an echo,
//   a script made of the number that follows the letter).
// The page runs the cases and reports its timings to the service; run.mjs then ends this program.
//
// Usage: veltrum_bare_roundtrip <page address> [answer size in bytes, default 1048576]

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* kSmallAnswer = "\"4.0.0\"";

// What the handlers answer with; built once, before the page loads, so that no answer is made
// while a case is timed.
struct Answers {
    GBytes* small = nullptr;
    GBytes* block = nullptr;
    std::string small_script;
    std::string block_script;
    std::string fetch_script;
};

Answers g_answers;

std::string block_as_json_parse_script(const guint8* data, std::size_t size) {
    // The answer as the page must receive it by script: a JSON array of the byte values, given to
    // JSON.parse inside a single-quoted literal (the array holds no quote or backslash).
    std::string script = "window.__bareAnswer(JSON.parse('[";
    script.reserve(script.size() + size * 4 + 8);
    for (std::size_t i = 0; i < size; ++i) {
        if (i != 0) {
            script += ',';
        }
        script += std::to_string(data[i]);
    }
    script += "]'))";
    return script;
}

void build_answers(std::size_t size) {
    auto* data = static_cast<guint8*>(g_malloc(size));
    for (std::size_t i = 0; i < size; ++i) {
        data[i] = static_cast<guint8>((i * 31 + 7) & 0xff);
    }
    g_answers.block_script = block_as_json_parse_script(data, size);
    g_answers.block = g_bytes_new_take(data, size);
    g_answers.small =
        g_bytes_new_static(kSmallAnswer, std::char_traits<char>::length(kSmallAnswer));
    g_answers.small_script = "window.__bareAnswer(\"4.0.0\")";
    g_answers.fetch_script = "window.__bareFetch()";
}

// Reads the request body, as any handler that takes a payload must; only an echo keeps it.
std::string read_body(WebKitURISchemeRequest* request, bool keep) {
    std::string kept;
    GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
    if (body == nullptr) {
        return kept;
    }
    char buffer[16384];
    gsize read = 0;
    while (g_input_stream_read_all(body, buffer, sizeof buffer, &read, nullptr, nullptr)) {
        if (keep) {
            kept.append(buffer, read);
        }
        if (read != sizeof buffer) {
            break;
        }
    }
    g_object_unref(body);
    return kept;
}

void answer(WebKitURISchemeRequest* request, guint status, GBytes* body, const char* content_type) {
    GInputStream* stream =
        body ? g_memory_input_stream_new_from_bytes(body) : g_memory_input_stream_new();
    gint64 length = body ? static_cast<gint64>(g_bytes_get_size(body)) : 0;
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, status, nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
    soup_message_headers_append(headers, "Access-Control-Expose-Headers", "Bridge-Response");
    if (content_type != nullptr) {
        webkit_uri_scheme_response_set_content_type(response, content_type);
        soup_message_headers_append(headers, "Content-Type", content_type);
        soup_message_headers_append(headers, "Bridge-Response", "ok");
    } else {
        soup_message_headers_append(headers, "Access-Control-Allow-Headers", "*");
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    if (method != nullptr && g_strcmp0(method, "OPTIONS") == 0) {
        answer(request, 200, nullptr, nullptr);
        return;
    }
    const bool echo = g_strcmp0(path, "/echo") == 0;
    std::string body = read_body(request, echo);
    if (echo) {
        GBytes* text = g_bytes_new(body.data(), body.size());
        answer(request, 200, text, "application/json");
        g_bytes_unref(text);
    } else if (g_strcmp0(path, "/small") == 0) {
        answer(request, 200, g_answers.small, "application/json");
    } else if (g_strcmp0(path, "/bytes") == 0 || g_strcmp0(path, "/fetch") == 0) {
        answer(request, 200, g_answers.block, "application/octet-stream");
    } else {
        GBytes* text = g_bytes_new_static("not found", 9);
        answer(request, 404, text, "text/plain");
        g_bytes_unref(text);
    }
}

void evaluate(WebKitWebView* view, const std::string& script) {
    webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
}

// The page posts a text whose first letter names the answer: "s" the small text, "b" the block
// written into the answer script, "n" a notice after which the page fetches the block by the
// scheme, "e" an echo of the number that follows the letter, "c" the small text handed to the
// window callback property whose id follows the letter, by a script of the bridge's callback
// form made for that id. The whole text crosses to this side, as a real message does.
void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* view = static_cast<WebKitWebView*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) {
        return;
    }
    GBytes* text = jsc_value_to_string_as_bytes(value);
    gsize size = 0;
    const auto* chars = static_cast<const char*>(g_bytes_get_data(text, &size));
    char kind = size > 0 ? chars[0] : '\0';
    unsigned long id = kind == 'e' || kind == 'c' ? std::strtoul(chars + 1, nullptr, 10) : 0;
    g_bytes_unref(text);
    switch (kind) {
        case 's':
            evaluate(view, g_answers.small_script);
            break;
        case 'b':
            evaluate(view, g_answers.block_script);
            break;
        case 'n':
            evaluate(view, g_answers.fetch_script);
            break;
        case 'e':
            evaluate(view, "window.__bareEcho(" + std::to_string(id) + ")");
            break;
        case 'c': {
            std::string name = "\"_" + std::to_string(id) + "\"";
            evaluate(view, "\nif (Object.prototype.hasOwnProperty.call(window, " + name +
                               ")) { window[" + name + "](\"4.0.0\"); } else { console.warn(" +
                               "\"no callback for id " + std::to_string(id) + "\"); }");
            break;
        }
        default:
            break;
    }
}

gboolean on_signal(gpointer) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <page address> [answer size in bytes]\n", argv[0]);
        return 2;
    }
    std::size_t size = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1048576;
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "cannot open display\n");
        return 1;
    }
    build_answers(size);

    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new_ephemeral();
    webkit_website_data_manager_set_tls_errors_policy(manager, WEBKIT_TLS_ERRORS_POLICY_FAIL);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    webkit_web_context_register_uri_scheme(context, "bare", on_scheme_request, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "bare");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bare");

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler(content, "bare");
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "user-content-manager", content, nullptr));
    g_signal_connect(content, "script-message-received::bare", G_CALLBACK(on_message), view);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "bare round trip");
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    g_unix_signal_add(SIGTERM, on_signal, nullptr);
    g_unix_signal_add(SIGINT, on_signal, nullptr);
    gtk_widget_show_all(window);

    webkit_web_view_load_uri(view, argv[1]);
    gtk_main();

    g_signal_handlers_disconnect_by_data(content, view);
    g_object_unref(content);
    g_object_unref(context);
    g_bytes_unref(g_answers.small);
    g_bytes_unref(g_answers.block);
    return 0;
}
