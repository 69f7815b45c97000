/*
 * Answers queries about windows, monitors and the pointer, and toggles the maximised state. The
 * commands that take a window are built in layers: window_value turns a plain getter into a
 * window_query, which supplies an empty argument set to window_command, and that one reads the
 * arguments, selects the window and sends the work to the main thread. The window list goes to the
 * main thread directly, as it has no target. The group keeps no state of its own; replies are
 * built from the live window and platform at each call.
 */
#include "commands/window_group.h"

#include <string_view>

#include "commands/args.h"
#include "commands/main_thread_call.h"
#include "commands/unsupported.h"
#include "commands/window_records.h"
#include "commands/window_target.h"
#include "platform/platform.h"

namespace veltrum::commands {
namespace {

using bridge::CommandCall;
using bridge::Execution;
using platform::Platform;
using platform::Window;

// Names the group registers but does not provide; none of them is granted.
constexpr std::string_view kNotProvided[] = {
    "center",
    "close",
    "create",
    "destroy",
    "hide",
    "maximize",
    "minimize",
    "request_user_attention",
    "set_always_on_bottom",
    "set_always_on_top",
    "set_closable",
    "set_content_protected",
    "set_cursor_grab",
    "set_cursor_icon",
    "set_cursor_position",
    "set_cursor_visible",
    "set_decorations",
    "set_effects",
    "set_enabled",
    "set_focus",
    "set_fullscreen",
    "set_icon",
    "set_ignore_cursor_events",
    "set_max_size",
    "set_maximizable",
    "set_min_size",
    "set_minimizable",
    "set_position",
    "set_progress_bar",
    "set_resizable",
    "set_shadow",
    "set_size",
    "set_size_constraints",
    "set_skip_taskbar",
    "set_theme",
    "set_title",
    "set_title_bar_style",
    "set_visible_on_all_workspaces",
    "show",
    "start_dragging",
    "start_resize_dragging",
    "toggle_maximize",
    "unmaximize",
    "unminimize",
};

// A command aimed at one window: reads `label` (and, through `read_more`, further arguments in
// order), selects the window, and answers what `work(window, platform, extra)` replies on the
// main thread.
template <class Extra, class Read, class Work>
bridge::Command window_command(Read read_more, Work work) {
    // `Extra` cannot be deduced and is named by the caller. The callables and `extra` are captured
    // by value, so the work carries what it needs to the main thread.
    return {Execution::Async, [read_more, work](CommandCall& call) {
                Args args(call);
                auto label = read_label(args);
                // Runs even if the label failed to read, so read_more must cope with failed reads;
                // what it returns is used once the check below has passed.
                Extra extra = read_more(args);
                if (args.failed()) {
                    return args.reject(call);
                }
                auto target = select_window(call, label);
                if (!target) {
                    return call.resolver.reject(kWindowNotFound);
                }
                answer_from_window(call, *target,
                                   [app = call.app, work, extra](Window& window) -> Reply {
                                       // Asked for in the work itself, not before it is handed
                                       // over, so the pointer is the one the app has when the work
                                       // runs; null becomes a failure reply.
                                       Platform* platform = app->platform();
                                       if (!platform) {
                                           return Failure{bridge::kMainThreadUnreachable};
                                       }
                                       return work(window, *platform, extra);
                                   });
            }};
}

// Serves as `Extra` where a command has nothing to read beyond the label.
struct NoArguments {};

// A query that needs nothing but the window and the platform.
template <class Work>
bridge::Command window_query(Work work) {
    return window_command<NoArguments>(
        [](Args&) { return NoArguments{}; },
        [work](Window& window, Platform& platform, NoArguments) -> Reply {
            return work(window, platform);
        });
}

// A query of one value of the window.
template <class Read>
bridge::Command window_value(Read read) {
    // Json(...) takes the getter's flag, number, text or ready Json alike, so one template serves
    // them all.
    return window_query([read](Window& window, Platform&) -> Reply { return Json(read(window)); });
}

struct Point {
    int32_t x = 0;
    int32_t y = 0;
};

// A window that cannot be resized is left as it is, and the answer is null in that case too, so
// the page cannot tell from it whether anything changed.
Reply toggle_maximize(Window& window) {
    if (window.is_resizable()) {
        if (window.is_maximized()) {
            window.unmaximize();
        } else {
            window.maximize();
        }
    }
    return Json(nullptr);
}

}  // namespace

bridge::CommandGroup make_window_group(std::optional<std::string> script) {
    std::map<std::string, bridge::Command, std::less<>> commands;

    commands["get_all_windows"] = {Execution::Async, [](CommandCall& call) {
                                       answer_from_main_thread(call, [app = call.app]() -> Reply {
                                           Json labels = Json::array();
                                           for (const auto& label : app->window_labels()) {
                                               // A listed label may belong to a window that is gone
                                               // or no longer alive; it is skipped, so the answer
                                               // names windows that were alive when checked.
                                               auto window = app->window(label).lock();
                                               if (window && window->alive()) {
                                                   labels.push_back(label);
                                               }
                                           }
                                           return labels;
                                       });
                                   }};

    commands["scale_factor"] = window_value([](Window& w) { return w.scale_factor(); });
    commands["inner_position"] =
        window_value([](Window& w) { return position_json(w.inner_position()); });
    commands["outer_position"] =
        window_value([](Window& w) { return position_json(w.outer_position()); });
    commands["inner_size"] = window_value([](Window& w) { return size_json(w.inner_size()); });
    commands["outer_size"] = window_value([](Window& w) { return size_json(w.outer_size()); });
    commands["is_fullscreen"] = window_value([](Window& w) { return w.is_fullscreen(); });
    commands["is_minimized"] = window_value([](Window& w) { return w.is_minimized(); });
    commands["is_maximized"] = window_value([](Window& w) { return w.is_maximized(); });
    commands["is_focused"] = window_value([](Window& w) { return w.is_focused(); });
    commands["is_decorated"] = window_value([](Window& w) { return w.is_decorated(); });
    commands["is_resizable"] = window_value([](Window& w) { return w.is_resizable(); });
    commands["is_maximizable"] = window_value([](Window& w) { return w.is_maximizable(); });
    commands["is_minimizable"] = window_value([](Window& w) { return w.is_minimizable(); });
    commands["is_closable"] = window_value([](Window& w) { return w.is_closable(); });
    commands["is_visible"] = window_value([](Window& w) { return w.is_visible(); });
    commands["is_enabled"] = window_value([](Window& w) { return w.is_enabled(); });
    commands["title"] = window_value([](Window& w) { return w.title(); });
    commands["theme"] = window_value(
        [](Window& w) { return w.theme() == platform::Theme::Dark ? "dark" : "light"; });

    // The window's outer position and size go in together, so the choice can rest on its area
    // rather than one corner. The list stays in a local until the reply is built.
    commands["current_monitor"] = window_query([](Window& w, Platform& platform) -> Reply {
        auto monitors = platform.monitors();
        return monitor_json(monitor_of_area(monitors, w.outer_position(), w.outer_size()));
    });
    // No flag is asked for: the primary monitor is taken to be the one at point 0, 0. The window
    // plays no part, yet window_command has still selected it, so an unknown label is refused here
    // as well.
    commands["primary_monitor"] = window_query([](Window&, Platform& platform) -> Reply {
        auto monitors = platform.monitors();
        return monitor_json(monitor_at(monitors, 0, 0));
    });
    commands["available_monitors"] = window_query([](Window&, Platform& platform) -> Reply {
        Json list = Json::array();
        for (const auto& monitor : platform.monitors()) {
            list.push_back(monitor_json(monitor));
        }
        return list;
    });
    commands["monitor_from_point"] = window_command<Point>(
        [](Args& args) {
            // Both are read as double, so the page may send fractions; point_coordinate turns them
            // into the int32_t that Point holds.
            auto x = args.required<double>("x");
            auto y = args.required<double>("y");
            return Point{point_coordinate(x), point_coordinate(y)};
        },
        [](Window&, Platform& platform, Point point) -> Reply {
            auto monitors = platform.monitors();
            return monitor_json(monitor_at(monitors, point.x, point.y));
        });
    commands["cursor_position"] = window_query([](Window&, Platform& platform) -> Reply {
        auto cursor = platform.cursor_position();
        // Without a position the platform's error goes to the page, by way of runtime_error,
        // rather than a made-up 0, 0.
        if (!cursor.position) {
            return runtime_error(cursor.error);
        }
        return cursor_json(*cursor.position);
    });

    // This name reaches the toggle above; plain "toggle_maximize" is in kNotProvided and is
    // rejected.
    commands["internal_toggle_maximize"] =
        window_query([](Window& w, Platform&) { return toggle_maximize(w); });

    // Runs after the real commands and overwrites on a clash, so a name taken out of kNotProvided
    // needs a handler above, and a name with a handler must not be in it.
    for (auto name : kNotProvided) {
        commands[std::string(name)] = unsupported(std::string(name));
    }
    return bridge::CommandGroup("window", std::move(commands), std::move(script));
}

}  // namespace veltrum::commands
