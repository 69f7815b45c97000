#pragma once

#include <functional>

namespace veltrum::platform {

using Task = std::function<void()>;

// The program's one event loop. It is created on, and bound to, the process's initial thread
// (the main thread), which owns every window and web view. Only post() may be called from other
// threads.
class EventLoop {
public:
    virtual ~EventLoop() = default;

    // Runs the loop on the calling (main) thread until quit() is called and answers the exit
    // code. `on_ready` runs once on the main thread when the loop is running. The loop blocks
    // between events; it never polls.
    virtual int run(Task on_ready) = 0;

    // Ends run() with `exit_code` once the current event has been handled.
    virtual void quit(int exit_code) = 0;

    // Runs `task` on the main thread soon, in posting order. Safe from any thread, including
    // before run() and after quit(); tasks still queued when the loop ends are dropped.
    virtual void post(Task task) = 0;

    // True on the main thread.
    virtual bool is_main_thread() const = 0;
};

}  // namespace veltrum::platform
