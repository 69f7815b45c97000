#pragma once

// What the WebView2 adapter does without the engine running: the requests of the served
// schemes turned into the platform's HttpRequest and the answers back, the deferral that keeps
// a request open until its answer, the filter strings, the browser arguments. Each works on the
// few engine interfaces it is given, so tests drive it with small fakes of them.

#include <windows.h>

#include <WebView2.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/http.h"
#include "platform/win32/com_ptr.h"

namespace veltrum::platform::win32 {

// --- The environment --------------------------------------------------------------------------

// A proxy for the engine: its kind and its address.
struct BrowserProxy {
    enum class Kind { Http, Socks5 };
    Kind kind = Kind::Http;
    std::string host;
    uint16_t port = 0;
};

// The engine's command-line arguments: the default features switched off, media that may play
// without a user gesture and the proxy, if any; configured arguments replace all of it.
std::string browser_arguments(const std::optional<std::string>& configured,
                              const std::optional<BrowserProxy>& proxy);

// The engine's error as text: the system's message for it (or "unknown error") and its code in
// hex, "File not found (0x80070002)".
std::string hresult_text(HRESULT result);

// --- Served schemes ---------------------------------------------------------------------------

// The filter under which the engine hands over every request of `scheme` (https, or http when
// `https` is off): "https://ipc.*".
std::string resource_filter(std::string_view scheme, bool https);

// The served scheme that `url` is a request of: the one whose origin is exactly
// https://<scheme>.localhost (no other host, no port). The filter also matches addresses on
// other hosts that merely begin with the same name (https://ipc.example.com); those are no
// requests of ours and go to the network as the page asked.
std::optional<std::string> served_scheme(std::string_view url,
                                         const std::vector<std::string>& schemes, bool https);

// Every header of a request, in the engine's order.
HeaderList read_headers(ICoreWebView2HttpRequestHeaders* headers);

// Reads a request body of at most `max_body` bytes. Nothing when the stream fails; a longer
// body is not read to its end and sets `too_large`.
std::optional<std::string> read_body(IStream* content, std::size_t max_body, bool& too_large);

// The request as the scheme handler takes it, or nothing when the engine's request cannot be
// read (it is then answered 400 "Bad Request").
std::optional<HttpRequest> read_request(ICoreWebView2WebResourceRequest* request,
                                        std::size_t max_body);

// The standard reason phrase of an HTTP status ("OK", "Not Found"), or "Unknown".
std::string_view reason_phrase(int status);

// The headers of an answer in the form the engine takes: "Name: value" lines joined by CR LF.
// A header whose name is not a token or whose value holds a line break or a NUL is left out
// rather than let it make another header of its own.
std::string response_header_text(const HeaderList& headers);

// The engine's response for `response`, made by `environment`; null when it refuses.
ComPtr<ICoreWebView2WebResourceResponse> make_response(ICoreWebView2Environment* environment,
                                                       const HttpResponse& response);

// --- Scripts --------------------------------------------------------------------------------

// Script text for the engine: UTF-8 to UTF-16, with each byte that is not part of well-formed
// UTF-8 read as U+FFFD (as the engine reads such bytes in a page).
std::wstring script_text(std::string_view text);

// `text` as a JavaScript string literal in double quotes: quotes, backslashes, control
// characters, NUL and the line separators U+2028 and U+2029 escaped.
std::wstring js_string_literal(std::wstring_view text);

// A script that calls a function of `body` with one parameter per argument, named by the
// argument's first member and given its second as a string.
std::wstring function_call_script(
    std::string_view body, const std::vector<std::pair<std::string, std::string>>& arguments);

// --- The deferral ---------------------------------------------------------------------------

// A request of a served scheme that is answered later: it holds the engine's deferral until
// answer() completes it, exactly once. One that goes unanswered (its responder was dropped)
// is completed as a failed request (500), so the engine never waits for it forever.
class DeferredAnswer {
public:
    // Takes the event's deferral; `arguments` and `environment` must be the event's own.
    DeferredAnswer(ComPtr<ICoreWebView2Environment> environment,
                   ComPtr<ICoreWebView2WebResourceRequestedEventArgs> arguments);
    ~DeferredAnswer();
    DeferredAnswer(const DeferredAnswer&) = delete;
    DeferredAnswer& operator=(const DeferredAnswer&) = delete;

    // False when the engine gave no deferral (the request is then answered at once).
    bool deferred() const { return static_cast<bool>(m_deferral); }

    // Sets the response and completes the request. Later calls do nothing.
    void answer(const HttpResponse& response);

private:
    ComPtr<ICoreWebView2Environment> m_environment;
    ComPtr<ICoreWebView2WebResourceRequestedEventArgs> m_arguments;
    ComPtr<ICoreWebView2Deferral> m_deferral;
    bool m_answered = false;
};

}  // namespace veltrum::platform::win32
