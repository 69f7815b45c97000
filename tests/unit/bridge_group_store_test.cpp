/*
 * Exercises the group store through adding, registering, initialising and looking up command
 * groups. A set-up can run at two moments, at registration or later in initialise_all, and the
 * cases pin down which one applies and that it does not run twice. Set-ups answer an optional
 * error text, so an empty optional means success, which is why results are checked with
 * ASSERT_FALSE.
 */
#include "bridge/group_store.h"

#include <gtest/gtest.h>

namespace veltrum::bridge {
namespace {

CommandGroup group(std::string name, std::optional<std::string> script = std::nullopt,
                   SetupStep setup = {}) {
    return CommandGroup(std::move(name), {}, std::move(script), std::move(setup));
}

TEST(GroupStoreTest, RegisteringANameAgainReplacesItAndMovesItToTheEnd) {
    GroupStore store;
    store.add(group("shell", "s1"));
    ASSERT_FALSE(store.register_group(group("path", "p"), nullptr));
    ASSERT_FALSE(store.register_group(group("window", "w"), nullptr));
    ASSERT_FALSE(store.register_group(group("shell", "s2"), nullptr));

    EXPECT_EQ(store.names(), (std::vector<std::string>{"path", "window", "shell"}));
    EXPECT_EQ(store.scripts(), (std::vector<std::string>{"p", "w", "s2"}));
    EXPECT_EQ(store.find("shell")->script(), "s2");
    EXPECT_EQ(store.find("tray"), nullptr);
}

TEST(GroupStoreTest, SetUpRunsExactlyOnceAcrossTwoInitialisations) {
    struct App : AppHandle {};
    auto app = std::make_shared<App>();
    int setups = 0;
    AppHandle* seen = nullptr;
    Json settings_seen;
    GroupStore store;
    // The whole settings document is passed in, but the set-up receives the section under the
    // group's own name: {"path":{"x":1}} reaches it as {"x":1}.
    ASSERT_FALSE(store.register_group(group("path", std::nullopt,
                                            [&](AppHandle* handle, const Json& settings) {
                                                ++setups;
                                                seen = handle;
                                                settings_seen = settings;
                                                return std::optional<std::string>();
                                            }),
                                      app, Json{{"path", {{"x", 1}}}}));
    ASSERT_FALSE(store.initialise_all(app));

    EXPECT_EQ(setups, 1);
    EXPECT_EQ(seen, app.get());
    EXPECT_EQ(settings_seen, (Json{{"x", 1}}));
    // The second initialisation only records the handle; it had no section, so null.
    EXPECT_EQ(store.find("path")->app().lock(), app);
    EXPECT_TRUE(store.find("path")->settings().is_null());
}

TEST(GroupStoreTest, InitialiseAllRunsPendingSetUpsInStoreOrder) {
    std::vector<std::string> order;
    auto recording = [&](const std::string& name) {
        return [&order, name](AppHandle*, const Json&) {
            order.push_back(name);
            return std::optional<std::string>();
        };
    };
    GroupStore store;
    store.add(group("shell", std::nullopt, recording("shell")));
    // Registering runs this set-up at once, while the added group waits for initialise_all. So
    // "path" is recorded before "shell", although "shell" entered the store first.
    ASSERT_FALSE(store.register_group(group("path", std::nullopt, recording("path")), nullptr));
    ASSERT_FALSE(store.initialise_all(nullptr));
    EXPECT_EQ(order, (std::vector<std::string>{"path", "shell"}));
}

TEST(GroupStoreTest, AFailingSetUpKeepsTheGroupOutAndAnswersItsError) {
    GroupStore store;
    auto error = store.register_group(
        group("menu", std::nullopt,
              [](AppHandle*, const Json&) { return std::optional<std::string>("no menus"); }),
        nullptr);
    // The error text comes back to the caller unchanged, and the lookup below shows that the
    // refused group leaves no entry behind.
    EXPECT_EQ(error, "no menus");
    EXPECT_EQ(store.find("menu"), nullptr);
}

}  // namespace
}  // namespace veltrum::bridge
