/*
 * Answers the page's questions about web views: which exist, and the position and size of one. The
 * list walks the app's labels in one piece of main-thread work; the two queries come from
 * web_view_value, which reads a label, selects the target and hands over a small read function to
 * run against it. Everything else in the group is a name bound to a rejection.
 */
#include "commands/webview_group.h"

#include <string_view>

#include "commands/args.h"
#include "commands/main_thread_call.h"
#include "commands/unsupported.h"
#include "commands/window_records.h"
#include "commands/window_target.h"

namespace veltrum::commands {
namespace {

using bridge::CommandCall;
using bridge::Execution;
using platform::WebView;

// Names the group registers but does not provide; none of them is granted.
constexpr std::string_view kNotProvided[] = {
    "clear_all_browsing_data",
    "create_webview",
    "create_webview_window",
    "print",
    "reparent",
    "set_webview_focus",
    "set_webview_position",
    "set_webview_size",
    "set_webview_zoom",
    "webview_close",
    "webview_hide",
    "webview_show",
};

// A query of one value of the web view that `label` selects.
template <class Read>
bridge::Command web_view_value(Read read) {
    // `read` is copied into the command and again into the work, so neither depends on this
    // function's frame. The arguments are checked before the selection, since a label that failed
    // to read says nothing about which web view is meant.
    return {Execution::Async, [read](CommandCall& call) {
                Args args(call);
                auto label = read_label(args);
                if (args.failed()) {
                    return args.reject(call);
                }
                auto target = select_web_view(call, label);
                if (!target) {
                    return call.resolver.reject(kWebViewNotFound);
                }
                answer_from_web_view(call, *target,
                                     [read](WebView& web_view) -> Reply { return read(web_view); });
            }};
}

}  // namespace

bridge::CommandGroup make_webview_group() {
    std::map<std::string, bridge::Command, std::less<>> commands;

    commands["get_all_webviews"] = {Execution::Async, [](CommandCall& call) {
                                        answer_from_main_thread(call, [app = call.app]() -> Reply {
                                            Json list = Json::array();
                                            for (const auto& label : app->web_view_labels()) {
                                                // A listed label may have lost its web view or have
                                                // no window; such an entry is left out rather than
                                                // listed in part, and the test also guards the
                                                // dereference of `window_label`.
                                                auto web_view = app->web_view(label).lock();
                                                auto window_label = app->window_of(label);
                                                if (web_view && web_view->alive() && window_label) {
                                                    Json record = Json::object();
                                                    record["windowLabel"] = *window_label;
                                                    record["label"] = label;
                                                    list.push_back(std::move(record));
                                                }
                                            }
                                            return list;
                                        });
                                    }};
    commands["webview_position"] =
        web_view_value([](WebView& w) { return position_json(w.position()); });
    commands["webview_size"] = web_view_value([](WebView& w) { return size_json(w.size()); });

    // These assignments come last, so a name that is also bound above would lose its handler: take
    // it out of kNotProvided when a command is added.
    for (auto name : kNotProvided) {
        commands[std::string(name)] = unsupported(std::string(name));
    }
    return bridge::CommandGroup("webview", std::move(commands));
}

}  // namespace veltrum::commands
