/*
 * Alternates between checking a condition and emptying the thread's message queue, until the
 * condition holds, the deadline passes or WM_QUIT arrives.
 */
#include <windows.h>

#include "tests/platform/pump.h"

#include "platform/win32/win32_platform.h"

namespace veltrum::platform::testing {

PlatformStart platform_for_tests() {
    return win32::create_platform(create_system(), win32::WebEngine::None);
}

bool pump_until(const std::function<bool()>& done, std::chrono::seconds patience) {
    const ULONGLONG deadline =
        GetTickCount64() +
        static_cast<ULONGLONG>(
            std::chrono::duration_cast<std::chrono::milliseconds>(patience).count());
    while (!done()) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) {
            return false;
        }
        // MWMO_INPUTAVAILABLE also wakes the wait for messages already seen but still queued;
        // without it the wait could sleep on them. The unsigned deadline - now cannot wrap,
        // because the check above has returned for now >= deadline.
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(deadline - now), QS_ALLINPUT,
                                    MWMO_INPUTAVAILABLE);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // Not ours to take: whoever runs the loop next sees it.
                PostQuitMessage(static_cast<int>(message.wParam));
                return done();
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return true;
}

}  // namespace veltrum::platform::testing
