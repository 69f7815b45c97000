#include <gtest/gtest.h>

#include "app/command_groups.h"
#include "app/context.h"
#include "tests/fake/fake_platform.h"

namespace veltrum::app {
namespace {

TEST(StartupGroups, AreRegisteredInTheirFixedOrderWithTheirScripts) {
    auto context = create_application_context();
    ASSERT_TRUE(context.context) << context.error;
    bridge::GroupStore store;
    add_builder_groups(store);
    auto app = std::make_shared<bridge::AppHandle>();
    platform::PlatformTraits traits{"linux", "/", ":",
                                    platform::PlatformTraits::SchemeForm::OwnScheme};
    auto failed = register_core_groups(store, app, *context.context, traits,
                                       std::make_shared<bridge::PendingData>());
    ASSERT_FALSE(failed) << *failed;

    EXPECT_EQ(store.names(),
              (std::vector<std::string>{"shell", "path", "event", "window", "webview", "app",
                                        "resources", "image", "menu", "__BRIDGE_CHANNEL__"}));
    // Only the path group (separator and delimiter) and the window group (drag regions) carry
    // page scripts so far, in store order.
    auto scripts = store.scripts();
    ASSERT_EQ(scripts.size(), 2u);
    EXPECT_NE(scripts[0].find("\"/\""), std::string::npos);
    EXPECT_NE(scripts[1].find("data-bridge-drag-region"), std::string::npos);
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
