/*
 * Serves the ipc scheme from raw HTTP request to command answer. handle_ipc_request() settles
 * preflights, other methods, a missing web view and oversized bodies first, then lets
 * parse_ipc_request() build the invoke request and passes it to the dispatcher. The sink given to
 * the dispatcher turns the command's answer into the HTTP response. A parse failure comes back as
 * text and is sent with status 500.
 */
#include "bridge/scheme_handler.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "base/url.h"
#include "bridge/dispatcher.h"
#include "bridge/media_type.h"
#include "bridge/page_address.h"
#include "bridge/page_calls.h"
#include "bridge/responders.h"

namespace veltrum::bridge {

namespace {

// Header values the handler reads must be tab or printable ASCII.
bool is_visible_ascii(std::string_view value) {
    // An empty value passes. Bytes above 0x7e fail whether char is signed or not: as negative
    // numbers they miss the lower bound, otherwise the upper one.
    return std::all_of(value.begin(), value.end(),
                       [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7e); });
}

// One header name with its three failure texts, so that read_callback_id() serves both ids.
struct CallbackTexts {
    const char* header;
    const char* missing;
    const char* not_string;
    const char* not_numeric;
};

constexpr CallbackTexts kCallbackTexts{"Bridge-Callback", "missing Bridge-Callback header",
                                       "Bridge callback header value must be a string",
                                       "Bridge callback header value must be a numeric string"};
constexpr CallbackTexts kErrorTexts{"Bridge-Error", "missing Bridge-Error header",
                                    "Bridge error header value must be a string",
                                    "Bridge error header value must be a numeric string"};

// Reads one callback id header; answers the failure text or nothing.
std::optional<std::string> read_callback_id(const platform::HeaderList& headers,
                                            const CallbackTexts& texts, uint32_t& out) {
    const std::string* value = platform::find_header(headers, texts.header);
    if (!value) {
        return texts.missing;
    }
    if (!is_visible_ascii(*value)) {
        return texts.not_string;
    }
    if (!parse_u32(*value, out)) {
        return texts.not_numeric;
    }
    return std::nullopt;
}

}  // namespace

std::variant<InvokeRequest, std::string> parse_ipc_request(platform::HttpRequest request) {
    InvokeRequest invoke;

    auto address = url::Url::parse(request.url);
    if (!address) {
        return std::string("invalid request URL");
    }
    // One leading slash is dropped before decoding, so an encoded slash stays part of the name:
    // "/%2Fx" gives "/x". Decoding can yield arbitrary bytes, hence the UTF-8 step after it.
    std::string path = address->pathname();
    if (!path.empty() && path.front() == '/') {
        path.erase(0, 1);
    }
    invoke.command = url::to_valid_utf8(url::percent_decode(path));

    // A missing header, or one with other characters, leaves this default and the body is taken as
    // raw bytes. A readable value that does not parse is refused instead.
    std::string content_type = "application/octet-stream";
    const std::string* content_type_header = platform::find_header(request.headers, "Content-Type");
    if (content_type_header && is_visible_ascii(*content_type_header)) {
        auto media_type = parse_media_type(*content_type_header);
        if (!media_type) {
            return std::string("unknown content type");
        }
        // The essence leaves parameters out, so "application/json; charset=utf-8" still matches
        // the JSON branch below.
        content_type = media_type->essence();
    }

    // Only presence and characters are checked here; whether the key is right is the dispatcher's
    // decision, reported as Dispatched::WrongKey.
    const std::string* key = platform::find_header(request.headers, "Bridge-Invoke-Key");
    if (!key) {
        return std::string("missing Bridge-Invoke-Key header");
    }
    if (!is_visible_ascii(*key)) {
        return std::string("Bridge invoke key header value must be a string");
    }
    invoke.invoke_key = *key;

    const std::string* origin = platform::find_header(request.headers, "Origin");
    if (!origin) {
        return std::string("missing Origin header");
    }
    if (!is_visible_ascii(*origin)) {
        return std::string("Origin header value must be a string");
    }
    auto origin_url = parse_page_address(*origin);
    if (!origin_url) {
        return std::string("Origin header is not a valid URL");
    }
    invoke.origin = std::move(*origin_url);

    if (auto failure = read_callback_id(request.headers, kCallbackTexts, invoke.callback)) {
        return *failure;
    }
    if (auto failure = read_callback_id(request.headers, kErrorTexts, invoke.error)) {
        return *failure;
    }

    if (content_type == "application/octet-stream") {
        invoke.body = RawBytes{std::move(request.body)};
    } else if (content_type == "application/json") {
        // An empty JSON body counts as an object without members rather than as a parse failure.
        if (request.body.empty()) {
            invoke.body = Json::object();
        } else {
            auto parsed = parse_json(request.body);
            if (auto* failure = std::get_if<std::string>(&parsed)) {
                return std::move(*failure);
            }
            invoke.body = std::move(std::get<Json>(parsed));
        }
    } else {
        return "content type " + content_type + " is not implemented";
    }

    // Moved last, because the header pointers above point into this list and the callback ids are
    // read from it.
    invoke.headers = std::move(request.headers);
    return invoke;
}

void handle_ipc_request(platform::HttpRequest request, platform::SchemeResponder respond,
                        std::optional<CallSite> site, Dispatcher& dispatcher) {
    // Answered before the web view is looked at, so a preflight succeeds even when `site` is
    // empty. The extra header lets the page send the Bridge- headers on its POST.
    if (request.method == "OPTIONS") {
        platform::HttpResponse response;
        response.status = 200;
        response = with_cors_headers(std::move(response));
        response.headers.emplace_back("Access-Control-Allow-Headers", "*");
        respond(std::move(response));
        return;
    }
    if (request.method != "POST") {
        respond(text_response(405, "only POST and OPTIONS are allowed"));
        return;
    }
    if (!site) {
        respond(text_response(500, "failed to acquire webview reference"));
        return;
    }
    // Tested before parsing, so a cut or absent body is never read as a JSON error. A missing web
    // view takes precedence and gives 500, not 413.
    if (request.body_too_large) {
        respond(text_response(413, std::string(kRequestTooLargeText)));
        return;
    }
    auto parsed = parse_ipc_request(std::move(request));
    if (auto* failure = std::get_if<std::string>(&parsed)) {
        respond(text_response(500, std::move(*failure)));
        return;
    }
    // Shared because two places may answer: the sink handed to the dispatcher, which keeps the
    // responder alive as long as it exists, and the wrong-key branch below.
    auto responder = std::make_shared<platform::SchemeResponder>(std::move(respond));
    Dispatched dispatched = dispatcher.dispatch(
        std::move(std::get<InvokeRequest>(parsed)), std::move(*site),
        [responder](InvokeAnswer answer) { (*responder)(scheme_answer(std::move(answer))); });
    if (dispatched == Dispatched::WrongKey) {
        // The engine's exchange is closed so that nothing is held for it, but the page learns
        // nothing: without the access-control headers the engine hands it a network error.
        (*responder)(
            platform::HttpResponse{.status = 403, .reason = {}, .headers = {}, .body = {}});
    }
}

}  // namespace veltrum::bridge
