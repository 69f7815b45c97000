#include "bridge/window_events.h"

#include <gtest/gtest.h>

#include "bridge/app_handle.h"
#include "bridge/events.h"
#include "tests/fake/fake_window.h"

namespace veltrum::bridge {
namespace {

struct WindowEventsRig {
    WindowEventsRig() {
        app->set_events(events);
        platform::WindowHandlers handlers;
        handlers.destroyed = [this] { ++destroyed; };
        add_window_events(handlers, events, "main");
        platform::WindowOptions options;
        options.label = "main";
        platform::WebViewOptions web_view;
        web_view.label = "main";
        window = std::static_pointer_cast<fake::FakeWindow>(
            fake_platform.create_window(options, std::move(web_view), std::move(handlers)).window);
        app->add_window(window);
    }

    // Every event of `name` that reaches a native listener with `target`, as "payload".
    std::vector<std::string>& record(const std::string& name, const EventTarget& target) {
        auto& list = seen[name + " " + target.to_json().dump()];
        events->listen_native(name, target, [&list](const NativeEvent& event) {
            list.push_back(event.payload.dump());
        });
        return list;
    }

    fake::FakePlatform fake_platform;
    std::shared_ptr<AppHandle> app =
        std::make_shared<AppHandle>(AppHandle::Parts{&fake_platform.loop(), &fake_platform});
    std::shared_ptr<EventEmitter> events = std::make_shared<EventEmitter>(app);
    std::map<std::string, std::vector<std::string>> seen;
    std::shared_ptr<fake::FakeWindow> window;
    int destroyed = 0;
};

TEST(WindowEvents, ReachWindowListenersWithTheirPayloadsButNotAnyLabel) {
    WindowEventsRig rig;
    auto& window = rig.record("bridge://resize", EventTarget::window("main"));
    auto& any = rig.record("bridge://resize", EventTarget::any());
    auto& label = rig.record("bridge://resize", EventTarget::any_label("main"));
    auto& other = rig.record("bridge://resize", EventTarget::window("other"));
    auto& moved = rig.record("bridge://move", EventTarget::webview_window("main"));
    auto& focus = rig.record("bridge://focus", EventTarget::any());
    auto& blur = rig.record("bridge://blur", EventTarget::any());
    auto& scale = rig.record("bridge://scale-change", EventTarget::any());
    auto& theme = rig.record("bridge://theme-changed", EventTarget::any());
    auto& destroyed = rig.record("bridge://destroyed", EventTarget::window("main"));

    auto& handlers = rig.window->handlers();
    handlers.resized({1600, 1200});
    handlers.moved({-8, 30});
    handlers.focus_changed(true);
    handlers.focus_changed(false);
    handlers.scale_changed(2.0, {1600, 1200});
    handlers.theme_changed(platform::Theme::Dark);
    rig.window->destroy();

    EXPECT_EQ(window, std::vector<std::string>{R"({"width":1600,"height":1200})"});
    EXPECT_EQ(any, window);
    EXPECT_TRUE(label.empty());
    EXPECT_TRUE(other.empty());
    EXPECT_EQ(moved, std::vector<std::string>{R"({"x":-8,"y":30})"});
    EXPECT_EQ(focus, std::vector<std::string>{"null"});
    EXPECT_EQ(blur, std::vector<std::string>{"null"});
    EXPECT_EQ(scale, std::vector<std::string>{
                         R"({"scaleFactor":2.0,"size":{"width":1600,"height":1200}})"});
    EXPECT_EQ(theme, std::vector<std::string>{R"("dark")"});
    EXPECT_EQ(destroyed, std::vector<std::string>{"null"});
    // The owner's own handler still ran.
    EXPECT_EQ(rig.destroyed, 1);
}

TEST(WindowEvents, ACloseRequestGoesThroughTheEventSystem) {
    for (bool held : {true, false}) {
        WindowEventsRig rig;
        auto& requested = rig.record("bridge://close-requested", EventTarget::any());
        auto& page = rig.window->fake_web_view();
        rig.events->listen(page, "main", "bridge://close-requested",
                           held ? EventTarget::window("main") : EventTarget::any(), 1);
        page.evaluated_scripts.clear();

        rig.window->user_close();

        EXPECT_EQ(rig.window->alive(), held);
        EXPECT_EQ(rig.destroyed, held ? 0 : 1);
        EXPECT_EQ(requested, std::vector<std::string>{"null"});
        // The page gets the event whether or not it holds the close back.
        ASSERT_FALSE(page.evaluated_scripts.empty());
        EXPECT_NE(page.evaluated_scripts[0].find(R"(event: "bridge://close-requested")"),
                  std::string::npos);
    }
}

TEST(DragEvents, GoToTheWebViewLabelWithPathsAndPhysicalPositions) {
    WindowEventsRig rig;
    std::vector<std::string> seen;
    for (const char* name : {"bridge://drag-enter", "bridge://drag-over", "bridge://drag-drop",
                             "bridge://drag-leave"}) {
        for (const auto& target : {EventTarget::any_label("main"), EventTarget::window("main")}) {
            rig.events->listen_native(name, target, [&seen, target](const NativeEvent& event) {
                seen.push_back(std::string(event.name) + " " + target.to_json()["kind"].dump() +
                               " " + event.payload.dump());
            });
        }
    }
    using Kind = platform::FileDrag::Kind;
    auto drag = [](Kind kind, std::vector<std::string> paths, int32_t x, int32_t y) {
        platform::FileDrag event;
        event.kind = kind;
        event.paths = std::move(paths);
        event.x = x;
        event.y = y;
        return event;
    };
    platform::WebViewHandlers handlers;
    add_drag_events(handlers, rig.events, "main", "main", true);
    handlers.file_drag(drag(Kind::Enter, {"/tmp/a b.txt", "/tmp/c"}, 10, 20));
    handlers.file_drag(drag(Kind::Over, {}, 11, 21));
    handlers.file_drag(drag(Kind::Drop, {"/tmp/a b.txt", "/tmp/c"}, 12, 22));
    handlers.file_drag(drag(Kind::Leave, {}, 0, 0));
    // A window without a web view of its own label gets them as window events.
    platform::WebViewHandlers inner;
    add_drag_events(inner, rig.events, "inner", "main", false);
    inner.file_drag(drag(Kind::Leave, {}, 0, 0));

    // An emit aimed at the label reaches the Window listener of that label as well; window
    // events reach it alone.
    const std::string paths = R"("paths":["/tmp/a b.txt","/tmp/c"])";
    EXPECT_EQ(seen,
              (std::vector<std::string>{
                  R"(bridge://drag-enter "AnyLabel" {)" + paths + R"(,"position":{"x":10,"y":20}})",
                  R"(bridge://drag-enter "Window" {)" + paths + R"(,"position":{"x":10,"y":20}})",
                  R"(bridge://drag-over "AnyLabel" {"position":{"x":11,"y":21}})",
                  R"(bridge://drag-over "Window" {"position":{"x":11,"y":21}})",
                  R"(bridge://drag-drop "AnyLabel" {)" + paths + R"(,"position":{"x":12,"y":22}})",
                  R"(bridge://drag-drop "Window" {)" + paths + R"(,"position":{"x":12,"y":22}})",
                  R"(bridge://drag-leave "AnyLabel" null)",
                  R"(bridge://drag-leave "Window" null)",
                  R"(bridge://drag-leave "Window" null)",
              }));
}

}  // namespace
}  // namespace veltrum::bridge
