/*
 * Follows a channel message from the page's argument text to the fetched body. The page passes a
 * text that ends in a 32-bit id, the sender stores each body in `PendingData` and has the web view
 * evaluate a short script, and the page then fetches the body by its data id. `ChannelRig` gives
 * one `PendingData` to both the app handle, used on the sending side, and the channel group, which
 * answers fetches, so the two ends meet in the same store. The last test builds a whole `Bridge`
 * and calls its web view handlers to see when stored bodies are dropped.
 */
#include "bridge/channel.h"

#include <gtest/gtest.h>

#include "bridge/bridge.h"
#include "bridge/channel_group.h"
#include "bridge/events.h"
#include "bridge/page_calls.h"
#include "bridge/pending_data.h"
#include "commands/test_group.h"
#include "tests/fake/fake_bridge.h"

namespace veltrum::bridge {
namespace {

// The id is whatever follows the first marker and must be a complete decimal number up to
// 4294967295. With the marker given twice, the rest is `__CHANNEL__:5`, which is no number, so the
// text is refused although it ends in a valid channel text.
TEST(ChannelText, IsAnyPrefixTheMarkerAndAnUnsigned32BitId) {
    const std::pair<std::string, std::optional<uint32_t>> cases[] = {
        {"__CHANNEL__:5", 5},
        {"any prefix __CHANNEL__:5", 5},
        {"__CHANNEL__:4294967295", 4294967295u},
        {"__CHANNEL__:4294967296", std::nullopt},
        {"__CHANNEL__:-1", std::nullopt},
        {"__CHANNEL__:", std::nullopt},
        {"__CHANNEL__:5x", std::nullopt},
        {"__CHANNEL__:__CHANNEL__:5", std::nullopt},  // split at the first marker
        {"5", std::nullopt},
        {"__channel__:5", std::nullopt},
    };
    for (const auto& [text, id] : cases) {
        EXPECT_EQ(parse_channel_text(text), id) << text;
    }
}

struct ChannelRig {
    ChannelRig() {
        app->add_web_view(rig.web_view, "main");
        app->set_pending(pending);
        EXPECT_FALSE(rig.store->register_group(make_channel_group(pending), app));
        EXPECT_FALSE(rig.store->register_group(commands::make_test_group(), app));
        // Grants the test command alone. `fetch` needs no entry here because the gate lets the
        // channel fetch command through without a grant.
        rig.policy->granted.insert("plugin:test|channel");
    }

    // Folds the outcome into one string so that a test can compare it directly. The leading "!"
    // keeps a failure apart from a success with the same text, and a call that is never answered
    // gets a text of its own.
    std::string call(Json payload) {
        auto answer = rig.call("plugin:test|channel", std::move(payload));
        if (!answer) {
            return "(no answer)";
        }
        std::string text = fake::answer_text(*answer);
        return answer->kind() == InvokeAnswer::Kind::Failure ? "!" + text : text;
    }

    // The data id travels as decimal text in a request header, and the payload stays null.
    std::optional<InvokeAnswer> fetch(uint32_t data_id) {
        return rig.call(std::string(kChannelFetchCommand), nullptr,
                        {{"Bridge-Channel-Id", std::to_string(data_id)}});
    }

    // Declared before `app`, whose initializer takes the address of `rig.loop`: members are built
    // in declaration order, so the loop exists before the handle receives its address.
    fake::BridgeRig rig;
    std::shared_ptr<PendingData> pending = std::make_shared<PendingData>();
    std::shared_ptr<AppHandle> app =
        std::make_shared<AppHandle>(AppHandle::Parts{&rig.loop, nullptr});
};

// Three stages can refuse the argument, each with its own text: a value that is not a string, a
// missing key, and a string that does not parse as a channel text.
TEST(ChannelArgument, RefusesWhatIsNotAChannelText) {
    ChannelRig rig;
    EXPECT_EQ(rig.call({{"handler", 5}}),
              "!invalid args `handler` for command `channel`: type must be string, but is number");
    EXPECT_EQ(rig.call(Json::object()),
              "!invalid args `handler` for command `channel`: command channel missing required "
              "key handler");
    EXPECT_EQ(rig.call({{"handler", "__CHANNEL__:-1"}}),
              "!invalid channel value `__CHANNEL__:-1`, expected a string in the `__CHANNEL__:ID` "
              "format");
    EXPECT_EQ(rig.call({{"handler", "channel 7"}}),
              "!invalid channel value `channel 7`, expected a string in the `__CHANNEL__:ID` "
              "format");
    // A refused argument must leave no trace, neither a script in the page nor a stored body that
    // nobody would fetch.
    EXPECT_TRUE(rig.rig.web_view->evaluated_scripts.empty());
    EXPECT_EQ(rig.pending->size(), 0u);
}

TEST(ChannelSender, SendsFromAWorkerThroughThePendingDataInIndexOrder) {
    ChannelRig rig;
    // The test command sends on the worker pool; every message reaches the page by the main
    // thread.
    EXPECT_EQ(rig.call({{"handler", "x__CHANNEL__:77"}, {"json", 2}, {"raw", 1}, {"rawSize", 5}}),
              "null");
    // Runs what is still posted to the main thread, so that all message scripts are in before they
    // are counted.
    rig.rig.loop.run_posted();
    const auto& scripts = rig.rig.web_view->evaluated_scripts;
    // Two JSON messages and one raw message make three scripts.
    ASSERT_EQ(scripts.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        // The same `i` serves for both trailing arguments because message indexes and data ids
        // both count from 0 in a fresh rig. With other bodies stored beforehand the two would
        // differ.
        EXPECT_EQ(scripts[i], channel_message_script(77, i, i));
    }
    // The 77 from the channel text names the page's callback property, `_77`; the prefix "x"
    // before the marker plays no part.
    EXPECT_NE(scripts[0].find(R"(window["_77"]({ message: response, id: 0 }))"), std::string::npos);

    auto first = rig.fetch(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->kind(), InvokeAnswer::Kind::JsonText);
    EXPECT_EQ(first->data(), R"({"n":0})");
    EXPECT_EQ(rig.fetch(1)->data(), R"({"n":1})");
    auto raw = rig.fetch(2);
    EXPECT_EQ(raw->kind(), InvokeAnswer::Kind::Raw);
    EXPECT_EQ(raw->data(), commands::test_channel_bytes(0, 5));
    // A fetch takes the body out of the store, so the second request for id 2 finds nothing.
    EXPECT_EQ(fake::answer_text(*rig.fetch(2)), "data not found");
}

// The sender is made while the web view is alive and used after it has ended. The store must stay
// empty too: a body without a script to announce it would never be fetched and would only take up
// memory.
TEST(ChannelSender, SendsNothingOnceTheWebViewIsGone) {
    ChannelRig rig;
    ChannelSender sender(rig.app, "main", rig.rig.web_view, 3);
    rig.rig.web_view->kill();
    sender.send(1);
    EXPECT_TRUE(rig.rig.web_view->evaluated_scripts.empty());
    EXPECT_EQ(rig.pending->size(), 0u);
}

// The bridge frees the bodies a document can no longer fetch: those stored for a web view whose
// top document changed or which ended. Bodies of other web views stay.
TEST(PendingDataOfGoneDocuments, AreFreedAndThoseOfTheCurrentOnesKept) {
    // The config receives plain pointers to `loop`, `pool` and `errors`, so they are declared
    // ahead of `bridge` and outlive that local.
    fake::FakeEventLoop loop;
    base::WorkerPool pool{1};
    fake::FakeSystem system;
    auto pending = std::make_shared<PendingData>();
    auto app = std::make_shared<AppHandle>(AppHandle::Parts{&loop, nullptr});
    auto events = std::make_shared<EventEmitter>(app);
    app->set_events(events);
    std::ostringstream errors;
    Bridge::Config config;
    config.policy = std::make_shared<fake::FakePolicy>();
    config.store = std::make_shared<GroupStore>();
    config.loop = &loop;
    config.pool = &pool;
    config.traits = system.traits();
    config.errors = &errors;
    config.pending = pending;
    config.app = app;
    // If `create` returns its other alternative, `std::get` throws and the test ends here instead
    // of going on without a bridge.
    auto bridge = std::get<std::shared_ptr<Bridge>>(Bridge::create(config));
    auto main = std::make_shared<fake::FakeWebView>("main");
    auto other = std::make_shared<fake::FakeWebView>("other");
    bridge->register_web_view(main, "main");
    bridge->register_web_view(other, "other");
    auto main_handlers = bridge->handlers_for("main", "main");
    auto other_handlers = bridge->handlers_for("other", "other");

    // This listener works as a probe: as long as the bridge counts it, `request_close("main")`
    // returns false. It shows below whether the old document's listeners were dropped together
    // with its bodies.
    events->listen(*main, "main", "bridge://close-requested", EventTarget::window("main"), 1);
    pending->store(InvokeAnswer::json_text("[1]"), "main");
    uint32_t kept = pending->store(InvokeAnswer::json_text("[2]"), "other");

    // A load that starts may still be cancelled: nothing is let go yet.
    main_handlers.page_load(platform::PageLoadStage::Started, "https://app.test/next");
    EXPECT_EQ(pending->size(), 2u);
    EXPECT_FALSE(events->request_close("main"));

    main_handlers.page_load(platform::PageLoadStage::Committed, "https://app.test/next");
    EXPECT_EQ(pending->size(), 1u);
    // Taking the body needs the label it was stored for. It also empties the store, so the next
    // step starts from zero: two bodies stored, one left after the close, none after the `take`
    // that follows.
    EXPECT_TRUE(pending->take(kept, "other"));
    EXPECT_TRUE(events->request_close("main"));

    // window.close() ends the other page; its bodies go with it.
    pending->store(InvokeAnswer::raw("x"), "other");
    uint32_t fresh = pending->store(InvokeAnswer::raw("y"), "main");
    other_handlers.close_requested();
    EXPECT_EQ(pending->size(), 1u);
    EXPECT_TRUE(pending->take(fresh, "main"));

    // A destroyed window takes the bodies of its web views along.
    pending->store(InvokeAnswer::raw("z"), "main");
    bridge->unregister_web_view("main");
    EXPECT_EQ(pending->size(), 0u);
    pool.shutdown();
}

}  // namespace
}  // namespace veltrum::bridge
