// The WebView2 adapter's work that needs no engine (Windows build only; run under Wine, which
// has no WebView2 runtime): the served schemes' requests and answers, the deferral's life, the
// filter strings, the browser arguments, the scripts and the environment's options, driven
// through small fakes of the engine's interfaces they touch.
#include <gtest/gtest.h>
#include <windows.h>

#include <shlwapi.h>

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/win32/com_callback.h"
#include "platform/win32/com_object.h"
#include "platform/win32/webview2_environment.h"
#include "platform/win32/webview2_requests.h"
#include "platform/win32/win32_text.h"

namespace veltrum::platform {
namespace {

using win32::ComPtr;

// A fake of `Interface`: counted references and the interface under its IID, as the
// program's own objects have them.
template <typename Interface>
using Fake = win32::ComObject<Interface>;

// Text handed out the way the engine's getters do it: allocated with the COM task allocator and
// owned by the receiver, who frees it. If the copy fails, the expectation records it and the
// result may be null.
LPWSTR co_text(const std::wstring& text) {
    LPWSTR copy = nullptr;
    EXPECT_EQ(win32::co_task_copy(text, &copy), S_OK);
    return copy;
}

// The receiving side of the same rule: the text is copied before it is freed, and must not be used
// by the caller afterwards. A null pointer reads as an empty string, and freeing it does nothing.
std::wstring take(LPWSTR text) {
    std::wstring copy = text != nullptr ? text : L"";
    CoTaskMemFree(text);
    return copy;
}

// SHCreateMemStream copies the bytes, so the string may go away at once. It returns a reference
// that belongs to the caller, and adopt takes it over without adding another.
ComPtr<IStream> memory_stream(const std::string& bytes) {
    return ComPtr<IStream>::adopt(SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()),
                                                    static_cast<UINT>(bytes.size())));
}

// Reads from the stream's present position to its end and leaves it there, so a second call on the
// same stream gives nothing. A null stream reads as empty, which is how an answer without a body
// looks.
std::string read_all(IStream* stream) {
    std::string bytes;
    char chunk[4096];
    ULONG got = 0;
    // The end of a stream is a successful read of zero bytes, so both the result and the count are
    // tested. A failing read ends the loop with what was collected so far.
    while (stream != nullptr && SUCCEEDED(stream->Read(chunk, sizeof chunk, &got)) && got > 0) {
        bytes.append(chunk, got);
    }
    return bytes;
}

// Walks its list with the one index m_at, starting on the first header, as the engine's iterator
// does. An empty list has no current header from the beginning.
class FakeHeaderIterator final : public Fake<ICoreWebView2HttpHeadersCollectionIterator> {
public:
    explicit FakeHeaderIterator(std::vector<std::pair<std::wstring, std::wstring>> headers)
        : ComObject(IID_ICoreWebView2HttpHeadersCollectionIterator),
          m_headers(std::move(headers)) {}
    HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) override {
        // Past the last header there is nothing to hand out, and the two texts are left untouched.
        // A reader has to ask get_HasCurrentHeader or heed MoveNext first.
        if (m_at >= m_headers.size()) {
            return E_FAIL;
        }
        *name = co_text(m_headers[m_at].first);
        *value = co_text(m_headers[m_at].second);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL* has) override {
        *has = m_at < m_headers.size();
        return S_OK;
    }
    // Steps first and then tells whether a header is there. With two headers the first call
    // answers TRUE and the second FALSE.
    HRESULT STDMETHODCALLTYPE MoveNext(BOOL* has_next) override {
        ++m_at;
        *has_next = m_at < m_headers.size();
        return S_OK;
    }

private:
    // The iterator's own copy, so it stays valid after the headers object that made it is
    // released.
    std::vector<std::pair<std::wstring, std::wstring>> m_headers;
    std::size_t m_at = 0;
};

// Headers can be reached through the iterator alone. Looking one up by name gives E_NOTIMPL, so
// the tests pass only while read_request walks the list, which is also what preserves the order.
class FakeRequestHeaders final : public Fake<ICoreWebView2HttpRequestHeaders> {
public:
    explicit FakeRequestHeaders(std::vector<std::pair<std::wstring, std::wstring>> headers)
        : ComObject(IID_ICoreWebView2HttpRequestHeaders), m_headers(std::move(headers)) {}
    HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR, LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR,
                                         ICoreWebView2HttpHeadersCollectionIterator**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Contains(LPCWSTR, BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR) override { return E_NOTIMPL; }
    // A new iterator for each call, at the first header. The caller receives the reference it was
    // made with and has to release it.
    HRESULT STDMETHODCALLTYPE
    GetIterator(ICoreWebView2HttpHeadersCollectionIterator** iterator) override {
        *iterator = new FakeHeaderIterator(m_headers);
        return S_OK;
    }

private:
    std::vector<std::pair<std::wstring, std::wstring>> m_headers;
};

// A stream whose reading fails, as a body the engine cannot deliver would.
class FailingStream final : public Fake<IStream> {
public:
    FailingStream() : ComObject(IID_IStream) {}
    // Fails on the first read and leaves the count unset, so a reader must check the result before
    // it looks at the number of bytes.
    HRESULT STDMETHODCALLTYPE Read(void*, ULONG, ULONG*) override { return E_FAIL; }
    HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*,
                                     ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }
};

// The defaults describe a request that can be read: a POST with an address, no headers and no
// body. A test changes just the part it is about, so a refusal can be traced to that part.
struct RequestParts {
    std::wstring method = L"POST";
    // The escapes %3A and %7C stand for ':' and '|'. The tests expect the address to arrive with
    // them still escaped.
    std::wstring uri = L"https://ipc.localhost/plugin%3Aapp%7Cversion";
    std::vector<std::pair<std::wstring, std::wstring>> headers;
    // Left null, the request has no body at all, which differs from a stream of zero bytes but
    // must read the same.
    ComPtr<IStream> content;
    // Makes get_Uri fail, for the request whose address cannot be had.
    bool uri_fails = false;
};

// Hands out the parts it was given. Texts are fresh copies for each call, while the body is the
// same stream every time, so its reading position is shared between callers.
class FakeRequest final : public Fake<ICoreWebView2WebResourceRequest> {
public:
    explicit FakeRequest(RequestParts parts)
        : ComObject(IID_ICoreWebView2WebResourceRequest), m_parts(std::move(parts)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
        // The failure leaves the out pointer alone; there is no text to free in this case.
        if (m_parts.uri_fails) {
            return E_FAIL;
        }
        *uri = co_text(m_parts.uri);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override {
        *method = co_text(m_parts.method);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR) override { return E_NOTIMPL; }
    // By COM's rule a pointer handed out carries its own reference, so one is added here and the
    // request keeps its own. Without a body the call still succeeds and gives null.
    HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
        *content = m_parts.content.get();
        if (*content != nullptr) {
            (*content)->AddRef();
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) override {
        *headers = new FakeRequestHeaders(m_parts.headers);
        return S_OK;
    }

private:
    RequestParts m_parts;
};

// The request is made with one reference, which the returned pointer owns. Parts are taken by
// value and moved on, so a caller can pass a temporary or keep its own copy.
ComPtr<ICoreWebView2WebResourceRequest> fake_request(RequestParts parts) {
    return ComPtr<ICoreWebView2WebResourceRequest>::adopt(new FakeRequest(std::move(parts)));
}

// What the fakes of the answer's side saw.
struct Record {
    // Counts the responses the environment created, whereas responses_set counts those handed to
    // the event. A response may be made and never set, so the tests look at both.
    int responses_made = 0;
    int status = 0;
    std::wstring reason;
    std::wstring headers;
    std::string body;
    int responses_set = 0;
    // Calls of the deferral's Complete. The tests expect 1 on every way a request can end:
    // answered, dropped or refused.
    int completions = 0;
    // Set by a test beforehand, unlike the other fields: it makes the environment turn down every
    // response.
    bool refuse_responses = false;
};

// An object to be passed from the environment to the event, with no content of its own. What it
// would hold was already written to the Record when it was created.
class FakeResponse final : public Fake<ICoreWebView2WebResourceResponse> {
public:
    FakeResponse() : ComObject(IID_ICoreWebView2WebResourceResponse) {}
    HRESULT STDMETHODCALLTYPE get_Content(IStream**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_StatusCode(int*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_StatusCode(int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR) override { return E_NOTIMPL; }
};

// Makes responses and writes what they were made from into the shared Record, which lets a test
// check status, headers and body without a response that can be read back.
class FakeEnvironment final : public Fake<ICoreWebView2Environment> {
public:
    explicit FakeEnvironment(std::shared_ptr<Record> record)
        : ComObject(IID_ICoreWebView2Environment), m_record(std::move(record)) {}
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE
    CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                              ICoreWebView2WebResourceResponse** response) override {
        // Refuses before anything is recorded, so the counts and the status stay at 0 and no
        // response is handed out.
        if (m_record->refuse_responses) {
            return E_INVALIDARG;
        }
        ++m_record->responses_made;
        m_record->status = status;
        // The reason and the headers are plain pointers from the caller, so they are copied into
        // strings that outlive the call.
        m_record->reason = reason;
        m_record->headers = headers;
        // The body is read during the call and from the stream's present position, so whoever
        // fills the stream must pass it positioned at its start.
        m_record->body = read_all(content);
        *response = new FakeResponse();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(
        ICoreWebView2NewBrowserVersionAvailableEventHandler*, EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override {
        return E_NOTIMPL;
    }

private:
    std::shared_ptr<Record> m_record;
};

// Counts Complete and does not forbid a second call, so that a request completed twice shows up as
// 2 in the Record.
class FakeDeferral final : public Fake<ICoreWebView2Deferral> {
public:
    explicit FakeDeferral(std::shared_ptr<Record> record)
        : ComObject(IID_ICoreWebView2Deferral), m_record(std::move(record)) {}
    HRESULT STDMETHODCALLTYPE Complete() override {
        ++m_record->completions;
        return S_OK;
    }

private:
    std::shared_ptr<Record> m_record;
};

// The event's side of an answer: it gives out the deferral and takes the response. The request
// itself cannot be fetched from it; the tests of read_request make their own.
class FakeRequestedArguments final : public Fake<ICoreWebView2WebResourceRequestedEventArgs> {
public:
    explicit FakeRequestedArguments(std::shared_ptr<Record> record)
        : ComObject(IID_ICoreWebView2WebResourceRequestedEventArgs), m_record(std::move(record)) {}
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
        // Setting null sets no response, so it is not counted.
        if (response != nullptr) {
            ++m_record->responses_set;
        }
        return S_OK;
    }
    // The deferral shares this object's Record, so its completion is seen by the test even after
    // the deferral and the event are gone.
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
        *deferral = new FakeDeferral(m_record);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT*) override {
        return E_NOTIMPL;
    }

private:
    std::shared_ptr<Record> m_record;
};

// The environment and the event write to one Record, and the caller keeps a reference to it. The
// result is a unique_ptr so that a test can end the answer's life at a chosen moment and then look
// at what was recorded.
std::unique_ptr<win32::DeferredAnswer> deferred(const std::shared_ptr<Record>& record) {
    return std::make_unique<win32::DeferredAnswer>(
        ComPtr<ICoreWebView2Environment>::adopt(new FakeEnvironment(record)),
        ComPtr<ICoreWebView2WebResourceRequestedEventArgs>::adopt(
            new FakeRequestedArguments(record)));
}

// --- The environment's strings ---------------------------------------------------------------

TEST(WebView2Environment, BrowserArgumentsAreTheDefaultsThenTheProxyAndConfiguredOnesReplaceAll) {
    // Arguments used when nothing is configured. A proxy is appended to them, but a configured
    // text replaces the whole line, proxy included: "--lang=de" with a proxy given stays
    // "--lang=de". A configured empty string counts as configured and gives "", while no value
    // gives these defaults.
    const std::string defaults =
        "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection"
        " --autoplay-policy=no-user-gesture-required";
    struct Case {
        std::optional<std::string> configured;
        std::optional<win32::BrowserProxy> proxy;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, defaults},
        {std::nullopt, win32::BrowserProxy{win32::BrowserProxy::Kind::Http, "proxy.lan", 3128},
         defaults + " --proxy-server=http://proxy.lan:3128"},
        {std::nullopt, win32::BrowserProxy{win32::BrowserProxy::Kind::Socks5, "127.0.0.1", 1080},
         defaults + " --proxy-server=socks5://127.0.0.1:1080"},
        {std::string("--lang=de"),
         win32::BrowserProxy{win32::BrowserProxy::Kind::Http, "proxy.lan", 3128}, "--lang=de"},
        {std::string(), std::nullopt, ""},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(win32::browser_arguments(item.configured, item.proxy), item.expected);
    }
}

TEST(WebView2Environment, TheLanguageIsTheLocaleNameOfTheUsersUiLanguage) {
    // The low ten bits of a language identifier name the language and the bits above them the
    // regional variant. 0x0409 is language 0x09 with variant 1, "en-US"; 0x0009 has variant 0 and
    // stays "en".
    const std::vector<std::pair<unsigned short, std::string>> cases = {
        {0x0409, "en-US"},
        {0x0407, "de-DE"},
        {0x0414, "nb-NO"},
        {0x0009, "en"},  // a neutral language keeps its neutral name
    };
    for (const auto& [language, name] : cases) {
        EXPECT_EQ(win32::locale_name(language), name) << language;
    }
}

// The engine reads its options through getters that allocate, so each text is passed to take,
// which frees it before the same pointer is used for the next one.
TEST(WebView2Environment, TheOptionsObjectHandsBackWhatItWasMadeWith) {
    auto options = ComPtr<ICoreWebView2EnvironmentOptions>::adopt(
        new win32::EnvironmentOptions(L"--a --b", L"de-DE"));
    LPWSTR text = nullptr;
    ASSERT_EQ(options->get_AdditionalBrowserArguments(&text), S_OK);
    EXPECT_EQ(take(text), L"--a --b");
    ASSERT_EQ(options->get_Language(&text), S_OK);
    EXPECT_EQ(take(text), L"de-DE");
    // The runtime version the SDK was made for: the oldest runtime the environment takes.
    ASSERT_EQ(options->get_TargetCompatibleBrowserVersion(&text), S_OK);
    EXPECT_EQ(take(text), L"" VELTRUM_WEBVIEW2_TARGET_VERSION);
    // Starts as TRUE so that the FALSE below must have been written by the getter.
    BOOL single_sign_on = TRUE;
    ASSERT_EQ(options->get_AllowSingleSignOnUsingOSPrimaryAccount(&single_sign_on), S_OK);
    EXPECT_FALSE(single_sign_on);

    // The engine asks for the interface by its IID; other interfaces are not there.
    auto same = options.query<ICoreWebView2EnvironmentOptions>(IID_ICoreWebView2EnvironmentOptions);
    EXPECT_EQ(same.get(), options.get());
    EXPECT_FALSE(options.query<ICoreWebView2Environment>(IID_ICoreWebView2Environment));
}

TEST(WebView2Environment, AnEngineErrorReadsAsTheSystemsMessageWithItsCode) {
    // The macro wraps the Win32 code 2 into the HRESULT 0x80070002, which is the form the message
    // has to show in its brackets.
    const std::string missing = win32::hresult_text(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_NE(missing.find(" (0x80070002)"), std::string::npos) << missing;
    // Messages from the system usually end with a line break; the text must lose it, because the
    // code follows on the same line.
    EXPECT_EQ(missing.find('\n'), std::string::npos) << missing;
    // A code the system has no message for.
    EXPECT_EQ(win32::hresult_text(static_cast<HRESULT>(0xA0CE1234)), "unknown error (0xA0CE1234)");
}

// --- Served schemes ---------------------------------------------------------------------------

TEST(WebView2Schemes, TheFilterNamesTheSchemesServedForm) {
    // The flag chooses https or http. The part after "ipc." is a wildcard, so the filter also lets
    // through hosts such as ipc.example.com, and served_scheme has to decide afterwards which
    // requests belong to the program.
    EXPECT_EQ(win32::resource_filter("ipc", true), "https://ipc.*");
    EXPECT_EQ(win32::resource_filter("bridge", true), "https://bridge.*");
    EXPECT_EQ(win32::resource_filter("ipc", false), "http://ipc.*");
}

// The scheme's name must be followed by exactly ".localhost", and then by the end, a path, a query
// or a fragment. Letter case in the scheme and host is ignored, but a port, a user name or a
// longer host makes it a foreign address. A name that is not in the list, such as asset, is
// foreign as well.
TEST(WebView2Schemes, ARequestIsOursOnlyOnTheSchemesExactOrigin) {
    const std::vector<std::string> schemes = {"bridge", "ipc"};
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"https://ipc.localhost/plugin%3Aapp%7Cversion", "ipc"},
        {"https://ipc.localhost", "ipc"},
        {"https://ipc.localhost?x=1", "ipc"},
        {"https://IPC.LocalHost/x", "ipc"},
        {"HTTPS://bridge.localhost/index.html#top", "bridge"},
        // Matched by the filter, but on hosts or ports that are not ours.
        {"https://ipc.example.com/plugin%3Aapp%7Cversion", std::nullopt},
        {"https://ipc.localhost.example.com/", std::nullopt},
        {"https://ipc.localhost:8443/", std::nullopt},
        {"https://user@ipc.localhost/", std::nullopt},
        {"http://ipc.localhost/", std::nullopt},
        {"https://asset.localhost/", std::nullopt},
        {"https://ipc.localhos/", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [url, expected] : cases) {
        EXPECT_EQ(win32::served_scheme(url, schemes, true), expected) << url;
    }
    // The address refused above with https expected is accepted once http is the served form, so
    // exactly one of the two is ours at a time.
    EXPECT_EQ(win32::served_scheme("http://ipc.localhost/", schemes, false), "ipc");
}

// The engine's UTF-16 texts must come out as UTF-8, which the X-Name header checks with two-byte
// letters and a character that needs a surrogate pair.
TEST(WebView2Requests, ARequestArrivesWithMethodAddressHeadersInOrderAndBody) {
    RequestParts parts;
    parts.headers = {{L"Content-Type", L"application/json"},
                     {L"Bridge-Callback", L"12"},
                     {L"Origin", L"https://app.example"},
                     {L"X-Name", L"\u00e6\u00f8\U0001F600"}};
    parts.content = memory_stream("{\"a\":1}");
    // The fake is a temporary that lives until the end of this statement, so read_request may use
    // the pointer during the call but must return copies.
    auto http = win32::read_request(fake_request(std::move(parts)).get(), 1024);
    ASSERT_TRUE(http);
    EXPECT_EQ(http->method, "POST");
    EXPECT_EQ(http->url, "https://ipc.localhost/plugin%3Aapp%7Cversion");
    const HeaderList expected = {{"Content-Type", "application/json"},
                                 {"Bridge-Callback", "12"},
                                 {"Origin", "https://app.example"},
                                 {"X-Name", "\xC3\xA6\xC3\xB8\xF0\x9F\x98\x80"}};
    // The lists are compared element by element, so the order of the headers counts as well as
    // their content.
    EXPECT_EQ(http->headers, expected);
    EXPECT_EQ(http->body, "{\"a\":1}");
    EXPECT_FALSE(http->body_too_large);
}

TEST(WebView2Requests, BodiesAreReadUpToTheLimitAndABodyPastItIsMarkedNotRead) {
    struct Case {
        std::string body;
        std::size_t limit;
        bool too_large;
    };
    // 204,803 bytes. The odd three at the end also leave a last piece that does not fill a buffer
    // of even size.
    const std::string big(200 * 1024 + 3, 'b');  // more than one chunk of reading
    // The limit itself is still allowed: "abc" passes a limit of 3 and "abcd" does not. A limit of
    // 0 accepts an empty body.
    const std::vector<Case> cases = {
        {"", 0, false},           {"abc", 3, false},           {"abcd", 3, true},
        {big, big.size(), false}, {big, big.size() - 1, true},
    };
    for (const auto& item : cases) {
        RequestParts parts;
        parts.content = memory_stream(item.body);
        auto http = win32::read_request(fake_request(std::move(parts)).get(), item.limit);
        ASSERT_TRUE(http) << item.body.size() << " " << item.limit;
        EXPECT_EQ(http->body_too_large, item.too_large) << item.body.size() << " " << item.limit;
        // A body past the limit is dropped whole, not cut to its first bytes. The request is still
        // returned with its mark, so the caller can answer it.
        EXPECT_EQ(http->body, item.too_large ? std::string() : item.body);
    }
    // No body at all (a GET): an empty one.
    auto without = win32::read_request(fake_request(RequestParts{}).get(), 16);
    ASSERT_TRUE(without);
    EXPECT_EQ(without->body, "");
}

// Each request has one fault and is otherwise complete: a body whose stream fails, an address that
// cannot be fetched, and an empty method. A partly read request must not be returned in any of
// these cases.
TEST(WebView2Requests, ARequestThatCannotBeReadIsNoRequest) {
    RequestParts failing_body;
    failing_body.content = ComPtr<IStream>::adopt(new FailingStream());
    RequestParts no_address;
    no_address.uri_fails = true;
    RequestParts no_method;
    no_method.method = L"";
    // The loop goes over pointers because the parts are copied into fake_request by value, which
    // leaves the originals as they are.
    for (auto* parts : {&failing_body, &no_address, &no_method}) {
        EXPECT_FALSE(win32::read_request(fake_request(*parts).get(), 1024));
    }
    EXPECT_FALSE(win32::read_request(nullptr, 1024));
}

// --- Answers ----------------------------------------------------------------------------------

TEST(WebView2Answers, HeadersAreLinesAndOnesThatWouldMakeAnotherHeaderAreLeftOut) {
    EXPECT_EQ(win32::response_header_text({}), "");
    // Lines are joined by CR LF with none after the last one.
    EXPECT_EQ(win32::response_header_text({{"Content-Type", "application/json"},
                                           {"Bridge-Response", "ok"},
                                           {"Access-Control-Allow-Origin", "*"}}),
              "Content-Type: application/json\r\nBridge-Response: ok\r\n"
              "Access-Control-Allow-Origin: *");
    // Values with a line break or a NUL are left out together with their names, and so are names
    // that are empty or contain a space or a colon. An empty value is allowed, so E and F remain
    // of the eight. Without this, the value of A would add a Set-Cookie line of its own.
    EXPECT_EQ(win32::response_header_text({{"A", "1\r\nSet-Cookie: x=1"},
                                           {"B", "2\n"},
                                           {"C", std::string("3\0", 2)},
                                           {"Bad Name", "4"},
                                           {"", "5"},
                                           {"D:", "6"},
                                           {"E", ""},
                                           {"F", "7"}}),
              "E: \r\nF: 7");
}

TEST(WebView2Answers, AnAnswerCompletesTheRequestOnceWithStatusReasonHeadersAndBody) {
    auto record = std::make_shared<Record>();
    auto answer = deferred(record);
    // Tells that the deferral was obtained from the event when the holder was made; the request
    // then stays open until it is completed.
    ASSERT_TRUE(answer->deferred());
    // The reason is left empty here and is expected as "OK". The body begins with a NUL and is
    // given by length, so it shows that bodies are carried as bytes and not as terminated text.
    answer->answer(HttpResponse{
        .status = 200,
        .reason = {},
        .headers = {{"Content-Type", "application/octet-stream"}, {"Bridge-Response", "ok"}},
        .body = std::string("\x00\x01\xFF", 3)});
    EXPECT_EQ(record->completions, 1);
    EXPECT_EQ(record->responses_set, 1);
    EXPECT_EQ(record->status, 200);
    EXPECT_EQ(record->reason, L"OK");
    EXPECT_EQ(record->headers, L"Content-Type: application/octet-stream\r\nBridge-Response: ok");
    EXPECT_EQ(record->body, std::string("\x00\x01\xFF", 3));

    // A second answer, and the end of the holder, change nothing.
    answer->answer(HttpResponse{.status = 500, .reason = {}, .headers = {}, .body = "late"});
    answer.reset();
    EXPECT_EQ(record->completions, 1);
    // Still one response: the late answer must be turned away before a response is created for it,
    // not just before it is set.
    EXPECT_EQ(record->responses_made, 1);
    EXPECT_EQ(record->status, 200);
}

TEST(WebView2Answers, AGivenReasonIsKeptAndAMissingOneIsTheStandardPhrase) {
    // A reason given by the caller wins even when it is not the usual one, as "Fine" for 200. An
    // empty one is looked up from the status, and 299, which has no standard phrase, becomes
    // "Unknown".
    const std::vector<std::tuple<int, std::string, std::wstring>> cases = {
        {400, "Bad Request", L"Bad Request"},
        {405, "", L"Method Not Allowed"},
        {500, "", L"Internal Server Error"},
        {299, "", L"Unknown"},
        {200, "Fine", L"Fine"},
    };
    for (const auto& [status, reason, expected] : cases) {
        auto record = std::make_shared<Record>();
        // The holder is a temporary and is destroyed at the end of this statement. The Record is
        // shared, so it can still be read below.
        deferred(record)->answer(
            HttpResponse{.status = status, .reason = reason, .headers = {}, .body = {}});
        EXPECT_EQ(record->status, status);
        EXPECT_EQ(record->reason, expected) << status;
    }
}

TEST(WebView2Answers, ARequestWhoseAnswerWasDroppedFailsRatherThanWaitForever) {
    auto record = std::make_shared<Record>();
    {
        // Leaves the scope without being answered, so its destructor has to end the request. It
        // does so with status 500 and an empty body, since a deferral that is never completed
        // would keep the page waiting.
        auto answer = deferred(record);
        EXPECT_EQ(record->completions, 0);
    }
    EXPECT_EQ(record->completions, 1);
    EXPECT_EQ(record->responses_set, 1);
    EXPECT_EQ(record->status, 500);
    EXPECT_EQ(record->body, "");
}

TEST(WebView2Answers, AnAnswerTheEngineRefusesStillCompletesTheRequest) {
    auto record = std::make_shared<Record>();
    record->refuse_responses = true;
    // The environment returns an error instead of a response, so there is nothing to set on the
    // event. Completing the deferral must not depend on that, or the request would never end.
    deferred(record)->answer(HttpResponse{.status = 200, .reason = {}, .headers = {}, .body = "x"});
    EXPECT_EQ(record->responses_set, 0);
    EXPECT_EQ(record->completions, 1);
}

// --- Scripts ----------------------------------------------------------------------------------

TEST(WebView2Scripts, StringLiteralsEscapeWhatWouldEndOrBreakThem) {
    const std::vector<std::pair<std::wstring, std::wstring>> cases = {
        {L"", L"\"\""},
        {L"plain \u00e6 \U0001F600", L"\"plain \u00e6 \U0001F600\""},
        {L"a\"b\\c", L"\"a\\\"b\\\\c\""},
        {L"line\nreturn\rtab\t", L"\"line\\nreturn\\u000dtab\\u0009\""},
        {std::wstring(L"nul\0bell\x07", 9), L"\"nul\\u0000bell\\u0007\""},
        {L"\u2028\u2029", L"\"\\u2028\\u2029\""},
        {L"</script>", L"\"</script>\""},
    };
    for (const auto& [text, literal] : cases) {
        EXPECT_EQ(win32::js_string_literal(text), literal);
    }
}

// Unlike wide, which refuses such bytes, script_text replaces them and goes on: the lone 0xFF
// becomes one U+FFFD and the "b" after it is kept.
TEST(WebView2Scripts, ScriptTextReadsBytesThatAreNotUtf8AsReplacementCharacters) {
    EXPECT_EQ(win32::script_text(""), L"");
    EXPECT_EQ(win32::script_text("a\xC3\xA6\xF0\x9F\x98\x80"), L"a\u00e6\U0001F600");
    EXPECT_EQ(win32::script_text("a\xFF"
                                 "b"),
              L"a\uFFFDb");
}

TEST(WebView2Scripts, AFunctionCallPassesEachArgumentAsAStringUnderItsName) {
    // Names become the parameters and values the string arguments, in the same order, with the
    // values escaped as literals. The body stands on lines of its own, so a line comment at its
    // end cannot swallow the closing brace.
    EXPECT_EQ(win32::function_call_script("return a + b;", {{"a", "x\"y"}, {"b", "\n"}}),
              L"(function (a, b) {\nreturn a + b;\n})(\"x\\\"y\", \"\\n\");");
    EXPECT_EQ(win32::function_call_script("go();", {}), L"(function () {\ngo();\n})();");
}

// --- Handler objects --------------------------------------------------------------------------

TEST(WebView2Callbacks, AHandlerRunsItsFunctionAndGoesWithItsLastReference) {
    // After the move below, the handler's function holds the one strong pointer. The weak one
    // therefore expires at the moment the function is destroyed, which reveals when the handler
    // goes.
    auto alive = std::make_shared<int>(0);
    std::weak_ptr<int> watch = alive;
    std::vector<std::pair<HRESULT, std::wstring>> calls;
    auto handler = win32::callback<ICoreWebView2ExecuteScriptCompletedHandler>(
        IID_ICoreWebView2ExecuteScriptCompletedHandler,
        [held = std::move(alive), &calls](HRESULT result, LPCWSTR json) {
            // The text is copied into a wide string here, so the check does not depend on the
            // pointer after the call.
            calls.emplace_back(result, json);
            return S_OK;
        });
    // Both arguments must reach the function unchanged, including a failure code, and its return
    // value must come back as the result of Invoke.
    EXPECT_EQ(handler->Invoke(E_FAIL, L"null"), S_OK);
    EXPECT_EQ(calls, (std::vector<std::pair<HRESULT, std::wstring>>{{E_FAIL, L"null"}}));

    // The engine holds it under its IID for as long as it needs it.
    auto as_unknown = handler.query<IUnknown>(IID_IUnknown);
    EXPECT_TRUE(handler.query<ICoreWebView2ExecuteScriptCompletedHandler>(
        IID_ICoreWebView2ExecuteScriptCompletedHandler));
    EXPECT_FALSE(handler.query<ICoreWebView2Environment>(IID_ICoreWebView2Environment));
    // Drops the first reference. The one from the query for IUnknown remains, so the handler and
    // what it holds must still be there.
    handler.reset();
    EXPECT_FALSE(watch.expired());
    // This was the last reference; the successful query above gave back its own at the end of its
    // statement. The handler is deleted and its function with it.
    as_unknown.reset();
    EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace veltrum::platform
