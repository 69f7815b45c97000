#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "bridge/app_handle.h"
#include "platform/thread_check.h"
#include "tests/fake/fake_platform.h"

namespace veltrum::platform {
namespace {

// Only checked builds (debug, sanitizers) have the checks; the others compile them away, and
// there is nothing to test.
#ifdef VELTRUM_THREAD_CHECKS
TEST(MainThreadRuleDeathTest, ACallOffTheMainThreadEndsTheProgramInCheckedBuilds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    fake::FakeEventLoop loop;      // marks this thread as the main one
    VELTRUM_ASSERT_MAIN_THREAD();  // holds here
    EXPECT_DEATH(std::thread([] { VELTRUM_ASSERT_MAIN_THREAD(); }).join(),
                 "main-thread rule broken: .* called off the main thread");

    // The application handle's way to the platform is the main thread's alone.
    auto app = std::make_shared<bridge::AppHandle>(bridge::AppHandle::Parts{&loop, nullptr});
    EXPECT_EQ(app->platform(), nullptr);
    EXPECT_DEATH(std::thread([&] { app->platform(); }).join(),
                 "main-thread rule broken: platform called off the main thread");
}
#else
TEST(MainThreadRule, IsCompiledAwayInUncheckedBuilds) {
    std::thread([] { VELTRUM_ASSERT_MAIN_THREAD(); }).join();  // no effect here
}
#endif

}  // namespace
}  // namespace veltrum::platform
