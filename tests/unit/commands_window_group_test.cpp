/*
 * Sends window and web view commands through a real dispatcher to a fake platform and compares the
 * JSON text, or the rejection text, that comes back. Most tests build a WindowRig, change the fake
 * window's state or the platform's monitor list, and then use `call`, which pumps the rig's loop
 * until the answer arrives. State set on the fakes is read at the next call, so one test can go
 * through several situations in turn. The test of an ended loop works without the rig, running
 * commands of the window group directly on a worker thread. The last test compares the registered
 * commands with the permission catalogue and checks what the access check refuses.
 */
#include "commands/window_group.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <limits>
#include <set>
#include <thread>

#include "app/capabilities/capability_set.h"
#include "app/capabilities/catalogue.h"
#include "base/url.h"
#include "commands/webview_group.h"
#include "commands/window_records.h"
#include "tests/fake/fake_bridge.h"
#include "tests/fake/fake_window.h"

namespace veltrum::commands {
namespace {

using platform::Monitor;

// The window and its web view share one label. The window is not yet known to an app: a caller
// must pass it to `add_window` before commands can find it by label. The downcast is unchecked and
// holds because the window comes from the fake platform.
std::shared_ptr<fake::FakeWindow> make_window(fake::FakePlatform& platform,
                                              const std::string& label) {
    platform::WindowOptions options;
    options.label = label;
    options.title = "ZVK Veltrum";
    platform::WebViewOptions web_view;
    web_view.label = label;
    auto created = platform.create_window(options, std::move(web_view), {});
    return std::static_pointer_cast<fake::FakeWindow>(created.window);
}

// The name of the monitor record in `answer`, or the answer itself when it is none.
std::string name_of(const std::string& answer) {
    // Parsing without exceptions turns a rejection such as "!window not found" into a discarded
    // value, which is not an object, so the text comes back as it was. The answer "null" parses
    // but is no object either and also comes back unchanged.
    auto record = Json::parse(answer, nullptr, false);
    // The default covers a missing key, not a null one: a record whose name is null would throw
    // here, so use this helper on named monitors.
    return record.is_object() ? record.value("name", "(no name)") : answer;
}

// Takes the position before the size, as the tests read more easily that way round, while the
// record itself stores the size first. Swapping the two brace groups below would still involve
// plain integers, so keep the order in mind.
Monitor monitor(std::string name, int32_t x, int32_t y, uint32_t width, uint32_t height,
                double scale = 1.0) {
    return {std::move(name), {width, height}, {x, y}, scale};
}

// The window and web view groups behind the real dispatcher and the program's own capability
// set, with the window "main" of a fake platform calling.
struct WindowRig {
    // The capability set must exist before the dispatcher, which takes it over as a shared policy;
    // that is why the dispatcher is an optional filled in here. Both groups are registered before
    // the window joins the app. Failures are reported with EXPECT because the ASSERT macros return
    // from the function, which a constructor does not allow.
    WindowRig() {
        auto frontend = url::Url::parse("https://app.test/app?desktopVersion=4");
        auto created =
            app::CapabilitySet::create(*frontend, app::program_origins({}), app::builtin_acl());
        EXPECT_TRUE(created.set) << created.error;
        dispatcher.emplace(fake::kTestInvokeKey,
                           std::shared_ptr<const bridge::AccessPolicy>(std::move(created.set)),
                           rig.store, rig.loop, rig.pool, rig.errors);
        // A false result means the group was registered; a true one would fail the test here.
        EXPECT_FALSE(rig.store->register_group(make_window_group(), app));
        EXPECT_FALSE(rig.store->register_group(make_webview_group(), app));
        window = make_window(platform, "main");
        app->add_window(window);
    }

    // Looks the window and web view up anew for every call, so the site reflects what the app has
    // registered at that moment.
    bridge::CallSite main_site() const {
        return {"main", "main", app->web_view("main"), app->window("main")};
    }

    // As the page would see it: the JSON text, or "!" and the rejection's text.
    std::string call(const std::string& command, Json payload = Json::object()) {
        return call_from(main_site(), command, std::move(payload));
    }

    std::string call_from(const bridge::CallSite& site, const std::string& command,
                          Json payload = Json::object()) {
        // The answer is shared with the callback, so its use count tells whether a copy of the
        // callback is still alive and may yet deliver.
        auto answer = std::make_shared<std::optional<bridge::InvokeAnswer>>();
        dispatcher->dispatch(rig.request(command, std::move(payload)), site,
                             [answer](bridge::InvokeAnswer given) { *answer = std::move(given); });
        // Runs posted work until the answer is there or the callback has been dropped. Without the
        // use count test, a command that discards its callback would leave this loop waiting for
        // work that may never be posted; with it, the caller gets "(no answer)".
        while (!*answer && answer.use_count() > 1) {
            rig.loop.wait_for_posted();
            rig.loop.run_posted();
        }
        if (!*answer) {
            return "(no answer)";
        }
        std::string text = fake::answer_text(**answer);
        // The "!" keeps a rejection apart from a successful string, which arrives as JSON and so
        // begins with a quote.
        return (*answer)->kind() == bridge::InvokeAnswer::Kind::Failure ? "!" + text : text;
    }

    // Declaration order matters: `app` is initialised with the addresses of the loop in `rig` and
    // of `platform`, so both must come first. Destruction runs in reverse, so the dispatcher and
    // the app go before the loop and platform they were given.
    fake::BridgeRig rig;
    fake::FakePlatform platform;
    std::shared_ptr<bridge::AppHandle> app =
        std::make_shared<bridge::AppHandle>(bridge::AppHandle::Parts{&rig.loop, &platform});
    std::optional<bridge::Dispatcher> dispatcher;
    std::shared_ptr<fake::FakeWindow> window;
};

TEST(WindowGroup, TheLabelSelectsTheCallersWindowOrTheNamedOne) {
    WindowRig rig;
    auto second = make_window(rig.platform, "second");
    second->state.title = "Second";
    rig.app->add_window(second);
    struct Case {
        const char* name;
        Json payload;
        std::string title;
        std::string size;
    };
    // A missing, null or empty label falls back to the calling window, while a number is rejected
    // before any lookup. The nested braces such as {{"label", "second"}} build a JSON object with
    // one key, not an array.
    const Case cases[] = {
        {"absent", Json::object(), "\"ZVK Veltrum\"", R"({"width":800,"height":600})"},
        {"null", {{"label", nullptr}}, "\"ZVK Veltrum\"", R"({"width":800,"height":600})"},
        {"empty", {{"label", ""}}, "\"ZVK Veltrum\"", R"({"width":800,"height":600})"},
        {"named", {{"label", "second"}}, "\"Second\"", R"({"width":800,"height":600})"},
        {"unknown", {{"label", "other"}}, "!window not found", "!webview not found"},
        {"not a string",
         {{"label", 7}},
         "!invalid args `label` for command `title`: type must be string, but is number",
         "!invalid args `label` for command `webview_size`: type must be string, but is number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same payload goes to both groups, which must choose alike but word an unknown label
        // differently.
        EXPECT_EQ(rig.call("plugin:window|title", c.payload), c.title);
        EXPECT_EQ(rig.call("plugin:webview|webview_size", c.payload), c.size);
    }
}

TEST(WindowGroup, AnswersTheWindowsValuesAsRecords) {
    WindowRig rig;
    auto& state = rig.window->state;
    // Inner and outer values differ throughout, so a command that reads the wrong pair is caught.
    // The scale factor of 1.5 must leave the sizes alone: 1600 is answered as 1600.
    state.inner_size = {1600, 1200};
    state.outer_size = {1604, 1230};
    state.inner_position = {-1918, 26};
    state.outer_position = {-1920, -4};
    state.scale_factor = 1.5;
    state.focused = true;
    state.minimized = true;
    state.resizable = false;
    state.closable = false;
    state.theme = platform::Theme::Dark;
    // The web view starts 40 below the window's top and is 1160 high, filling the inner height of
    // 1200, so its size cannot be mistaken for the window's.
    rig.window->fake_web_view().bounds = {{0, 40}, {1600, 1160}};
    // Values not set above, such as fullscreen, decorated and visible, rest on the fake window's
    // starting state.
    const std::pair<std::string, std::string> cases[] = {
        {"plugin:window|scale_factor", "1.5"},
        {"plugin:window|inner_position", R"({"x":-1918,"y":26})"},
        {"plugin:window|outer_position", R"({"x":-1920,"y":-4})"},
        {"plugin:window|inner_size", R"({"width":1600,"height":1200})"},
        {"plugin:window|outer_size", R"({"width":1604,"height":1230})"},
        {"plugin:window|is_fullscreen", "false"},
        {"plugin:window|is_minimized", "true"},
        {"plugin:window|is_maximized", "false"},
        {"plugin:window|is_focused", "true"},
        {"plugin:window|is_decorated", "true"},
        {"plugin:window|is_resizable", "false"},
        {"plugin:window|is_maximizable", "true"},
        {"plugin:window|is_minimizable", "true"},
        {"plugin:window|is_closable", "false"},
        {"plugin:window|is_visible", "true"},
        {"plugin:window|is_enabled", "true"},
        {"plugin:window|theme", "\"dark\""},
        {"plugin:window|get_all_windows", R"(["main"])"},
        {"plugin:webview|get_all_webviews", R"([{"windowLabel":"main","label":"main"}])"},
        {"plugin:webview|webview_position", R"({"x":0,"y":40})"},
        {"plugin:webview|webview_size", R"({"width":1600,"height":1160})"},
    };
    for (const auto& [command, expected] : cases) {
        EXPECT_EQ(rig.call(command), expected) << command;
    }
}

TEST(WindowGroup, ListsOnlyTheWindowsThatAreOpen) {
    WindowRig rig;
    auto second = make_window(rig.platform, "second");
    rig.app->add_window(second);
    EXPECT_EQ(rig.call("plugin:window|get_all_windows"), R"(["main","second"])");
    EXPECT_EQ(
        rig.call("plugin:webview|get_all_webviews"),
        R"([{"windowLabel":"main","label":"main"},{"windowLabel":"second","label":"second"}])");
    // Destroyed but not yet unregistered: no longer open.
    second->destroy();
    EXPECT_EQ(rig.call("plugin:window|get_all_windows"), R"(["main"])");
    EXPECT_EQ(rig.call("plugin:webview|get_all_webviews"),
              R"([{"windowLabel":"main","label":"main"}])");
}

TEST(WindowGroup, MonitorFromPointDropsFractionsAndClampsCoordinates) {
    // A monitor covers its start up to but not including its end: PRIMARY holds 0 to 10, and 11
    // belongs to FAR. FAR ends at 11 + 2147483637 = 2147483648, one past the largest 32-bit value,
    // so the edge needs wider arithmetic for the clamped coordinate 2147483647 to count as inside.
    WindowRig rig;
    // Ten pixels either side of the origin tell truncation from flooring and rounding.
    rig.platform.monitor_list = {
        monitor("LEFT", -1920, 0, 1920, 1080),
        monitor("PRIMARY", 0, 0, 11, 11),
        monitor("FAR", 11, 0, 2147483637, 11),
        monitor("FAR-LEFT", std::numeric_limits<int32_t>::min(), 0, 10, 11),
    };
    // Held as a JSON number, although dumping it prints null. It must reach the command without
    // passing through text, or it would be rejected like the null case below.
    const Json nan = std::nan("");
    struct Case {
        Json x;
        std::string expected;  // the monitor's name, or the whole answer
    };
    // Truncation turns 10.9 into 10, on PRIMARY, where rounding would give 11, on FAR. It turns
    // -0.9 into 0, again on PRIMARY, where flooring would give -1, on LEFT.
    const Case cases[] = {
        {10.9, "PRIMARY"},
        {-10.9, "LEFT"},
        {-0.9, "PRIMARY"},
        {10, "PRIMARY"},
        {11, "FAR"},
        {1e12, "FAR"},        // beyond the range: 2147483647
        {-1e12, "FAR-LEFT"},  // beyond the range: -2147483648
        {nan, "PRIMARY"},     // not a number: 0
        {std::numeric_limits<double>::infinity(), "FAR"},
        {"x",
         "!invalid args `x` for command `monitor_from_point`: type must be number, but is "
         "string"},
        {nullptr,
         "!invalid args `x` for command `monitor_from_point`: type must be number, but "
         "is null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x.dump());
        // The y of 10.5 drops to 10, the last row of the monitors that are 11 high; rounded up to
        // 11 it would miss them.
        auto answer = rig.call("plugin:window|monitor_from_point", {{"x", c.x}, {"y", 10.5}});
        EXPECT_EQ(name_of(answer), c.expected);
    }
    // No monitor holds the point: null, not the nearest one.
    EXPECT_EQ(rig.call("plugin:window|monitor_from_point", {{"x", 5}, {"y", 11}}), "null");
    // A key that is absent gets its own message, unlike a null value, which is reported as a wrong
    // type.
    EXPECT_EQ(rig.call("plugin:window|monitor_from_point", {{"x", 5}}),
              "!invalid args `y` for command `monitor_from_point`: command monitor_from_point "
              "missing required key y");
}

TEST(WindowGroup, AnswersMonitorsAsRecordsAndThePrimaryOneHoldsTheOrigin) {
    WindowRig rig;
    // The monitor at the origin is listed second and has no name, so the primary one can be found
    // neither by taking the first entry nor by its name.
    rig.platform.monitor_list = {
        monitor("DP-1", 1920, -200, 2560, 1440, 2.0),
        {std::nullopt, {1920, 1080}, {0, 0}, 1.25},
    };
    EXPECT_EQ(
        rig.call("plugin:window|available_monitors"),
        R"([{"name":"DP-1","size":{"width":2560,"height":1440},"position":{"x":1920,"y":-200},"scaleFactor":2.0},)"
        R"({"name":null,"size":{"width":1920,"height":1080},"position":{"x":0,"y":0},"scaleFactor":1.25}])");
    EXPECT_EQ(
        rig.call("plugin:window|primary_monitor"),
        R"({"name":null,"size":{"width":1920,"height":1080},"position":{"x":0,"y":0},"scaleFactor":1.25})");
    EXPECT_EQ(rig.call("plugin:window|monitor_from_point", {{"x", 0}, {"y", 0}}),
              rig.call("plugin:window|primary_monitor"));

    // With the sole monitor starting at x 1920, nothing holds the origin, and the answer is null
    // rather than that monitor.
    rig.platform.monitor_list = {monitor("DP-1", 1920, 0, 100, 100)};
    EXPECT_EQ(rig.call("plugin:window|primary_monitor"), "null");
    rig.platform.monitor_list.clear();
    EXPECT_EQ(rig.call("plugin:window|available_monitors"), "[]");
    EXPECT_EQ(rig.call("plugin:window|current_monitor"), "null");
}

TEST(WindowGroup, TheCurrentMonitorHoldsMostOfTheWindowOrIsTheNearest) {
    WindowRig rig;
    rig.platform.monitor_list = {
        monitor("LEFT", 0, 0, 1000, 1000),
        monitor("RIGHT", 1000, 0, 1000, 1000),
        monitor("BELOW", 0, 2000, 2000, 500),
    };
    struct Case {
        const char* name;
        platform::PhysicalPosition position;
        platform::PhysicalSize size;
        std::string monitor;
    };
    // In "mostly right" the window spans x 900 to 1300, so 100 columns lie on LEFT and 300 on
    // RIGHT. From 800 to 1200 it is 200 each, and the earlier entry wins. For "nearest below" the
    // window ends at y 1800, 200 above BELOW but 700 under LEFT. A window without size covers no
    // area, yet must still get the monitor its position lies in.
    const Case cases[] = {
        {"mostly right", {900, 100}, {400, 300}, "RIGHT"},
        {"mostly left", {700, 100}, {400, 300}, "LEFT"},
        {"evenly across: the first", {800, 100}, {400, 300}, "LEFT"},
        {"on none, nearest below", {500, 1700}, {100, 100}, "BELOW"},
        {"on none, nearest right", {2100, 500}, {100, 100}, "RIGHT"},
        {"on none, far above left", {-5000, -5000}, {10, 10}, "LEFT"},
        {"no size, inside", {1500, 10}, {0, 0}, "RIGHT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The outer frame is what decides; the inner position and size stay untouched.
        rig.window->state.outer_position = c.position;
        rig.window->state.outer_size = c.size;
        EXPECT_EQ(name_of(rig.call("plugin:window|current_monitor")), c.monitor);
    }
}

TEST(WindowGroup, TellsWhereTheCursorIsOrWhyItCannot) {
    WindowRig rig;
    // The first member is the position, if there is one, and the second the error text.
    // Coordinates are floating point and keep their fraction, so -12 is answered as -12.0.
    rig.platform.cursor = {platform::CursorPosition{-12, 340.5}, {}};
    EXPECT_EQ(rig.call("plugin:window|cursor_position"), R"({"x":-12.0,"y":340.5})");
    rig.platform.cursor = {std::nullopt, "failed to get cursor position"};
    EXPECT_EQ(rig.call("plugin:window|cursor_position"),
              "!runtime error: failed to get cursor position");
}

TEST(WindowGroup, TheToggleMaximisesAndRestoresOnlyAResizableWindow) {
    WindowRig rig;
    EXPECT_EQ(rig.call("plugin:window|internal_toggle_maximize"), "null");
    EXPECT_TRUE(rig.window->state.maximized);
    EXPECT_EQ(rig.call("plugin:window|internal_toggle_maximize", {{"label", "main"}}), "null");
    EXPECT_FALSE(rig.window->state.maximized);
    EXPECT_EQ(rig.call("plugin:window|internal_toggle_maximize"), "null");
    EXPECT_TRUE(rig.window->state.maximized);
    // Restoring counts as a request too: maximise, restore, maximise makes three.
    EXPECT_EQ(rig.window->maximize_requests, 3);

    // Both starting states are tried, since a fixed window must be neither maximised nor restored.
    // The command still answers null, so the page sees no error.
    for (bool maximized : {true, false}) {
        rig.window->state.resizable = false;
        rig.window->state.maximized = maximized;
        EXPECT_EQ(rig.call("plugin:window|internal_toggle_maximize"), "null");
        EXPECT_EQ(rig.window->state.maximized, maximized);
    }
    // The unchanged count shows that the window was not asked at all, which its state alone would
    // not prove.
    EXPECT_EQ(rig.window->maximize_requests, 3);
    EXPECT_EQ(rig.call("plugin:window|internal_toggle_maximize", {{"label", "other"}}),
              "!window not found");
}

TEST(WindowGroup, AWindowThatIsGoingAwayAnswersTheRuntimeError) {
    WindowRig rig;
    // The window is destroyed but stays registered, so the label lookup still succeeds and the
    // failure is the runtime error, not "window not found".
    rig.window->destroy();
    EXPECT_EQ(rig.call("plugin:window|title"),
              "!runtime error: failed to receive message from webview");
    EXPECT_EQ(rig.call("plugin:webview|webview_size"),
              "!runtime error: failed to receive message from webview");
    EXPECT_EQ(rig.call("plugin:window|internal_toggle_maximize"),
              "!runtime error: failed to receive message from webview");
    EXPECT_EQ(rig.window->maximize_requests, 0);
}

TEST(WindowGroup, WhenTheLoopHasEndedTheQueryAnswersTheRuntimeErrorWithoutWaiting) {
    // The group's main thread is the platform's loop, which has ended; the answer itself goes
    // to a loop that still runs, so the test can read it.
    fake::FakePlatform platform;
    auto app = std::make_shared<bridge::AppHandle>(
        bridge::AppHandle::Parts{&platform.event_loop, &platform});
    auto window = make_window(platform, "main");
    app->add_window(window);
    auto group = make_window_group();
    ASSERT_FALSE(group.initialise(app, Json::object()));
    // Ended after the group is initialised and the window registered, so the loop is the one thing
    // that has gone.
    platform.event_loop.end();

    // Covers a question to the window, one to the platform and a command that would change the
    // window.
    for (const char* command : {"is_maximized", "cursor_position", "internal_toggle_maximize"}) {
        SCOPED_TRACE(command);
        fake::FakeEventLoop answers;
        std::optional<bridge::InvokeAnswer> answer;
        bridge::CommandCall call{
            command, Json::object(),
            {},      {"main", "main", app->web_view("main"), app->window("main")},
            {},      bridge::Resolver(answers, [&](auto given) { answer = given; }),
            app,     {}};
        // Runs off the test's thread, as a command that needs the main loop would. If it waited
        // for the ended loop, the join below would hang, so returning from it is itself part of
        // the check.
        std::thread worker([&] { group.find(command)->run(call); });
        worker.join();
        // The resolver's answer is posted to this loop, so `answer` stays empty until the posted
        // work runs here.
        answers.run_posted();
        ASSERT_TRUE(answer);
        EXPECT_EQ(fake::answer_text(*answer),
                  "runtime error: failed to receive message from webview");
    }
    EXPECT_EQ(window->maximize_requests, 0);
}

// Every command of the catalogue exists, so a granted call never meets a missing command, and
// only the granted ones get past the access check.
TEST(WindowGroup, RegistersEveryCommandOfItsCatalogueAndAnswersOnlyTheGrantedOnes) {
    const auto acl = app::builtin_acl();
    auto catalogue_commands = [&](std::string_view key) {
        std::set<std::string> names;
        // Several permissions may allow the same command; the set merges the repeats.
        for (const auto& [id, permission] : acl.catalogue.at(std::string(key)).permissions) {
            names.insert(permission.allowed_commands.begin(), permission.allowed_commands.end());
        }
        return names;
    };
    auto group_commands = [](const bridge::CommandGroup& group) {
        std::set<std::string> names;
        for (const auto& entry : group.commands()) {
            names.insert(entry.first);
        }
        return names;
    };
    // Equality works both ways: a catalogued command without an implementation fails, and so does
    // a registered command the catalogue does not list.
    EXPECT_EQ(group_commands(make_window_group()), catalogue_commands("core:window"));
    auto web_view_names = catalogue_commands("core:webview");
    // The one catalogued command the group does not register; it is taken out here and checked
    // separately below.
    web_view_names.erase("internal_toggle_devtools");
    EXPECT_EQ(group_commands(make_webview_group()), web_view_names);

    WindowRig rig;
    // "Not found" rather than "not allowed by ACL" shows that the call got past the access check
    // and failed at the lookup.
    EXPECT_EQ(rig.call("plugin:webview|internal_toggle_devtools"),
              "!Command internal_toggle_devtools not found");
    for (const char* refused :
         {"plugin:window|set_title", "plugin:window|close", "plugin:window|start_dragging",
          "plugin:window|maximize", "plugin:webview|set_webview_zoom", "plugin:webview|print"}) {
        EXPECT_EQ(rig.call(refused, {{"value", "x"}}),
                  std::string("!Command ") + refused + " not allowed by ACL");
    }
    // The refused set_title and close calls must have left no trace on the window.
    EXPECT_EQ(rig.window->state.title, "ZVK Veltrum");
    EXPECT_TRUE(rig.window->alive());
}

}  // namespace
}  // namespace veltrum::commands
