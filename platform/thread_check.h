#pragma once

// The main-thread rule (event_loop.h, window.h, web_view.h): the main thread owns every window,
// web view and native menu, and every engine call happens there; other threads reach it only
// through EventLoop::post. Debug and sanitizer builds (VELTRUM_THREAD_CHECKS) check the rule
// where the platform is entered and where the application handle reaches windows; a call from
// another thread ends the program with one line that names the function. Other builds compile
// the checks away.

namespace veltrum::platform {

// The event loop's thread becomes the main thread. Called by every event loop when it is made;
// until one is, nothing is checked.
void mark_main_thread();

// Ends the program when a main thread is marked and this is another thread.
void check_main_thread(const char* where);

}  // namespace veltrum::platform

#if defined(VELTRUM_THREAD_CHECKS)
#define VELTRUM_ASSERT_MAIN_THREAD() ::veltrum::platform::check_main_thread(__func__)
#else
#define VELTRUM_ASSERT_MAIN_THREAD() static_cast<void>(0)
#endif
