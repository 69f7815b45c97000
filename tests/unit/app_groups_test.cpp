#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>

#include "app/capabilities/catalogue.h"
#include "app/capabilities/grant_table.h"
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

// Every group the program registers at start-up, as the client registers them.
struct StartupStore {
    bridge::GroupStore store;
    std::shared_ptr<bridge::AppHandle> app = std::make_shared<bridge::AppHandle>();

    StartupStore() {
        auto context = create_application_context(platform::PlatformTraits{});
        EXPECT_TRUE(context.context) << context.error;
        add_builder_groups(store, std::make_shared<platform::InertShell>());
        auto failed =
            register_core_groups(store, app, *context.context, std::make_shared<fake::FakeSystem>(),
                                 std::make_shared<bridge::PendingData>());
        EXPECT_FALSE(failed) << *failed;
    }
};

TEST(StartupGroups, AreRegisteredInTheirFixedOrderWithTheirScripts) {
    StartupStore startup;
    auto& store = startup.store;
    const auto& app = startup.app;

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

// The commands a page can be granted are the commands the program has: every command of a
// registered group has its permissions in the compiled catalogue, and every command of the
// catalogue is registered, but for the few the catalogue names for other platforms or parts
// that this program does not build. A new group or command that misses its manifest row (or
// a row without its command) fails here.
TEST(StartupGroups, RegisterExactlyTheCommandsOfTheCatalogue) {
    StartupStore startup;
    std::set<std::string> registered;
    for (const auto& name : startup.store.names()) {
        for (const auto& [command, entry] : startup.store.find(name)->commands()) {
            registered.insert("plugin:" + name + "|" + command);
        }
    }
    std::set<std::string> granted;
    for (const auto& [key, manifest] : builtin_acl().catalogue) {
        for (const auto& [identifier, permission] : manifest.permissions) {
            for (const auto& command : permission.allowed_commands) {
                granted.insert(command_key(key, command));
            }
        }
    }

    // The message channel's own commands are answered for the channel's documents alone and
    // never checked against the capability set.
    std::erase_if(registered, [](const std::string& key) {
        return key.starts_with("plugin:__BRIDGE_CHANNEL__|");
    });
    // No tray: the window has no system tray icon. No log group: the page's log API is there,
    // and every call it makes is refused. Developer tools stay off, so their toggle is not
    // registered and a call is answered "not found".
    std::erase_if(granted, [](const std::string& key) {
        return key.starts_with("plugin:tray|") || key == "plugin:log|log" ||
               key == "plugin:webview|internal_toggle_devtools";
    });
    std::set<std::string> unlisted;
    std::set_difference(registered.begin(), registered.end(), granted.begin(), granted.end(),
                        std::inserter(unlisted, unlisted.end()));
    std::set<std::string> missing;
    std::set_difference(granted.begin(), granted.end(), registered.begin(), registered.end(),
                        std::inserter(missing, missing.end()));
    EXPECT_EQ(unlisted, std::set<std::string>{}) << "registered commands without a permission";
    EXPECT_EQ(missing, std::set<std::string>{}) << "catalogue commands that no group registers";
}

}  // namespace
}  // namespace veltrum::app
