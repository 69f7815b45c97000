#pragma once

// Answering a command from the main thread.
//
// The window, web view and menu commands run on the worker pool, but what they read or change
// belongs to the main thread. A command packs that work into a question, asks it through the
// application handle and settles its call with the reply:
//
//     answer_from_window(call, target, [](platform::Window& w) -> Reply {
//         return w.is_maximized();
//     });
//
// The call is rejected with kMainThreadUnreachable ("runtime error: failed to receive message
// from webview") when the question goes unanswered: the event loop has ended, the handle is
// detached, the window or web view is gone or going away, or the work threw. The wait itself
// never outlasts the loop (bridge/main_thread.h).

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "base/json_fwd.h"
#include "bridge/app_handle.h"
#include "bridge/command_group.h"
#include "bridge/main_thread.h"

namespace veltrum::commands {

// A failure that the main thread's work reports; the page receives `text` as the rejection.
struct Failure {
    std::string text;
};

// A failure of the windowing layer: "runtime error: " and its message.
inline Failure runtime_error(std::string_view message) {
    return {"runtime error: " + std::string(message)};
}

// What a question answers: a value for the page, or a failure.
using Reply = std::variant<Json, Failure>;

// Resolves or rejects the call with the reply; nothing rejects with kMainThreadUnreachable.
void settle(bridge::CommandCall& call, std::optional<Reply> reply);

// Asks `work()` (answering a Reply) on the main thread and settles the call with its reply.
template <class F>
void answer_from_main_thread(bridge::CommandCall& call, F work) {
    std::optional<Reply> reply;
    if (call.app) {
        reply = call.app->ask(std::move(work));
    }
    settle(call, std::move(reply));
}

// Asks `work(window)` on the main thread while the window is there and alive.
template <class F>
void answer_from_window(bridge::CommandCall& call, std::weak_ptr<platform::Window> window, F work) {
    std::optional<Reply> reply;
    if (call.app) {
        reply = call.app->ask_window(std::move(window), std::move(work));
    }
    settle(call, std::move(reply));
}

// Asks `work(web_view)` on the main thread while the web view is there and alive.
template <class F>
void answer_from_web_view(bridge::CommandCall& call, std::weak_ptr<platform::WebView> web_view,
                          F work) {
    std::optional<Reply> reply;
    if (call.app) {
        reply = call.app->ask_web_view(std::move(web_view), std::move(work));
    }
    settle(call, std::move(reply));
}

}  // namespace veltrum::commands
