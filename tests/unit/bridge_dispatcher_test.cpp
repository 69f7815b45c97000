/*
 * Drives the dispatcher from request to answer, first with a fake policy and then with the
 * program's own capability set. A request passes the key check, then the access policy, then the
 * lookup of its group and command, and the first stage that fails decides the outcome. Commands
 * run inside the dispatch or on a worker, and their answer reaches the caller through the
 * callback. The fixture's commands note their name and payload before they answer, so the tests
 * can tell what really ran.
 */
#include "bridge/dispatcher.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <utility>

#include "app/capabilities/capability_set.h"
#include "bridge/channel_group.h"
#include "bridge/pending_data.h"
#include "commands/app_group.h"
#include "tests/fake/fake_bridge.h"

namespace veltrum::bridge {
namespace {

using fake::answer_text;

struct DispatcherTest : ::testing::Test {
    DispatcherTest() {
        auto record = [this](const std::string& name, Execution execution) {
            // Captures `name` by value because the handler outlives this call of `record`. The
            // notes are made before `resolve`, so they are complete by the time a test holds the
            // answer, even when the command ran on a worker.
            return Command{execution, [this, name](CommandCall& call) {
                               ran.push_back(name);
                               // `std::get` throws for a payload that is not JSON, so these
                               // commands can only be called with JSON payloads.
                               payloads.push_back(std::get<Json>(call.payload));
                               call.resolver.resolve(name);
                           }};
        };
        EXPECT_FALSE(rig.store->register_group(
            CommandGroup("window", {{"title", record("title", Execution::Sync)},
                                    {"set_title", record("set_title", Execution::Sync)},
                                    {"inner_size", record("inner_size", Execution::Async)}}),
            nullptr));
        EXPECT_FALSE(rig.store->register_group(make_channel_group(pending), nullptr));
        // The grants and the registered commands differ on purpose. `set_title` is registered but
        // not granted, while `unknown` and the tray command are granted but have no handler, which
        // lets the tests reach the refusals behind the gate.
        rig.policy->granted = {"plugin:window|title", "plugin:window|inner_size",
                               "plugin:window|unknown", "plugin:tray|new", "plugin:window|"};
    }

    fake::BridgeRig rig;
    std::shared_ptr<PendingData> pending = std::make_shared<PendingData>();
    // Written by the command handlers without a lock, on a worker for `inner_size`. Read it only
    // after the answer has arrived.
    std::vector<std::string> ran;
    std::vector<Json> payloads;
};

TEST_F(DispatcherTest, RefusalTexts) {
    struct Case {
        std::string command;
        std::string text;
    };
    // Each text shows how far a request got. `set_title` exists but stops at the policy, the tray
    // command passes it and finds no group, and `unknown` finds its group but no command. The
    // grant for `plugin:window|` does not cover `plugin:window`, which lacks the bar. `foo` names
    // no group and is reported as not found although nothing grants it.
    const Case cases[] = {
        {"plugin:window|set_title", "Command plugin:window|set_title not allowed by ACL"},
        {"plugin:window", "Command plugin:window not allowed by ACL"},
        {"plugin:tray|new", "plugin tray not found"},
        {"plugin:window|unknown", "Command unknown not found"},
        {"foo", "Command foo not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        auto answer = rig.call(c.command);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->kind(), InvokeAnswer::Kind::Failure);
        EXPECT_EQ(answer_text(*answer), c.text);
    }
    // `set_title` has a handler that would have left its name here, so the empty list shows that
    // the refusal came before the command ran.
    EXPECT_TRUE(ran.empty());
}

TEST_F(DispatcherTest, GrantedCommandsRunOnTheirThreadAndAnswer) {
    auto sync = rig.call("plugin:window|title", Json{{"label", "main"}});
    ASSERT_TRUE(sync);
    // The answer data is JSON text, so a string result carries its quotes.
    EXPECT_EQ(sync->data(), "\"title\"");
    EXPECT_EQ(payloads.front(), (Json{{"label", "main"}}));

    auto async = rig.call("plugin:window|inner_size");
    ASSERT_TRUE(async);
    EXPECT_EQ(async->data(), "\"inner_size\"");
    EXPECT_EQ(ran, (std::vector<std::string>{"title", "inner_size"}));
}

// Synchronous commands run inside the dispatch on the main thread; asynchronous ones on a
// worker, with their answer posted back to the main thread.
TEST_F(DispatcherTest, SyncCommandsRunOnTheMainThreadAndAsyncOnesOnAWorker) {
    std::vector<std::pair<std::string, std::thread::id>> threads;
    // The asynchronous handler appends from a worker thread while the vector belongs to the test's
    // thread, hence the lock.
    std::mutex threads_lock;
    auto record = [&](const std::string& name) {
        return [&, name](CommandCall& call) {
            {
                std::lock_guard hold(threads_lock);
                threads.emplace_back(name, std::this_thread::get_id());
            }
            // Resolved outside the locked block: for the synchronous command this runs the answer
            // callback right here, and that should not happen with the lock held.
            call.resolver.resolve(name);
        };
    };
    ASSERT_FALSE(rig.store->register_group(
        CommandGroup("where", {{"sync", {Execution::Sync, record("sync")}},
                               {"async", {Execution::Async, record("async")}}}),
        nullptr));
    rig.policy->granted = {"plugin:where|sync", "plugin:where|async"};

    std::optional<InvokeAnswer> sync_answer;
    // Calls `dispatch` directly and not through `rig.call`, because the moment at which the answer
    // arrives is what counts here.
    rig.dispatcher.dispatch(rig.request("plugin:where|sync"), rig.site(),
                            [&](InvokeAnswer answer) { sync_answer = std::move(answer); });
    ASSERT_TRUE(sync_answer);  // answered before dispatch returned
    EXPECT_EQ(sync_answer->data(), "\"sync\"");

    std::optional<InvokeAnswer> async_answer;
    rig.dispatcher.dispatch(rig.request("plugin:where|async"), rig.site(),
                            [&](InvokeAnswer answer) { async_answer = std::move(answer); });
    ASSERT_FALSE(async_answer) << "the asynchronous command ran inside the dispatch";
    rig.loop.wait_for_posted();  // the worker's answer, posted to the main thread
    // Waiting only tells that the answer has been posted. The callback does not run until the main
    // thread works through its queue with `run_posted`.
    EXPECT_FALSE(async_answer);
    rig.loop.run_posted();
    ASSERT_TRUE(async_answer);
    EXPECT_EQ(async_answer->data(), "\"async\"");

    std::lock_guard hold(threads_lock);
    ASSERT_EQ(threads.size(), 2u);
    // The synchronous command had finished before the asynchronous one was dispatched, so the
    // first entry is certain to be its own.
    EXPECT_EQ(threads[0].second, std::this_thread::get_id());
    EXPECT_NE(threads[1].second, std::this_thread::get_id());
}

// The key is checked before everything else. A mismatch is reported by the return value and the
// log alone; the callback stays silent, so the caller cannot expect an answer to follow.
TEST_F(DispatcherTest, AWrongKeyRunsNothingAnswersNothingAndLogsOneLineWithoutKeys) {
    for (const std::string& wrong :
         {std::string(fake::kWrongInvokeKey), std::string("r"), std::string()}) {
        auto request = rig.request("plugin:window|title");
        request.invoke_key = wrong;
        bool answered = false;
        EXPECT_EQ(rig.dispatcher.dispatch(request, rig.site(),
                                          [&](const InvokeAnswer&) { answered = true; }),
                  Dispatched::WrongKey);
        EXPECT_FALSE(answered);
    }

    EXPECT_TRUE(ran.empty());
    // The policy is not even asked, which places the key check ahead of the access check.
    EXPECT_EQ(rig.policy->checks.load(), 0);
    std::string log = rig.errors.str();
    // Three dispatches with a wrong key give three lines, one for each.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3);
    EXPECT_NE(log.find("wrong invoke key"), std::string::npos);
    // Neither the expected key nor the one received may show up in the log.
    EXPECT_EQ(log.find(fake::kTestInvokeKey), std::string::npos);
    EXPECT_EQ(log.find(fake::kWrongInvokeKey), std::string::npos);
    EXPECT_EQ(rig.loop.posted_count(), 0u);
}

// The fetch command is missing from the fixture's grants and still gets its answer, which keeps
// the kind and text it was stored with.
TEST_F(DispatcherTest, TheChannelFetchPassesTheGateWithoutAGrant) {
    uint32_t id = pending->store(InvokeAnswer::json_text("[1,2]"), "main");
    auto answer = rig.call(std::string(kChannelFetchCommand), nullptr,
                           {{"Bridge-Channel-Id", std::to_string(id)}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->kind(), InvokeAnswer::Kind::JsonText);
    EXPECT_EQ(answer->data(), "[1,2]");
}

// The handler throws inside the dispatch on the calling thread. The exception must not leave
// `dispatch`; its text goes into the answer, so "bad" becomes "command failed: bad".
TEST_F(DispatcherTest, AThrowingCommandBecomesARejection) {
    ASSERT_FALSE(rig.store->register_group(
        CommandGroup(
            "boom",
            {{"now", {Execution::Sync, [](CommandCall&) { throw std::runtime_error("bad"); }}}}),
        nullptr));
    rig.policy->granted.insert("plugin:boom|now");
    auto answer = rig.call("plugin:boom|now");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer_text(*answer), "command failed: bad");
}

TEST(CommandNameTest, Splits) {
    struct Case {
        std::string name;
        bool group_command;
        std::string group, command;
    };
    // Without a bar the command part is empty, yet the name still counts as a group command
    // because of its prefix. Parts after a second bar are dropped: `plugin:a|b|c` gives group `a`
    // and command `b`. Without the prefix both parts stay empty.
    const Case cases[] = {
        {"plugin:window|title", true, "window", "title"},
        {"plugin:window", true, "window", ""},
        {"plugin:a|b|c", true, "a", "b"},
        {"plugin:|x", true, "", "x"},
        {"foo", false, "", ""},
    };
    for (const auto& c : cases) {
        auto split = split_command_name(c.name);
        EXPECT_EQ(split.is_group_command, c.group_command) << c.name;
        EXPECT_EQ(split.group, c.group) << c.name;
        EXPECT_EQ(split.command, c.command) << c.name;
    }
}

}  // namespace
}  // namespace veltrum::bridge

namespace veltrum::bridge {
namespace {

// The dispatcher against the program's own capability set.
TEST(DispatcherWithCapabilitySetTest, RefusalTextsOfTheBuiltInSet) {
    auto frontend = url::Url::parse("https://app.test/app?desktopVersion=4");
    auto created =
        app::CapabilitySet::create(*frontend, app::program_origins({}), app::builtin_acl());
    ASSERT_TRUE(created.set) << created.error;
    fake::BridgeRig rig;
    // Moves the set out of `created`, so `created.set` is not to be used after this line.
    auto policy = std::shared_ptr<const AccessPolicy>(std::move(created.set));
    // A dispatcher of its own, since the one in the rig asks the fake policy. It takes the rig's
    // key so that requests made by `rig.request` pass the key check.
    Dispatcher dispatcher(fake::kTestInvokeKey, policy, rig.store, rig.loop, rig.pool, rig.errors);
    ASSERT_FALSE(
        rig.store->register_group(commands::make_app_group({"ZVK Veltrum", "4.0.0"}), nullptr));

    struct Case {
        std::string command;
        std::string origin;
        std::string text;
    };
    // Only the app group is registered, so the texts tell the policy and the lookup apart. The
    // tray command is granted by the built-in set and fails at the missing group, whereas the log
    // command is stopped by the policy before its equally missing group is looked up. The last
    // case repeats the first command from a foreign origin and is refused.
    const Case cases[] = {
        {"plugin:app|version", "https://app.test/app", "\"4.0.0\""},
        {"plugin:window|set_title", "https://app.test/app",
         "Command plugin:window|set_title not allowed by ACL"},
        {"plugin:tray|new", "https://app.test/app", "plugin tray not found"},
        {"plugin:log|log", "https://app.test/app", "Command plugin:log|log not allowed by ACL"},
        {"plugin:app|app_hide", "https://app.test/app",
         "Command plugin:app|app_hide not allowed by ACL"},
        {"plugin:window", "https://app.test/app", "Command plugin:window not allowed by ACL"},
        {"foo", "https://app.test/app", "Command foo not found"},
        {"plugin:app|version", "https://elsewhere.test/",
         "Command plugin:app|version not allowed by ACL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command + " from " + c.origin);
        auto request = rig.request(c.command);
        request.origin = *url::Url::parse(c.origin);
        std::optional<InvokeAnswer> answer;
        dispatcher.dispatch(request, rig.site(),
                            [&](InvokeAnswer given) { answer = std::move(given); });
        // The loop is not run between the dispatch and this check, so each answer, `version`
        // included, has to come inside the dispatch.
        ASSERT_TRUE(answer);
        EXPECT_EQ(fake::answer_text(*answer), c.text);
    }
}

}  // namespace
}  // namespace veltrum::bridge
