#include "platform/win32/win32_event_loop.h"

#include <objbase.h>

#include <exception>
#include <stdexcept>

#include "platform/thread_check.h"
#include "platform/win32/win32_dpi.h"
#include "platform/win32/win32_menu.h"

namespace veltrum::platform::win32 {
namespace {

constexpr UINT kDrainMessage = WM_APP + 1;
constexpr wchar_t kWakeClass[] = L"VeltrumEventLoop";

void register_wake_class(WNDPROC procedure) {
    WNDCLASSEXW wake_class{};
    wake_class.cbSize = sizeof wake_class;
    wake_class.lpfnWndProc = procedure;
    wake_class.hInstance = GetModuleHandleW(nullptr);
    wake_class.lpszClassName = kWakeClass;
    // A class registered before (a second loop in one process) stays as it was.
    RegisterClassExW(&wake_class);
}

}  // namespace

Win32EventLoop::Win32EventLoop()
    : m_main_thread(GetCurrentThreadId()), m_queue(std::make_shared<Queue>()) {
    mark_main_thread();
    // The process becomes DPI aware when its loop is made, before any window exists.
    make_process_dpi_aware();
    // The web engine's objects are apartment-threaded and live on this thread.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    m_com_initialised = SUCCEEDED(com);
    register_wake_class(&Win32EventLoop::wake_procedure);
    m_wake = CreateWindowExW(0, kWakeClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    if (m_wake == nullptr) {
        throw std::runtime_error("cannot create the event loop's message window");
    }
    SetWindowLongPtrW(m_wake, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(m_queue.get()));
    m_queue->wake = m_wake;
}

Win32EventLoop::~Win32EventLoop() {
    {
        std::lock_guard lock(m_queue->mutex);
        m_queue->wake = nullptr;
        m_queue->tasks.clear();
    }
    if (m_wake != nullptr) {
        DestroyWindow(m_wake);
    }
    if (m_com_initialised) {
        CoUninitialize();
    }
}

int Win32EventLoop::run(Task on_ready) {
    post(std::move(on_ready));
    MSG message{};
    // GetMessageW blocks until a message comes; the loop never polls.
    while (!m_quitting) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            // The quit message (PostQuitMessage, a menu's Quit item): a normal end.
            m_exit_code = static_cast<int>(message.wParam);
            break;
        }
        if (got == -1) {
            throw std::runtime_error("the message loop failed to read the thread's queue");
        }
        // Menu accelerators are offered first, whichever child window has the focus.
        if (translate_menu_accelerator(message)) {
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    std::lock_guard lock(m_queue->mutex);
    m_queue->wake = nullptr;
    m_queue->tasks.clear();
    return m_exit_code;
}

void Win32EventLoop::quit(int exit_code) {
    m_exit_code = exit_code;
    m_quitting = true;
    // Wakes GetMessageW if the loop is waiting, so that it sees the decision.
    PostMessageW(m_wake, WM_NULL, 0, 0);
}

void Win32EventLoop::post(Task task) {
    std::lock_guard lock(m_queue->mutex);
    if (m_queue->wake == nullptr) {
        return;
    }
    m_queue->tasks.push_back(std::move(task));
    if (!m_queue->scheduled) {
        m_queue->scheduled = PostMessageW(m_queue->wake, kDrainMessage, 0, 0) != FALSE;
    }
}

void Win32EventLoop::drain(Queue& queue) {
    // Only what is queued now; tasks posted meanwhile get a message of their own, so input and
    // paint messages are not starved.
    std::deque<Task> batch;
    {
        std::lock_guard lock(queue.mutex);
        batch.swap(queue.tasks);
        queue.scheduled = false;
    }
    for (auto& task : batch) {
        if (task) {
            task();
        }
    }
}

LRESULT CALLBACK Win32EventLoop::wake_procedure(HWND window, UINT message, WPARAM wparam,
                                                LPARAM lparam) {
    if (message == kDrainMessage) {
        auto* queue = reinterpret_cast<Queue*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (queue != nullptr) {
            // No exception may unwind through the system's frames: one that a task lets out is
            // unrecoverable and ends the program through the one fatal line.
            try {
                drain(*queue);
            } catch (...) {
                std::terminate();
            }
        }
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

bool Win32EventLoop::is_main_thread() const {
    return GetCurrentThreadId() == m_main_thread;
}

}  // namespace veltrum::platform::win32
