#include <gtest/gtest.h>

#include "app/command_groups.h"
#include "app/context.h"
#include "tests/fake/fake_platform.h"

namespace veltrum::platform {
// Launches nothing: these tests only look at the groups.
class InertShell final : public Shell {
public:
    ShellOutcome launch_program(const std::string&, const std::string&) override { return {}; }
    bool is_plain_directory(const std::string&) override { return false; }
    ShellOutcome show_folder(const std::string&) override { return {}; }
    ShellOutcome open_default(const std::string&) override { return {}; }
};
}  // namespace veltrum::platform

namespace veltrum::app {
namespace {

TEST(StartupGroups, AreRegisteredInTheirFixedOrderWithTheirScripts) {
    auto context = create_application_context(platform::PlatformTraits{});
    ASSERT_TRUE(context.context) << context.error;
    bridge::GroupStore store;
    add_builder_groups(store, std::make_shared<platform::InertShell>());
    auto app = std::make_shared<bridge::AppHandle>();
    auto system = std::make_shared<fake::FakeSystem>();
    auto failed = register_core_groups(store, app, *context.context, system,
                                       std::make_shared<bridge::PendingData>());
    ASSERT_FALSE(failed) << *failed;

    std::vector<std::string> names{"shell", "path",      "event", "window", "webview",
                                   "app",   "resources", "image", "menu",   "__BRIDGE_CHANNEL__"};
#ifdef VELTRUM_TEST_COMMANDS
    // Test builds add their test-only group last.
    names.emplace_back("test");
#endif
    EXPECT_EQ(store.names(), names);
    // The shell group (link clicks), the path group (separator and delimiter) and the window
    // group (drag regions) carry page scripts so far, in store order.
    auto scripts = store.scripts();
    ASSERT_EQ(scripts.size(), 3u);
    EXPECT_NE(scripts[0].find("plugin:shell|open"), std::string::npos);
    EXPECT_NE(scripts[1].find("\"/\""), std::string::npos);
    EXPECT_NE(scripts[2].find("data-bridge-drag-region"), std::string::npos);
    // Every group was initialised with the application and null settings.
    for (const auto& name : store.names()) {
        auto group = store.find(name);
        ASSERT_TRUE(group);
        EXPECT_EQ(group->app().lock(), app) << name;
        EXPECT_TRUE(group->settings().is_null()) << name;
    }
}

}  // namespace
}  // namespace veltrum::app
