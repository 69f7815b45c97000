/*
 * Covers events from the rule for their names to their delivery. `reaches` decides whether a
 * listener's target matches an emit, and `EventEmitter` applies it both to page listeners, which
 * live as ids in a registry inside the page, and to native callbacks. Listening, unlistening and
 * emitting to pages all work through scripts evaluated in the web view, so the tests read those
 * scripts and clear the ones left by `listen` before an emit. Page and native listeners draw their
 * ids from one counter.
 */
#include "bridge/events.h"

#include <gtest/gtest.h>

#include <thread>

#include "bridge/app_handle.h"
#include "tests/fake/fake_platform.h"

namespace veltrum::bridge {
namespace {

using Kind = EventTarget::Kind;

TEST(EventName, FollowsTheRule) {
    // Letters and digits of any script are allowed, along with `-`, `:`, `/` and `_`, and so is
    // the empty name. The last case passes its length of 4 explicitly, because a plain literal
    // would end at the NUL and test the valid name "nul" instead.
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"app-event:v1/x_2", true},
        {"\xce\xb1\xce\xb2\xce\xb3", true},  // Greek letters only
        {"\xd9\xa3", true},                  // an Arabic-Indic digit
        {"bridge://resize", true},
        {"has space", false},
        {"quote\"", false},
        {"back\\slash", false},
        {"dot.", false},
        {"line\u2028break", false},
        {"\xff", false},  // not UTF-8
        {std::string("nul\0", 4), false},
    };
    for (const auto& [name, valid] : cases) {
        EXPECT_EQ(is_valid_event_name(name), valid) << name;
    }
}

TEST(EventTarget, ReadsTheSixKindsAndRefusesTheRest) {
    // Parses a target and writes it back as JSON, so a single comparison covers both directions.
    // The "!" marks a refusal and keeps its reason apart from a target's JSON.
    auto read = [](const char* text) -> std::string {
        auto target = EventTarget::from_json(Json::parse(text));
        if (auto* reason = std::get_if<std::string>(&target)) {
            return "!" + *reason;
        }
        return std::get<EventTarget>(target).to_json().dump();
    };
    // `Any` has no use for a label, so one that is given is dropped without an error.
    EXPECT_EQ(read(R"({"kind":"Any","label":"ignored"})"), R"({"kind":"Any"})");
    EXPECT_EQ(read(R"({"kind":"App"})"), R"({"kind":"App"})");
    for (const char* kind : {"AnyLabel", "Window", "Webview", "WebviewWindow"}) {
        std::string text = std::string(R"({"kind":")") + kind + R"(","label":"main"})";
        EXPECT_EQ(read(text.c_str()), text);
    }
    EXPECT_EQ(read(R"({"kind":"Tray"})"),
              "!unknown variant `Tray`, expected one of `Any`, `AnyLabel`, `App`, `Window`, "
              "`Webview`, `WebviewWindow`");
    EXPECT_EQ(read(R"({"kind":"Window"})"), "!missing field `label`");
    EXPECT_EQ(read(R"({"kind":"Window","label":3})"), "!type must be string, but is number");
    EXPECT_EQ(read(R"({"label":"main"})"), "!missing field `kind`");
    EXPECT_EQ(read(R"("main")"), "!type must be object, but is string");
}

// Every listener kind against every emit kind, with the label "main" on both sides where there
// is one, and window events of "main".
TEST(EventReach, FollowsTheTable) {
    const EventTarget listeners[] = {
        EventTarget::any(),           EventTarget::any_label("main"),
        EventTarget::app(),           EventTarget::window("main"),
        EventTarget::webview("main"), EventTarget::webview_window("main"),
    };
    const EmitTarget emits[] = {
        EmitTarget::to(EventTarget::any()),
        EmitTarget::to(EventTarget::any_label("main")),
        EmitTarget::to(EventTarget::app()),
        EmitTarget::to(EventTarget::window("main")),
        EmitTarget::to(EventTarget::webview("main")),
        EmitTarget::to(EventTarget::webview_window("main")),
        EmitTarget::window_events("main"),
    };
    // Rows: listeners in the order above; columns: emits in the order above.
    const char* expected[] = {
        "1111111",  // Any: everything
        "1100000",  // AnyLabel: global, AnyLabel
        "1010000",  // App: global, App
        "1101001",  // Window: global, AnyLabel, Window, window events
        "1100100",  // Webview: global, AnyLabel, Webview
        "1100011",  // WebviewWindow: global, AnyLabel, WebviewWindow, window events
    };
    for (std::size_t row = 0; row < std::size(listeners); ++row) {
        std::string got;
        for (const auto& emit : emits) {
            // Builds one digit for each emit, in column order. The Window row gives `1101001`: the
            // listener gets an `AnyLabel` emit for its label, but the relation does not hold the
            // other way round, as the `AnyLabel` row has 0 in the Window column.
            got += reaches(listeners[row], emit) ? '1' : '0';
        }
        EXPECT_EQ(got, expected[row]) << "listener " << listeners[row].to_json().dump();
    }
    // Another label is reached by global emits only.
    for (const auto& listener : listeners) {
        // `Any` and `App` carry no label, so there is no variant of them with another one to try.
        if (listener.label.empty()) {
            continue;
        }
        EventTarget other{listener.kind, "other"};
        std::string got;
        for (const auto& emit : emits) {
            got += reaches(other, emit) ? '1' : '0';
        }
        EXPECT_EQ(got, "1000000") << other.to_json().dump();
    }
}

// An emitter with two live web views. Both are added to the app handle under their labels, which
// is how the emitter can find them when it emits.
struct EmitterRig {
    EmitterRig() {
        app->add_web_view(main, "main");
        app->add_web_view(second, "second");
    }

    uint32_t listen(fake::FakeWebView& view, const std::string& name, const EventTarget& target) {
        // The web view that hosts the listener and the target it listens for are independent. The
        // 7 identifies the page's handler and comes back in the script as `window["_7"]`.
        return emitter->listen(view, view.label(), name, target, 7);
    }

    fake::FakeEventLoop loop;
    std::shared_ptr<AppHandle> app = std::make_shared<AppHandle>(AppHandle::Parts{&loop, nullptr});
    std::shared_ptr<EventEmitter> emitter = std::make_shared<EventEmitter>(app);
    std::shared_ptr<fake::FakeWebView> main = std::make_shared<fake::FakeWebView>("main");
    std::shared_ptr<fake::FakeWebView> second = std::make_shared<fake::FakeWebView>("second");
};

TEST(EventEmitter, ListenWritesThePageRegistryWithQuotedNameAndId) {
    EmitterRig rig;
    // Sets the counter to a known value, so the exact id can be looked for in the script: 41 for
    // the page listener, then 42 for the native one.
    rig.emitter->set_next_id_for_test(41);
    EXPECT_EQ(rig.listen(*rig.main, "\xce\xb1", EventTarget::window("main")), 41u);
    ASSERT_EQ(rig.main->evaluated_scripts.size(), 1u);
    const std::string& script = rig.main->evaluated_scripts[0];
    EXPECT_NE(script.find(R"(const eventName = "\u03b1";)"), std::string::npos) << script;
    EXPECT_NE(script.find(R"(Object.defineProperty(registry[eventName], "41", {)"),
              std::string::npos)
        << script;
    EXPECT_NE(script.find(R"(target: {"kind":"Window","label":"main"}, handler: window["_7"])"),
              std::string::npos)
        << script;
    EXPECT_EQ(script.find("__VELTRUM_"), std::string::npos);
    // Ids come from one counter, page and native listeners alike.
    EXPECT_EQ(rig.emitter->listen_native("x", EventTarget::any(), [](const NativeEvent&) {}), 42u);
}

TEST(EventEmitter, OneEmitScriptPerWebViewWithTheReachedIdsInRegistrationOrder) {
    EmitterRig rig;
    auto a = rig.listen(*rig.main, "tick", EventTarget::any());
    rig.listen(*rig.main, "tick", EventTarget::app());
    auto c = rig.listen(*rig.main, "tick", EventTarget::window("main"));
    rig.listen(*rig.main, "other", EventTarget::any());
    // Hosted by `second` but listening for the label `main`, so the emit below reaches it: the
    // target decides, not the page in which the listener lives.
    auto d = rig.listen(*rig.second, "tick", EventTarget::any_label("main"));
    rig.main->evaluated_scripts.clear();
    rig.second->evaluated_scripts.clear();

    rig.emitter->emit_to(EventTarget::any_label("main"), "tick", Json{{"n", 1}});

    ASSERT_EQ(rig.main->evaluated_scripts.size(), 1u);
    const std::string& script = rig.main->evaluated_scripts[0];
    // Ids count from 0 in a new emitter, so the five listeners get 0 to 4. The `App` listener (1)
    // and the one for another event (3) are left out, which gives `[0,2]` for the first page and
    // `[4]` for the second.
    std::string ids = "[" + std::to_string(a) + "," + std::to_string(c) + "]";
    EXPECT_NE(script.find(R"({ event: "tick", payload: {"n":1} }, )" + ids + ");"),
              std::string::npos)
        << script;
    ASSERT_EQ(rig.second->evaluated_scripts.size(), 1u);
    EXPECT_NE(rig.second->evaluated_scripts[0].find("[" + std::to_string(d) + "]"),
              std::string::npos);

    // A web view none of whose listeners is reached gets no script at all.
    rig.main->evaluated_scripts.clear();
    rig.second->evaluated_scripts.clear();
    rig.emitter->emit_to(EventTarget::webview("second"), "tick", nullptr);
    rig.emitter->emit_to(EventTarget::webview("main"), "no-listener", nullptr);
    // The single script comes from the first emit, which reaches the `Any` listener. The second
    // emit names an event without listeners and adds nothing.
    ASSERT_EQ(rig.main->evaluated_scripts.size(), 1u);
    EXPECT_NE(rig.main->evaluated_scripts[0].find("[" + std::to_string(a) + "]"),
              std::string::npos);
    EXPECT_TRUE(rig.second->evaluated_scripts.empty());
}

TEST(EventEmitter, EmitWithoutPayloadDeliversNull) {
    EmitterRig rig;
    rig.listen(*rig.main, "tick", EventTarget::any());
    rig.main->evaluated_scripts.clear();
    // A null payload is written out as `null`, so the page's event object has its `payload` field
    // in this case too.
    rig.emitter->emit("tick", nullptr);
    ASSERT_EQ(rig.main->evaluated_scripts.size(), 1u);
    EXPECT_NE(rig.main->evaluated_scripts[0].find(R"(payload: null })"), std::string::npos);
}

TEST(EventEmitter, AnEmitFromAnotherThreadReachesThePageThroughTheMainThread) {
    EmitterRig rig;
    rig.listen(*rig.main, "tick", EventTarget::any());
    rig.main->evaluated_scripts.clear();
    // The thread is joined before the checks, so the emit has surely returned and the still empty
    // script list shows that delivery waits for the main loop.
    std::thread([&] { rig.emitter->emit("tick", 5); }).join();
    EXPECT_TRUE(rig.main->evaluated_scripts.empty());
    EXPECT_EQ(rig.loop.run_posted(), 1u);
    ASSERT_EQ(rig.main->evaluated_scripts.size(), 1u);
    EXPECT_NE(rig.main->evaluated_scripts[0].find("payload: 5 }"), std::string::npos);
}

// Removing an id twice, an id never handed out, or an id under an event name never used are all
// accepted and leave the other listener alone.
TEST(EventEmitter, UnlistenRemovesTheIdEverywhereAndForgetsUnknownIds) {
    EmitterRig rig;
    auto first = rig.listen(*rig.main, "tick", EventTarget::any());
    auto second = rig.listen(*rig.main, "tick", EventTarget::any());
    rig.emitter->unlisten(*rig.main, "tick", first);
    rig.emitter->unlisten(*rig.main, "tick", first);
    rig.emitter->unlisten(*rig.main, "tick", 999);
    rig.emitter->unlisten(*rig.main, "never", first);
    EXPECT_EQ(rig.emitter->page_listener_ids("main", "tick"), std::vector<uint32_t>{second});
    const auto& scripts = rig.main->evaluated_scripts;
    // The last entry belongs to the call for "never", so the one before it belongs to id 999. An
    // unknown id thus still sends its delete script to the page.
    EXPECT_NE(scripts[scripts.size() - 2].find(R"(delete registry[eventName]["999"])"),
              std::string::npos);
}

TEST(EventEmitter, NativeListenersAreReachedByTheSameRules) {
    EmitterRig rig;
    std::vector<std::string> seen;
    auto record = [&](const std::string& who) {
        // Holds `seen` by reference and `who` by value, since the callback is used after `record`
        // has returned.
        return [&seen, who](const NativeEvent& event) {
            seen.push_back(who + " " + std::string(event.name) + " " + event.payload.dump() + " " +
                           std::to_string(event.id));
        };
    };
    auto any = rig.emitter->listen_native("bridge://resize", EventTarget::any(), record("any"));
    auto label = rig.emitter->listen_native("bridge://resize", EventTarget::any_label("main"),
                                            record("label"));
    rig.emitter->listen_native("bridge://resize", EventTarget::window("main"), record("window"));
    rig.emitter->emit_window_event("main", "bridge://resize", Json{{"width", 2}});
    // With this listener gone, the next emit shows the other two alone.
    rig.emitter->unlisten_native(any);
    rig.emitter->emit_to(EventTarget::any_label("main"), "bridge://resize", 1);
    // The ids are 0, 1 and 2 in order of registration. The window event reaches `any` and `window`
    // but not `label`; the `AnyLabel` emit then reaches `label` and `window`, called in the order
    // they were registered.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "any bridge://resize {\"width\":2} 0",
                        "window bridge://resize {\"width\":2} 2",
                        "label bridge://resize 1 " + std::to_string(label),
                        "window bridge://resize 1 2",
                    }));
    // Native listeners cost the pages nothing.
    EXPECT_TRUE(rig.main->evaluated_scripts.empty());
}

TEST(EventEmitter, OnlyAWindowListenerOfCloseRequestedHoldsTheCloseBack) {
    struct Case {
        EventTarget target;
        bool may_close;
    };
    // All listeners sit in the page `second`, so what holds back the close of `main` is the target
    // alone. The `Any` listener does receive the event and still does not stop the close, so being
    // reached is not enough.
    const Case cases[] = {
        {EventTarget::window("main"), false}, {EventTarget::webview_window("main"), false},
        {EventTarget::any(), true},           {EventTarget::any_label("main"), true},
        {EventTarget::webview("main"), true}, {EventTarget::window("other"), true},
    };
    for (const auto& [target, may_close] : cases) {
        // A new rig for each case, so that no listener of an earlier case can hold the close back.
        EmitterRig rig;
        auto id = rig.listen(*rig.second, "bridge://close-requested", target);
        rig.second->evaluated_scripts.clear();
        EXPECT_EQ(rig.emitter->request_close("main"), may_close) << target.to_json().dump();
        // The event is sent either way, to the listeners that a window event reaches.
        bool reached = reaches(target, EmitTarget::window_events("main"));
        EXPECT_EQ(rig.second->evaluated_scripts.size(), reached ? 1u : 0u);

        // Once the page is gone, its listener holds nothing back.
        rig.emitter->forget_web_view("second");
        EXPECT_TRUE(rig.emitter->request_close("main"));
        EXPECT_TRUE(rig.emitter->page_listener_ids("second", "bridge://close-requested").empty())
            << id;
    }
}

}  // namespace
}  // namespace veltrum::bridge
