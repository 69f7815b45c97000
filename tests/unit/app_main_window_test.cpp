/*
 * Runs create_window against a fake platform and checks what arrives there: the scripts and the
 * navigation in their order, the window and web view options, the handlers, and the error of a
 * failed creation. The fixture's create passes callbacks that record into its members, and the
 * tests compare those records with the state of the fake window and web view.
 */
#include "app/main_window.h"

#include <gtest/gtest.h>

#include "app/context.h"
#include "tests/fake/fake_window.h"

namespace veltrum::app {
namespace {

// Built once and shared by the tests, while each test gets its own fake platform from the fixture.
const ApplicationContext& context() {
    static const ApplicationContext built = [] {
        auto result = create_application_context(platform::PlatformTraits{});
        EXPECT_TRUE(result.context) << result.error;
        return std::move(*result.context);
    }();
    return built;
}

struct MainWindowTest : ::testing::Test {
    // Calls create_window with a default window configuration and callbacks that write into this
    // fixture, so they must not be called once the fixture is gone.
    WindowCreation create(std::vector<std::string> scripts, bool first = true) {
        WebViewBridging bridging;
        bridging.scripts = std::move(scripts);
        bridging.handlers.message = [this](const std::string& text, const std::string&) {
            messages.push_back(text);
        };
        // Notes how many scripts the web view already holds when the bridge is attached, which
        // shows that attaching comes before the first script.
        bridging.attached = [this](const std::shared_ptr<platform::Window>& window) {
            auto& web_view = static_cast<fake::FakeWebView&>(window->web_view());
            scripts_when_attached = web_view.added_scripts.size();
        };
        platform::WindowHandlers handlers;
        handlers.destroyed = [this] { ++destroyed; };
        return create_window(platform, context(), WindowConfig{}, std::move(bridging),
                             std::move(handlers), first);
    }

    fake::FakePlatform platform;
    // Stays empty until the window is attached, so "not attached" can be told from "attached with
    // no scripts yet".
    std::optional<std::size_t> scripts_when_attached;
    std::vector<std::string> messages;
    int destroyed = 0;
};

TEST_F(MainWindowTest, AddsEachScriptAfterTheEngineTookThePreviousThenNavigates) {
    // The fake now holds back each confirmation until confirm_next_script is called, so the test
    // can look at the state between two steps.
    platform.confirm_scripts_later = true;
    auto created = create({"one", "two", "three"});
    ASSERT_TRUE(created.window) << created.error;
    auto& web_view = static_cast<fake::FakeWebView&>(created.window->web_view());
    const std::string address = context().config.build.frontend->href();

    // The bridge saw the web view before any script went in.
    EXPECT_EQ(scripts_when_attached, 0u);
    struct Step {
        std::vector<std::string> added;
        bool navigated;
    };
    // Row i is the state before confirmation i. At row 0 just "one" is in, and confirming it lets
    // "two" in. Confirming "three" starts the navigation, so a page cannot load before its scripts
    // are in place.
    const Step steps[] = {
        {{"one"}, false},
        {{"one", "two"}, false},
        {{"one", "two", "three"}, false},
        {{"one", "two", "three"}, true},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(web_view.added_scripts, steps[i].added);
        EXPECT_EQ(web_view.navigations, steps[i].navigated ? std::vector<std::string>{address}
                                                           : std::vector<std::string>{});
        // The first three calls each find a script to confirm and return true; the fourth finds
        // none left and returns false.
        EXPECT_EQ(web_view.confirm_next_script(), i + 1 < std::size(steps));
    }
}

TEST_F(MainWindowTest, PassesTheWindowAndWebViewSettingsToThePlatform) {
    // The variable must be set before the windows are created. It applies to both, yet automation
    // is turned on just for the one created with first set to true.
    platform.fake_system->variables["BRIDGE_WEBVIEW_AUTOMATION"] = "true";
    auto first = create({}, true);
    auto second = create({}, false);
    ASSERT_TRUE(first.window && second.window);
    auto& window = static_cast<fake::FakeWindow&>(*first.window);

    EXPECT_EQ(window.options.label, "main");
    EXPECT_EQ(window.options.title, "ZVK Veltrum");
    EXPECT_EQ(window.web_view_options().data_folder,
              "/home/user/.local/share/no.kestrelwerk.veltrum");
    EXPECT_EQ(window.web_view_options().schemes, (std::vector<std::string>{"bridge", "ipc"}));
    EXPECT_TRUE(window.web_view_options().automation);
    EXPECT_FALSE(static_cast<fake::FakeWindow&>(*second.window).web_view_options().automation);
    EXPECT_EQ(platform.fake_system->created_folders.front(),
              "/home/user/.local/share/no.kestrelwerk.veltrum");

    // The bridge's handlers and the window's handlers reach the platform.
    window.web_view_handlers().message("hello", "https://x.test/");
    EXPECT_EQ(messages, (std::vector<std::string>{"hello"}));
    // Closing must run the destroyed callback exactly once, before user_close returns.
    window.user_close();
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(window.alive());
}

TEST_F(MainWindowTest, TheProfileFolderIsJoinedWithTheSystemsSeparator) {
    // Separator and path style come from the system's traits and not from the machine that runs
    // the test, so the Windows form can be checked anywhere. Both are set before the window is
    // created.
    auto& traits = platform.fake_system->mutable_traits();
    traits.path_separator = "\\";
    traits.path_style = platform::PlatformTraits::PathStyle::Windows;
    platform.fake_system->folders[platform::KnownFolder::LocalData] =
        "C:\\Users\\Ada\\AppData\\Local";
    auto created = create({});
    ASSERT_TRUE(created.window);
    EXPECT_EQ(static_cast<fake::FakeWindow&>(*created.window).web_view_options().data_folder,
              "C:\\Users\\Ada\\AppData\\Local\\no.kestrelwerk.veltrum");
}

TEST_F(MainWindowTest, APlatformFailureIsAnsweredAsTheError) {
    platform.create_error = "no display";
    auto created = create({"one"});
    EXPECT_FALSE(created.window);
    EXPECT_EQ(created.error, "no display");
    // Creation failed before there was a window to attach, so the callback has not run.
    EXPECT_FALSE(scripts_when_attached);
}

}  // namespace
}  // namespace veltrum::app
