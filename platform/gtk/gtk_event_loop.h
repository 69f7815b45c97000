#pragma once

#include <glib.h>

#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/event_loop.h"

namespace veltrum::platform::gtk {

// The GTK main loop. Posted tasks go through one locked queue, drained by a single idle source,
// so they run strictly in posting order.
class GtkEventLoop final : public EventLoop {
public:
    GtkEventLoop();
    ~GtkEventLoop() override;

    int run(Task on_ready) override;
    void quit(int exit_code) override;
    void post(Task task) override;
    bool is_main_thread() const override;

private:
    struct Queue {
        std::mutex mutex;
        std::deque<Task> tasks;
        bool scheduled = false;
        bool closed = false;
    };
    static gboolean drain(gpointer data);

    std::thread::id m_main_thread;
    std::shared_ptr<Queue> m_queue;
    GMainLoop* m_loop = nullptr;
    int m_exit_code = 0;
};

}  // namespace veltrum::platform::gtk
