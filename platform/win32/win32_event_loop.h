#pragma once

#include <windows.h>

#include <deque>
#include <memory>
#include <mutex>

#include "platform/event_loop.h"

namespace veltrum::platform::win32 {

// The thread's Win32 message loop. Posted tasks go through one locked queue; a message to a
// message-only window of the loop wakes it, so tasks also run while a modal loop of the system
// (moving or resizing a window) pumps the messages, and in posting order.
class Win32EventLoop final : public EventLoop {
public:
    Win32EventLoop();
    ~Win32EventLoop() override;

    int run(Task on_ready) override;
    void quit(int exit_code) override;
    void post(Task task) override;
    bool is_main_thread() const override;

private:
    struct Queue {
        std::mutex mutex;
        std::deque<Task> tasks;
        HWND wake = nullptr;  // null once the loop has ended
        bool scheduled = false;
    };
    static LRESULT CALLBACK wake_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    static void drain(Queue& queue);

    DWORD m_main_thread = 0;
    std::shared_ptr<Queue> m_queue;
    HWND m_wake = nullptr;
    bool m_quitting = false;
    int m_exit_code = 0;
    bool m_com_initialised = false;
};

}  // namespace veltrum::platform::win32
