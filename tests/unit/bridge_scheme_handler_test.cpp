#include "bridge/scheme_handler.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/fake/fake_bridge.h"

namespace veltrum::bridge {
namespace {

platform::HttpRequest valid_post() {
    platform::HttpRequest request;
    request.method = "POST";
    request.url = "ipc://localhost/plugin%3Aapp%7Cversion";
    request.headers = {{"Content-Type", "application/json"},
                       {"Bridge-Invoke-Key", fake::kTestInvokeKey},
                       {"Origin", "https://app.test"},
                       {"Bridge-Callback", "7"},
                       {"Bridge-Error", "8"}};
    request.body = R"({"a":1})";
    return request;
}

void set_header(platform::HttpRequest& request, const std::string& name,
                std::optional<std::string> value) {
    std::erase_if(request.headers, [&](const auto& header) { return header.first == name; });
    if (value) {
        request.headers.emplace_back(name, *value);
    }
}

const std::string* header(const platform::HttpResponse& response, std::string_view name) {
    return platform::find_header(response.headers, name);
}

TEST(SchemeHandlerTest, MalformedRequestsAreRefusedWithTheirTexts) {
    using Edit = std::function<void(platform::HttpRequest&)>;
    auto with = [](const std::string& name, const std::optional<std::string>& value) -> Edit {
        return [=](platform::HttpRequest& r) { set_header(r, name, value); };
    };
    struct Case {
        const char* what;
        Edit edit;
        std::string text;
    };
    const Case cases[] = {
        {"content type that does not parse", with("Content-Type", "json"), "unknown content type"},
        {"no invoke key", with("Bridge-Invoke-Key", std::nullopt),
         "missing Bridge-Invoke-Key header"},
        {"non-ASCII invoke key", with("Bridge-Invoke-Key", "k\xC3\xA9y"),
         "Bridge invoke key header value must be a string"},
        {"no origin", with("Origin", std::nullopt), "missing Origin header"},
        {"non-ASCII origin", with("Origin", "https://\xC3\xA9.test"),
         "Origin header value must be a string"},
        {"opaque origin", with("Origin", "null"), "Origin header is not a valid URL"},
        {"no callback", with("Bridge-Callback", std::nullopt), "missing Bridge-Callback header"},
        {"non-ASCII callback", with("Bridge-Callback", "\xC3\xA9"),
         "Bridge callback header value must be a string"},
        {"negative callback", with("Bridge-Callback", "-1"),
         "Bridge callback header value must be a numeric string"},
        {"callback 2^32", with("Bridge-Callback", "4294967296"),
         "Bridge callback header value must be a numeric string"},
        {"callback 7a", with("Bridge-Callback", "7a"),
         "Bridge callback header value must be a numeric string"},
        {"empty callback", with("Bridge-Callback", ""),
         "Bridge callback header value must be a numeric string"},
        {"no error id", with("Bridge-Error", std::nullopt), "missing Bridge-Error header"},
        {"non-ASCII error id", with("Bridge-Error", "\xC3\xA9"),
         "Bridge error header value must be a string"},
        {"error id ++1", with("Bridge-Error", "++1"),
         "Bridge error header value must be a numeric string"},
        {"unknown content type", with("Content-Type", "text/html"),
         "content type text/html is not implemented"},
        {"body not JSON", [](platform::HttpRequest& r) { r.body = "{oops"; },
         "parse error at line 1, column 2: syntax error while parsing object key - invalid "
         "literal; last read: '{o'; expected string literal"},
        // The order of the checks decides which failure is reported.
        {"missing key and origin",
         [](platform::HttpRequest& r) {
             set_header(r, "Bridge-Invoke-Key", std::nullopt);
             set_header(r, "Origin", std::nullopt);
         },
         "missing Bridge-Invoke-Key header"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto request = valid_post();
        c.edit(request);
        auto parsed = parse_ipc_request(request);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
        EXPECT_EQ(std::get<std::string>(parsed), c.text);
    }
}

TEST(SchemeHandlerTest, WellFormedVariantsParse) {
    struct Case {
        const char* what;
        std::function<void(platform::HttpRequest&)> edit;
        std::function<void(const InvokeRequest&)> check;
    };
    const Case cases[] = {
        {"plus sign accepted", [](auto& r) { set_header(r, "Bridge-Callback", "+7"); },
         [](const InvokeRequest& i) { EXPECT_EQ(i.callback, 7u); }},
        {"largest id", [](auto& r) { set_header(r, "Bridge-Error", "4294967295"); },
         [](const InvokeRequest& i) { EXPECT_EQ(i.error, 4294967295u); }},
        {"no content type reads raw bytes",
         [](auto& r) {
             set_header(r, "Content-Type", std::nullopt);
             r.body = std::string("\x00\xff", 2);
         },
         [](const InvokeRequest& i) {
             EXPECT_EQ(std::get<RawBytes>(i.body).bytes, std::string("\x00\xff", 2));
         }},
        {"non-ASCII content type reads raw bytes",
         [](auto& r) { set_header(r, "Content-Type", "t\xC3\xA9xt/x"); },
         [](const InvokeRequest& i) { EXPECT_TRUE(std::holds_alternative<RawBytes>(i.body)); }},
        {"empty JSON body is an empty object", [](auto& r) { r.body.clear(); },
         [](const InvokeRequest& i) { EXPECT_EQ(std::get<Json>(i.body), Json::object()); }},
        {"parameters and case are ignored",
         [](auto& r) { set_header(r, "Content-Type", "Application/JSON; charset=utf-8"); },
         [](const InvokeRequest& i) {
             EXPECT_EQ(std::get<Json>(i.body), (Json{{"a", 1}}));
         }},
        {"name decoded, invalid UTF-8 replaced",
         [](auto& r) { r.url = "ipc://localhost/plugin%3Aa%7Cb%20c%C3%A9%FF"; },
         [](const InvokeRequest& i) { EXPECT_EQ(i.command, "plugin:a|b c\xC3\xA9\xEF\xBF\xBD"); }},
        {"the WebView2 form of the address",
         [](auto& r) { r.url = "https://ipc.localhost/plugin%3Aapp%7Cversion"; },
         [](const InvokeRequest& i) { EXPECT_EQ(i.command, "plugin:app|version"); }},
        {"headers kept, origin and key taken", [](auto&) {},
         [](const InvokeRequest& i) {
             EXPECT_EQ(i.headers.size(), 5u);
             EXPECT_EQ(i.origin.href(), "https://app.test/");
             EXPECT_EQ(i.invoke_key, fake::kTestInvokeKey);
             EXPECT_EQ(i.command, "plugin:app|version");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto request = valid_post();
        c.edit(request);
        auto parsed = parse_ipc_request(request);
        ASSERT_TRUE(std::holds_alternative<InvokeRequest>(parsed)) << std::get<std::string>(parsed);
        c.check(std::get<InvokeRequest>(parsed));
    }
}

struct SchemeHandlerRigTest : ::testing::Test {
    platform::HttpResponse serve(platform::HttpRequest request, bool web_view_alive = true) {
        std::optional<platform::HttpResponse> response;
        std::optional<CallSite> site;
        if (web_view_alive) {
            site = rig.site();
        }
        handle_ipc_request(
            std::move(request), [&](platform::HttpResponse given) { response = std::move(given); },
            site, rig.dispatcher);
        while (!response) {
            rig.loop.wait_for_posted();
            rig.loop.run_posted();
        }
        return *response;
    }

    void expect_cors(const platform::HttpResponse& response) {
        ASSERT_NE(header(response, "Access-Control-Allow-Origin"), nullptr);
        EXPECT_EQ(*header(response, "Access-Control-Allow-Origin"), "*");
        ASSERT_NE(header(response, "Access-Control-Expose-Headers"), nullptr);
        EXPECT_EQ(*header(response, "Access-Control-Expose-Headers"), "Bridge-Response");
    }

    fake::BridgeRig rig;
};

TEST_F(SchemeHandlerRigTest, MethodsAndTheGoneWebView) {
    auto options = valid_post();
    options.method = "OPTIONS";
    auto preflight = serve(options);
    EXPECT_EQ(preflight.status, 200);
    EXPECT_TRUE(preflight.body.empty());
    expect_cors(preflight);
    ASSERT_NE(header(preflight, "Access-Control-Allow-Headers"), nullptr);
    EXPECT_EQ(*header(preflight, "Access-Control-Allow-Headers"), "*");
    EXPECT_EQ(preflight.headers.size(), 3u);

    auto get = valid_post();
    get.method = "GET";
    auto refused = serve(get);
    EXPECT_EQ(refused.status, 405);
    EXPECT_EQ(refused.body, "only POST and OPTIONS are allowed");
    EXPECT_EQ(*header(refused, "Content-Type"), "text/plain");
    expect_cors(refused);

    auto gone = serve(valid_post(), false);
    EXPECT_EQ(gone.status, 500);
    EXPECT_EQ(gone.body, "failed to acquire webview reference");
    expect_cors(gone);

    // The platform stopped reading a body over the maximum request size.
    auto too_large = valid_post();
    too_large.body.clear();
    too_large.body_too_large = true;
    auto refused_size = serve(too_large);
    EXPECT_EQ(refused_size.status, 413);
    EXPECT_EQ(refused_size.body, kRequestTooLargeText);
    EXPECT_EQ(refused_size.body, "the request is larger than the maximum of " +
                                     std::to_string(kMaxRequestBytes) + " bytes (64 MiB)");
    expect_cors(refused_size);

    auto malformed = valid_post();
    set_header(malformed, "Origin", "null");
    auto failed = serve(malformed);
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(failed.body, "Origin header is not a valid URL");
    EXPECT_EQ(header(failed, "Bridge-Response"), nullptr);
    expect_cors(failed);
}

// The engine's exchange of a wrong-key call is closed at once, so nothing is held for it, with
// an answer the page cannot read (no access-control headers) and the command not run.
TEST_F(SchemeHandlerRigTest, AWrongKeyClosesTheExchangeUnreadablyWithoutRunningTheCommand) {
    bool ran = false;
    ASSERT_FALSE(rig.store->register_group(CommandGroup("app", {{"version",
                                                                 {Execution::Sync,
                                                                  [&](CommandCall& c) {
                                                                      ran = true;
                                                                      c.resolver.resolve("4.0.0");
                                                                  }}}}),
                                           nullptr));
    rig.policy->granted = {"plugin:app|version"};
    auto request = valid_post();
    set_header(request, "Bridge-Invoke-Key", fake::kWrongInvokeKey);
    auto response = serve(request);
    EXPECT_EQ(response.status, 403);
    EXPECT_TRUE(response.headers.empty());
    EXPECT_TRUE(response.body.empty());
    EXPECT_FALSE(ran);
    EXPECT_EQ(rig.loop.posted_count(), 0u);

    EXPECT_EQ(serve(valid_post()).body, "\"4.0.0\"");
    EXPECT_TRUE(ran);
}

TEST_F(SchemeHandlerRigTest, AnswersCarryTheCommandsResultAndKind) {
    ASSERT_FALSE(rig.store->register_group(
        CommandGroup(
            "t", {{"json",
                   {Execution::Sync,
                    [](CommandCall& c) {
                        c.resolver.resolve(Json{{"x", 1}});
                    }}},
                  {"raw",
                   {Execution::Async,
                    [](CommandCall& c) { c.resolver.resolve_raw(std::string("\x01\x00", 2)); }}},
                  {"fail",
                   {Execution::Sync,
                    [](CommandCall& c) {
                        c.resolver.reject(Json{{"code", 3}});
                    }}}}),
        nullptr));
    rig.policy->granted = {"plugin:t|json", "plugin:t|raw", "plugin:t|fail"};
    struct Case {
        std::string command, content_type, bridge_response, body;
    };
    const Case cases[] = {
        {"json", "application/json", "ok", R"({"x":1})"},
        {"raw", "application/octet-stream", "ok", std::string("\x01\x00", 2)},
        {"fail", "application/json", "error", R"({"code":3})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        auto request = valid_post();
        request.url = "ipc://localhost/plugin%3At%7C" + c.command;
        auto response = serve(request);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(*header(response, "Content-Type"), c.content_type);
        EXPECT_EQ(*header(response, "Bridge-Response"), c.bridge_response);
        EXPECT_EQ(response.body, c.body);
        expect_cors(response);
    }
}

}  // namespace
}  // namespace veltrum::bridge

namespace veltrum::bridge {
namespace {

// A page of any origin can post this without the key: it is read safely, before the key and
// the origin are looked at, and answered like any malformed body.
TEST_F(SchemeHandlerRigTest, AHundredThousandLevelsDeepBodyIsAParseFailure) {
    auto request = valid_post();
    set_header(request, "Bridge-Invoke-Key", fake::kWrongInvokeKey);
    set_header(request, "Origin", "https://elsewhere.test");
    request.body = R"({"a":0,"b":0,"c":0,"d":)" + std::string(100'000, '[') +
                   std::string(100'000, ']') + R"(,"e":0})";
    auto response = serve(request);
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.body,
              "parse error at line 1, column 151: syntax error while parsing value - nesting is "
              "deeper than 128 levels of arrays and objects");
    EXPECT_EQ(rig.policy->checks.load(), 0);
    EXPECT_TRUE(rig.errors.str().empty());
}

}  // namespace
}  // namespace veltrum::bridge
