/*
 * Translates between the engine's COM requests and the program's HttpRequest and HttpResponse, and
 * builds the argument, filter and script texts for the engine. read_request collects the method,
 * URL, headers and body through read_headers and read_body. The answer goes back through
 * DeferredAnswer, which holds the event's deferral, has make_response build the COM response, and
 * completes the request once, with a 500 if nobody answered. Scripts come from
 * function_call_script, which escapes argument values as string literals.
 */
#include "platform/win32/webview2_requests.h"

#include <shlwapi.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <limits>
#include <utility>

#include "platform/win32/win32_text.h"

namespace veltrum::platform::win32 {
namespace {

// A further feature belongs in this list and not in a second switch: Chromium uses only the last
// instance of a repeated switch.
constexpr std::string_view kDefaultArguments =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";
// Media may start without a user gesture: the service plays notification sounds.
constexpr std::string_view kAutoplay = " --autoplay-policy=no-user-gesture-required";
// A chunk of a request body read at a time.
constexpr ULONG kReadChunk = 64 * 1024;

// The characters that HTTP allows in a token such as a header name. The ranges are plain ASCII, so
// the locale has no effect and bytes above 0x7F are refused.
bool is_token_char(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view text) {
    // The test for empty is needed because all_of holds for an empty range.
    return !text.empty() && std::all_of(text.begin(), text.end(), is_token_char);
}

// Only the first text is folded, and only A to Z, so the second must already be in lower case:
// "HTTP" matches "http", but not the other way round.
bool lower_equal(std::string_view text, std::string_view lower) {
    return text.size() == lower.size() &&
           std::equal(text.begin(), text.end(), lower.begin(), [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
           });
}

}  // namespace

std::string browser_arguments(const std::optional<std::string>& configured,
                              const std::optional<BrowserProxy>& proxy) {
    if (configured) {
        return *configured;
    }
    std::string arguments(kDefaultArguments);
    arguments += kAutoplay;
    if (proxy) {
        arguments += proxy->kind == BrowserProxy::Kind::Http ? " --proxy-server=http://"
                                                             : " --proxy-server=socks5://";
        arguments += proxy->host + ":" + std::to_string(proxy->port);
    }
    return arguments;
}

std::string hresult_text(HRESULT result) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
    auto message_of = [](DWORD id) {
        wchar_t* message = nullptr;
        const DWORD length =
            FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, id, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
        std::string text;
        if (length > 0 && message != nullptr) {
            text = narrow(std::wstring_view(message, length));
        }
        // The system allocated the message with LocalAlloc. After a failed lookup the pointer is
        // still null, which LocalFree accepts.
        LocalFree(message);
        // System messages end in a full stop and a line break. "Access is denied." with its line
        // break becomes "Access is denied", so the code can follow in brackets.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                                 text.back() == '.')) {
            text.pop_back();
        }
        return text;
    };
    std::string text = message_of(static_cast<DWORD>(result));
    // A system error wrapped as an engine error: the system has a message for its own code.
    if (text.empty() && HRESULT_FACILITY(result) == FACILITY_WIN32) {
        // For 0x80070002 this looks up 2, the low 16 bits.
        text = message_of(static_cast<DWORD>(HRESULT_CODE(result)));
    }
    return (text.empty() ? std::string("unknown error") : text) + " (" + code + ")";
}

std::string resource_filter(std::string_view scheme, bool https) {
    std::string filter = https ? "https" : "http";
    filter += "://";
    filter += scheme;
    filter += ".*";
    return filter;
}

std::optional<std::string> served_scheme(std::string_view url,
                                         const std::vector<std::string>& schemes, bool https) {
    const std::string_view prefix = https ? "https://" : "http://";
    if (url.size() < prefix.size() || !lower_equal(url.substr(0, prefix.size()), prefix)) {
        return std::nullopt;
    }
    std::string_view rest = url.substr(prefix.size());
    // The host ends at the path, the query or the fragment; a port or user information
    // (":" or "@") leaves it as no origin of ours.
    const std::size_t end = rest.find_first_of("/?#");
    // Without a path, query or fragment, end is npos and substr takes the whole rest.
    const std::string_view authority = rest.substr(0, end);
    for (const auto& scheme : schemes) {
        if (lower_equal(authority, scheme + ".localhost")) {
            return scheme;
        }
    }
    return std::nullopt;
}

// Failures are not reported: a header that cannot be read is skipped, and a failing iterator ends
// the list with what was gathered so far.
HeaderList read_headers(ICoreWebView2HttpRequestHeaders* headers) {
    HeaderList list;
    ComPtr<ICoreWebView2HttpHeadersCollectionIterator> iterator;
    if (headers == nullptr || FAILED(headers->GetIterator(iterator.put())) || !iterator) {
        return list;
    }
    BOOL has_current = FALSE;
    while (SUCCEEDED(iterator->get_HasCurrentHeader(&has_current)) && has_current) {
        // Declared inside the loop so that both texts are freed in each round.
        CoTaskText name;
        CoTaskText value;
        if (SUCCEEDED(iterator->GetCurrentHeader(name.put(), value.put()))) {
            list.emplace_back(name.utf8(), value.utf8());
        }
        BOOL has_next = FALSE;
        if (FAILED(iterator->MoveNext(&has_next)) || !has_next) {
            break;
        }
    }
    return list;
}

// Null means that a read failed. An empty text means no body or one over the limit, and only
// too_large tells these apart.
std::optional<std::string> read_body(IStream* content, std::size_t max_body, bool& too_large) {
    too_large = false;
    std::string body;
    if (content == nullptr) {
        return body;
    }
    for (;;) {
        const std::size_t at = body.size();
        if (at > max_body) {
            // One byte past the limit has been read: the body is longer than the handler takes.
            too_large = true;
            return std::string();
        }
        // Asks for up to one byte more than the limit, so that a body of exactly max_body bytes
        // can be told from a longer one. With a limit of 100000 the first read asks for 65536
        // bytes and the second for 34465; if both are filled, the size is 100001 and the check
        // above refuses the body.
        const std::size_t want = std::min<std::size_t>(kReadChunk, max_body - at + 1);
        body.resize(at + want);
        ULONG got = 0;
        const HRESULT result = content->Read(body.data() + at, static_cast<ULONG>(want), &got);
        if (FAILED(result)) {
            return std::nullopt;
        }
        // A read may give fewer bytes than asked, so the text is cut back to what arrived. A short
        // read alone does not end the body; S_FALSE or zero bytes does.
        body.resize(at + got);
        if (result == S_FALSE || got == 0) {
            return body;
        }
    }
}

// A missing method or URL, or a body that cannot be read, gives null, while missing headers only
// leave the list empty. A body over the limit still gives a request, with an empty body and
// body_too_large set, so the caller must check that flag.
std::optional<HttpRequest> read_request(ICoreWebView2WebResourceRequest* request,
                                        std::size_t max_body) {
    if (request == nullptr) {
        return std::nullopt;
    }
    HttpRequest http;
    CoTaskText method;
    CoTaskText uri;
    if (FAILED(request->get_Method(method.put())) || method.empty() ||
        FAILED(request->get_Uri(uri.put())) || uri.empty()) {
        return std::nullopt;
    }
    http.method = method.utf8();
    http.url = uri.utf8();
    ComPtr<ICoreWebView2HttpRequestHeaders> headers;
    if (SUCCEEDED(request->get_Headers(headers.put()))) {
        http.headers = read_headers(headers.get());
    }
    ComPtr<IStream> content;
    if (FAILED(request->get_Content(content.put()))) {
        return std::nullopt;
    }
    auto body = read_body(content.get(), max_body, http.body_too_large);
    if (!body) {
        return std::nullopt;
    }
    http.body = std::move(*body);
    return http;
}

std::string_view reason_phrase(int status) {
    struct Phrase {
        int status;
        std::string_view text;
    };
    static constexpr Phrase kPhrases[] = {
        {200, "OK"},
        {201, "Created"},
        {204, "No Content"},
        {206, "Partial Content"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {304, "Not Modified"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {413, "Payload Too Large"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {503, "Service Unavailable"},
    };
    for (const auto& phrase : kPhrases) {
        if (phrase.status == status) {
            return phrase.text;
        }
    }
    return "Unknown";
}

std::string response_header_text(const HeaderList& headers) {
    std::string text;
    for (const auto& [name, value] : headers) {
        // A line break in a value would start a header of its own, so such a header is left out
        // whole and the others stay. The explicit length 3 is needed because the set contains a
        // null, where a plain literal would end.
        if (!is_token(name) ||
            value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
            continue;
        }
        // The break goes between headers, not after the last: A with 1 and B with 2 give "A: 1", a
        // line break, and "B: 2".
        if (!text.empty()) {
            text += "\r\n";
        }
        text += name;
        text += ": ";
        text += value;
    }
    return text;
}

ComPtr<ICoreWebView2WebResourceResponse> make_response(ICoreWebView2Environment* environment,
                                                       const HttpResponse& response) {
    ComPtr<ICoreWebView2WebResourceResponse> made;
    // SHCreateMemStream takes the size as a UINT, so the cast below would cut a longer body short.
    if (environment == nullptr || response.body.size() > std::numeric_limits<UINT>::max()) {
        return made;
    }
    const std::string reason =
        response.reason.empty() ? std::string(reason_phrase(response.status)) : response.reason;
    // Texts that are not valid UTF-8 become empty rather than fail the whole answer.
    const std::wstring reason_text = wide(reason).value_or(std::wstring());
    const std::wstring header_text =
        wide(response_header_text(response.headers)).value_or(std::wstring());
    // The stream gets its own copy of the bytes, so the response's body need not outlive this
    // call.
    auto stream = ComPtr<IStream>::adopt(
        SHCreateMemStream(reinterpret_cast<const BYTE*>(response.body.data()),
                          static_cast<UINT>(response.body.size())));
    if (!stream) {
        return made;
    }
    // The result code is not looked at; callers recognise a failure by the null handle.
    environment->CreateWebResourceResponse(stream.get(), response.status, reason_text.c_str(),
                                           header_text.c_str(), made.put());
    return made;
}

std::wstring script_text(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    // Without MB_ERR_INVALID_CHARS the conversion puts U+FFFD for what is not UTF-8.
    const int size = static_cast<int>(std::min<std::size_t>(text.size(), INT_MAX));
    // The first call measures and the second fills. The size is passed explicitly, so no
    // terminating null is counted or written.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring converted(static_cast<std::size_t>(std::max(length, 0)), L'\0');
    if (length > 0) {
        MultiByteToWideChar(CP_UTF8, 0, text.data(), size, converted.data(), length);
    }
    return converted;
}

std::wstring js_string_literal(std::wstring_view text) {
    constexpr std::wstring_view kHex = L"0123456789abcdef";
    std::wstring literal;
    literal.reserve(text.size() + 2);
    literal += L'"';
    for (wchar_t c : text) {
        if (c == L'"' || c == L'\\') {
            literal += L'\\';
            literal += c;
        } else if (c == L'\n') {
            literal += L"\\n";
        } else if (c < 0x20 || c == 0x2028 || c == 0x2029) {
            const auto code = static_cast<unsigned>(c);
            literal += L"\\u";
            // Writes four hex digits, the highest first: 0x2028 gives 2, 0, 2, 8 at the shifts 12,
            // 8, 4 and 0, and a tab gives 0009.
            for (int shift = 12; shift >= 0; shift -= 4) {
                literal += kHex[(code >> shift) & 0xFU];
            }
        } else {
            literal += c;
        }
    }
    literal += L'"';
    return literal;
}

std::wstring function_call_script(
    std::string_view body, const std::vector<std::pair<std::string, std::string>>& arguments) {
    std::wstring names;
    std::wstring values;
    for (const auto& [name, value] : arguments) {
        // The test on names sets the separators of both lists, so they stay in step as long as no
        // argument name is empty.
        if (!names.empty()) {
            names += L", ";
            values += L", ";
        }
        names += script_text(name);
        values += js_string_literal(script_text(value));
    }
    // The body "return a;" with the argument a = x becomes a function (a) around that body, called
    // with ("x"). Only values are escaped; names and body go in as code, so names must be valid
    // identifiers. The line break after the body keeps a closing line comment in it from
    // swallowing the brace.
    return L"(function (" + names + L") {\n" + script_text(body) + L"\n})(" + values + L");";
}

DeferredAnswer::DeferredAnswer(ComPtr<ICoreWebView2Environment> environment,
                               ComPtr<ICoreWebView2WebResourceRequestedEventArgs> arguments)
    : m_environment(std::move(environment)), m_arguments(std::move(arguments)) {
    if (m_arguments) {
        // The deferral keeps the request open after the event handler returns, so that answer can
        // come later.
        m_arguments->GetDeferral(m_deferral.put());
    }
}

DeferredAnswer::~DeferredAnswer() {
    // A responder that goes without answering would leave the page waiting on an open deferral, so
    // the request is failed here.
    if (!m_answered) {
        answer(HttpResponse{.status = 500, .reason = {}, .headers = {}, .body = {}});
    }
}

void DeferredAnswer::answer(const HttpResponse& response) {
    if (m_answered) {
        return;
    }
    // Set before the engine is called, so that a second answer, or the destructor, finds the
    // request already dealt with.
    m_answered = true;
    if (m_arguments) {
        auto made = make_response(m_environment.get(), response);
        if (!made && response.status != 500) {
            // The engine refused this answer (a body over 4 GiB, say): the request fails
            // rather than reach the network.
            made =
                make_response(m_environment.get(),
                              HttpResponse{.status = 500, .reason = {}, .headers = {}, .body = {}});
        }
        if (made) {
            m_arguments->put_Response(made.get());
        }
    }
    // Must come after put_Response: Complete lets the engine go on with whatever response the
    // arguments hold by then.
    if (m_deferral) {
        m_deferral->Complete();
    }
    // The engine's objects go as soon as the request is done, not when the responder goes.
    m_deferral.reset();
    m_arguments.reset();
    m_environment.reset();
}

}  // namespace veltrum::platform::win32
