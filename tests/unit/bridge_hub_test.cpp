/*
 * Drives a complete bridge through the handlers it gives a web view: requests on a scheme, posted
 * messages and the list of page scripts. The fixture registers the groups first, then creates the
 * bridge, takes the handlers for "main" and registers the fake view under the same label. A call
 * then passes through a handler to the group's command, and its answer returns either as an HTTP
 * response or as a script evaluated in the view.
 */
#include "bridge/bridge.h"

#include <gtest/gtest.h>

#include "base/worker_pool.h"
#include "bridge/channel_group.h"
#include "bridge/page_calls.h"
#include "commands/app_group.h"
#include "tests/fake/fake_bridge.h"

namespace veltrum::bridge {
namespace {

struct BridgeHubTest : ::testing::Test {
    BridgeHubTest() {
        EXPECT_FALSE(
            store->register_group(commands::make_app_group({"ZVK Veltrum", "4.0.0"}), nullptr));
        // The only group here built with a visible script; the last entry of the script list is
        // checked against it.
        EXPECT_FALSE(
            store->register_group(CommandGroup("path", {}, std::string("pathScript();")), nullptr));
        EXPECT_FALSE(store->register_group(make_channel_group(pending), nullptr));
        // Only the version command is granted, so the calls below that expect an answer use that
        // one.
        policy->granted = {"plugin:app|version"};

        Bridge::Config config;
        config.invoke_key = fake::kTestInvokeKey;
        config.policy = policy;
        config.store = store;
        config.loop = &loop;
        config.pool = &pool;
        config.traits = system.traits();
        config.errors = &errors;
        config.pending = pending;
        // One file has text and the rest read as empty, which keeps the script list short and its
        // first entry recognisable. The empty name list means that no further files are offered by
        // name.
        config.script_files = {[](std::string_view name) -> std::string_view {
                                   return name == "js/first.js" ? "first;" : "";
                               },
                               [] { return std::vector<std::string_view>{}; }};
        auto made = Bridge::create(config);
        EXPECT_TRUE(std::holds_alternative<std::shared_ptr<Bridge>>(made));
        bridge = std::get<std::shared_ptr<Bridge>>(made);
        handlers = bridge->handlers_for("main", "main");
        bridge->register_web_view(web_view, "main");
    }

    // Relies on the handler answering before it returns, since the response is read straight after
    // the call. Without an answer the expectation fails and a default response is returned, so the
    // caller's checks can still run.
    platform::HttpResponse serve(const std::string& scheme, platform::HttpRequest request) {
        std::optional<platform::HttpResponse> response;
        handlers.scheme_request(scheme, std::move(request),
                                [&](platform::HttpResponse given) { response = std::move(given); });
        EXPECT_TRUE(response);
        return response.value_or(platform::HttpResponse{});
    }

    // The command travels percent-encoded in the path: plugin%3Aapp%7Cversion stands for
    // plugin:app|version. The invoke key, the origin and the two callback ids travel as headers.
    static platform::HttpRequest version_call() {
        return {"POST",
                "ipc://localhost/plugin%3Aapp%7Cversion",
                {{"Content-Type", "application/json"},
                 {"Bridge-Invoke-Key", fake::kTestInvokeKey},
                 {"Origin", "https://app.test"},
                 {"Bridge-Callback", "1"},
                 {"Bridge-Error", "2"}},
                ""};
    }

    // The bridge is configured with raw pointers to the loop, the pool and the error stream. They
    // are declared before it because members are destroyed in reverse order, so they are still
    // there when the bridge goes.
    fake::FakeEventLoop loop;
    base::WorkerPool pool{1};
    fake::FakeSystem system;
    std::shared_ptr<fake::FakePolicy> policy = std::make_shared<fake::FakePolicy>();
    std::shared_ptr<GroupStore> store = std::make_shared<GroupStore>();
    std::shared_ptr<PendingData> pending = std::make_shared<PendingData>();
    std::ostringstream errors;
    std::shared_ptr<fake::FakeWebView> web_view =
        std::make_shared<fake::FakeWebView>("main", "https://app.test/app?desktopVersion=4");
    std::shared_ptr<Bridge> bridge;
    platform::WebViewHandlers handlers;
};

TEST_F(BridgeHubTest, TheSchemeTransportAnswersAVersionCall) {
    auto response = serve("ipc", version_call());
    EXPECT_EQ(response.status, 200);
    // The body is JSON text, so the version string keeps its quotes.
    EXPECT_EQ(response.body, "\"4.0.0\"");
    EXPECT_EQ(*platform::find_header(response.headers, "Bridge-Response"), "ok");
}

TEST_F(BridgeHubTest, TheMessageTransportAnswersByScript) {
    Json record = {{"cmd", "plugin:app|version"},
                   {"callback", 3},
                   {"error", 4},
                   {"payload", Json::object()},
                   {"options", nullptr},
                   {"__BRIDGE_INVOKE_KEY__", fake::kTestInvokeKey}};
    handlers.message(record.dump(), web_view->url());
    ASSERT_EQ(web_view->evaluated_scripts.size(), 1u);
    // The success callback is id 3 and the error callback is id 4, so a good answer must name 3.
    EXPECT_EQ(web_view->evaluated_scripts[0], callback_script(3, "\"4.0.0\""));
}

TEST_F(BridgeHubTest, TheOwnSchemeServesNothing) {
    auto response = serve("bridge", {"GET", "bridge://localhost/index.html?x=1", {}, ""});
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.body, "asset not found: /index.html");
    EXPECT_EQ(*platform::find_header(response.headers, "Access-Control-Allow-Origin"),
              "https://app.test");
}

TEST_F(BridgeHubTest, AGoneWebViewIsReportedOrIgnored) {
    bridge->unregister_web_view("main");
    // A scheme request still needs a response, so it gets an error status. A posted message has no
    // such channel, and with the view gone nothing is evaluated.
    auto response = serve("ipc", version_call());
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.body, "failed to acquire webview reference");
    handlers.message("{}", web_view->url());
    EXPECT_TRUE(web_view->evaluated_scripts.empty());
}

TEST_F(BridgeHubTest, ScriptsIncludeTheGroupScriptsInStoreOrder) {
    auto list = bridge->scripts_for("main", "main");
    ASSERT_TRUE(std::holds_alternative<std::vector<std::string>>(list));
    const auto& scripts = std::get<std::vector<std::string>>(list);
    // Four entries come from the page's own scripts and one from the "path" group. The other two
    // registered groups add none, not even an empty entry.
    ASSERT_EQ(scripts.size(), 5u);
    EXPECT_EQ(scripts[0], "first;");
    EXPECT_EQ(scripts[4], "(function () { pathScript(); })();");
}

TEST_F(BridgeHubTest, HandlersOutliveTheBridgeHarmlessly) {
    // The handlers were copied out by the fixture and can still be called after the bridge is
    // gone. They must then fail quietly: a 500 for the scheme, and no script for the message.
    bridge.reset();
    auto response = serve("ipc", version_call());
    EXPECT_EQ(response.status, 500);
    handlers.message("{}", web_view->url());
    EXPECT_TRUE(web_view->evaluated_scripts.empty());
}

}  // namespace
}  // namespace veltrum::bridge
