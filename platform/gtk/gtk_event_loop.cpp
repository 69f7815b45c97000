#include "platform/gtk/gtk_event_loop.h"

#include "platform/thread_check.h"

#include <gtk/gtk.h>

#include <exception>

namespace veltrum::platform::gtk {

GtkEventLoop::GtkEventLoop()
    : m_main_thread(std::this_thread::get_id()),
      m_queue(std::make_shared<Queue>()),
      m_loop(g_main_loop_new(nullptr, FALSE)) {
    mark_main_thread();
}

GtkEventLoop::~GtkEventLoop() {
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->closed = true;
        m_queue->tasks.clear();
    }
    g_main_loop_unref(m_loop);
}

int GtkEventLoop::run(Task on_ready) {
    post(std::move(on_ready));
    g_main_loop_run(m_loop);
    std::lock_guard lock(m_queue->mutex);
    m_queue->closed = true;
    m_queue->tasks.clear();
    return m_exit_code;
}

void GtkEventLoop::quit(int exit_code) {
    m_exit_code = exit_code;
    g_main_loop_quit(m_loop);
}

void GtkEventLoop::post(Task task) {
    std::lock_guard lock(m_queue->mutex);
    if (m_queue->closed) {
        return;
    }
    m_queue->tasks.push_back(std::move(task));
    if (!m_queue->scheduled) {
        m_queue->scheduled = true;
        // The source holds its own reference to the queue, so it outlives this loop object.
        g_idle_add_full(G_PRIORITY_DEFAULT, &GtkEventLoop::drain,
                        new std::shared_ptr<Queue>(m_queue),
                        [](gpointer data) { delete static_cast<std::shared_ptr<Queue>*>(data); });
    }
}

gboolean GtkEventLoop::drain(gpointer data) {
    auto& queue = **static_cast<std::shared_ptr<Queue>*>(data);
    // Run only what is queued now; tasks posted meanwhile get a fresh turn of the loop, so
    // input and paint events are not starved.
    std::deque<Task> batch;
    {
        std::lock_guard lock(queue.mutex);
        batch.swap(queue.tasks);
        queue.scheduled = false;
    }
    for (auto& task : batch) {
        if (!task) {
            continue;
        }
        // An exception must not unwind through GLib's dispatch, which would leave the main
        // context held: it ends the program here, through the terminate handler's fatal line.
        try {
            task();
        } catch (...) {
            std::terminate();
        }
    }
    return G_SOURCE_REMOVE;
}

bool GtkEventLoop::is_main_thread() const {
    return std::this_thread::get_id() == m_main_thread;
}

}  // namespace veltrum::platform::gtk
