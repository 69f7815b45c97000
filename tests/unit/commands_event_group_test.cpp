/*
 * Sends the event commands through a fake bridge as a page would and checks both the answer text
 * and the scripts evaluated in the page's web view. A listener is registered with an event name, a
 * target and a handler number, and the answer is the id by which it is later addressed or removed.
 * An emit reaches the page as a script that carries the payload and the ids of the listeners
 * concerned. Arguments are checked while they are decoded, so the refused calls here evaluate no
 * script.
 */
#include "commands/event_group.h"

#include <gtest/gtest.h>

#include "bridge/events.h"
#include "tests/fake/fake_bridge.h"

namespace veltrum::commands {
namespace {

struct EventGroupRig {
    EventGroupRig() {
        app->add_web_view(rig.web_view, "main");
        app->set_events(events);
        EXPECT_FALSE(rig.store->register_group(make_event_group(), app));
        // The policy is granted the full key, prefix included, because call() dispatches under
        // that same key.
        for (const char* command : {"listen", "unlisten", "emit", "emit_to"}) {
            rig.policy->granted.insert(std::string("plugin:event|") + command);
        }
    }

    // The answer's text: JSON text on success, the rejection's text on failure (prefixed "!").
    std::string call(const std::string& command, Json payload) {
        // A missing answer becomes a text of its own, so it shows up as a plain mismatch in the
        // test and an empty optional is not dereferenced.
        auto answer = rig.call("plugin:event|" + command, std::move(payload));
        if (!answer) {
            return "(no answer)";
        }
        std::string text = fake::answer_text(*answer);
        return answer->kind() == bridge::InvokeAnswer::Kind::Failure ? "!" + text : text;
    }

    std::vector<std::string>& scripts() { return rig.web_view->evaluated_scripts; }

    // Members are initialised in this order: `app` takes the address of this rig's loop, and
    // `events` is built from `app`. Moving `rig` down would hand out the address of a loop that
    // does not exist yet.
    fake::BridgeRig rig;
    std::shared_ptr<bridge::AppHandle> app =
        std::make_shared<bridge::AppHandle>(bridge::AppHandle::Parts{&rig.loop, nullptr});
    std::shared_ptr<bridge::EventEmitter> events = std::make_shared<bridge::EventEmitter>(app);
};

const Json kAny = {{"kind", "Any"}};

TEST(EventGroup, ListenAnswersIdsFromOneCounterAndEmitReachesThem) {
    EventGroupRig rig;
    EXPECT_EQ(rig.call("listen", {{"event", "tick"}, {"target", kAny}, {"handler", 11}}), "0");
    EXPECT_EQ(rig.call("listen", {{"event", "tick"},
                                  {"target", {{"kind", "Window"}, {"label", "main"}}},
                                  {"handler", 12}}),
              "1");
    EXPECT_EQ(rig.events->page_listener_ids("main", "tick"), (std::vector<uint32_t>{0, 1}));
    // Cleared so that the count below covers the two emits alone.
    rig.scripts().clear();

    EXPECT_EQ(rig.call("emit", {{"event", "tick"}, {"payload", {1, 2}}}), "null");
    EXPECT_EQ(rig.call("emit_to", {{"target", {{"kind", "App"}}}, {"event", "tick"}}), "null");
    ASSERT_EQ(rig.scripts().size(), 2u);
    // The list at the end of the script holds the listener ids addressed. The plain emit reaches 0
    // and 1; the one aimed at `App` reaches 0, which listens to any target, but not 1, which is
    // bound to the window. An emit without a payload delivers null.
    EXPECT_NE(rig.scripts()[0].find(R"(payload: [1,2] }, [0,1]);)"), std::string::npos);
    EXPECT_NE(rig.scripts()[1].find(R"(payload: null }, [0]);)"), std::string::npos);
}

TEST(EventGroup, UnlistenTwiceOrOfAnUnknownIdAnswersNull) {
    EventGroupRig rig;
    rig.call("listen", {{"event", "tick"}, {"target", kAny}, {"handler", 11}});
    EXPECT_EQ(rig.call("unlisten", {{"event", "tick"}, {"eventId", 0}}), "null");
    EXPECT_EQ(rig.call("unlisten", {{"event", "tick"}, {"eventId", 0}}), "null");
    // This id fits 32 bits but was never handed out. Since the answer is null whether or not
    // something was removed, the check after it asks the emitter itself if listener 0 is gone.
    EXPECT_EQ(rig.call("unlisten", {{"event", "tick"}, {"eventId", 4000000000u}}), "null");
    EXPECT_TRUE(rig.events->page_listener_ids("main", "tick").empty());
}

TEST(EventGroup, RefusesBadArgumentsWithTheirTexts) {
    const std::string name_reason =
        "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";
    struct Case {
        std::string command;
        Json payload;
        std::string expected;
    };
    const Case cases[] = {
        {"listen",
         {{"event", "has space"}, {"target", kAny}, {"handler", 1}},
         "!invalid args `event` for command `listen`: " + name_reason},
        {"unlisten",
         {{"event", "a\"b"}, {"eventId", 1}},
         "!invalid args `event` for command `unlisten`: " + name_reason},
        {"emit", {{"event", "a\\b"}}, "!invalid args `event` for command `emit`: " + name_reason},
        {"emit_to",
         {{"target", kAny}, {"event", "a b"}},
         "!invalid args `event` for command `emit_to`: " + name_reason},
        {"unlisten",
         {{"event", "tick"}},
         "!invalid args `eventId` for command `unlisten`: command unlisten missing required key "
         "eventId"},
        {"listen",
         {{"event", "tick"}, {"target", kAny}},
         "!invalid args `handler` for command `listen`: command listen missing required key "
         "handler"},
        {"emit", Json::object(),
         "!invalid args `event` for command `emit`: command emit missing required key event"},
        {"emit_to",
         {{"target", {{"kind", "Everyone"}}}, {"event", "tick"}},
         "!invalid args `target` for command `emit_to`: unknown variant `Everyone`, expected one "
         "of `Any`, `AnyLabel`, `App`, `Window`, `Webview`, `WebviewWindow`"},
        {"listen",
         {{"event", "tick"}, {"target", {{"kind", "Webview"}}}, {"handler", 1}},
         "!invalid args `target` for command `listen`: missing field `label`"},
        {"listen",
         {{"event", 5}, {"target", kAny}, {"handler", 1}},
         "!invalid args `event` for command `listen`: type must be string, but is number"},
    };
    for (const auto& [command, payload, expected] : cases) {
        // A fresh rig for each row keeps one row's scripts from being counted against the next.
        EventGroupRig rig;
        EXPECT_EQ(rig.call(command, payload), expected) << payload.dump();
        EXPECT_TRUE(rig.scripts().empty()) << payload.dump();
    }
}

TEST(EventGroup, AHugeNameIsOnlyText) {
    EventGroupRig rig;
    // 1 << 20 is 1,048,576 characters. Length alone does not make a name invalid, while a single
    // space at its end does, and the refusal does not quote the name back.
    std::string name(1 << 20, 'a');
    EXPECT_EQ(rig.call("listen", {{"event", name}, {"target", kAny}, {"handler", 1}}), "0");
    EXPECT_EQ(rig.call("emit", {{"event", name + " "}}),
              "!invalid args `event` for command `emit`: Event name must include only "
              "alphanumeric characters, `-`, `/`, `:` and `_`.");
}

}  // namespace
}  // namespace veltrum::commands
