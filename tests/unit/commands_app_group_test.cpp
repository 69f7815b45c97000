/*
 * Exercises the command group built by make_app_group from a name and a version. One test
 * registers the group in a fake bridge rig, grants some commands and checks the kind and text of
 * each answer; the other reads the group's command table directly, without a rig.
 */
#include "commands/app_group.h"

#include <gtest/gtest.h>

#include "tests/fake/fake_bridge.h"

namespace veltrum::commands {
namespace {

TEST(AppGroupTest, AnswersWhoTheProgramIs) {
    fake::BridgeRig rig;
    ASSERT_FALSE(rig.store->register_group(make_app_group({"ZVK Veltrum", "4.0.0"}), nullptr));
    // app_show is left out although the group has it, so its row meets the ACL refusal. app_hide
    // is granted, so its failure text comes from the command itself.
    rig.policy->granted = {"plugin:app|version",        "plugin:app|name",
                           "plugin:app|bridge_version", "plugin:app|app_hide",
                           "plugin:app|set_app_theme",  "plugin:app|default_window_icon"};
    struct Case {
        std::string command;
        Json payload;
        bridge::InvokeAnswer::Kind kind;
        std::string text;
    };
    // Successful answers are compared as JSON text, which is why the strings carry their own
    // quotes and a missing icon reads null. The number 3 as theme checks that a wrongly typed
    // argument is reported by name.
    const Case cases[] = {
        {"version", Json::object(), bridge::InvokeAnswer::Kind::JsonText, "\"4.0.0\""},
        {"name", Json::object(), bridge::InvokeAnswer::Kind::JsonText, "\"ZVK Veltrum\""},
        {"bridge_version", Json::object(), bridge::InvokeAnswer::Kind::JsonText, "\"2.1.1\""},
        {"default_window_icon", Json::object(), bridge::InvokeAnswer::Kind::JsonText, "null"},
        {"app_hide", Json::object(), bridge::InvokeAnswer::Kind::Failure,
         "app_hide is not supported by this program"},
        {"set_app_theme", Json{{"theme", 3}}, bridge::InvokeAnswer::Kind::Failure,
         "invalid args `theme` for command `set_app_theme`: type must be string, but is number"},
        {"app_show", Json::object(), bridge::InvokeAnswer::Kind::Failure,
         "Command plugin:app|app_show not allowed by ACL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        auto answer = rig.call("plugin:app|" + c.command, c.payload);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->kind(), c.kind);
        EXPECT_EQ(fake::answer_text(*answer), c.text);
    }
}

TEST(AppGroupTest, RegistersItsWholeTable) {
    auto group = make_app_group({"n", "v"});
    std::vector<std::string> names;
    for (const auto& [name, command] : group.commands()) {
        names.push_back(name);
    }
    // Vector equality depends on order, so a new command must be added here at its place in the
    // alphabetical sequence.
    EXPECT_EQ(names, (std::vector<std::string>{"app_hide", "app_show", "bridge_version",
                                               "default_window_icon", "name", "set_app_theme",
                                               "version"}));
}

}  // namespace
}  // namespace veltrum::commands
