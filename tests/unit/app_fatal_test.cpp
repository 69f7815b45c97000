#include "app/fatal.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <thread>

namespace veltrum::app {
namespace {

// Each case ends a child process, which must write exactly one line and exit with 101.
struct FatalDeathTest : ::testing::Test {
    FatalDeathTest() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// A callback that may not throw (as one the event loop calls) reaching code that does.
void (*volatile g_work)() = [] { throw std::bad_alloc(); };
void callback() noexcept {
    g_work();
}

TEST_F(FatalDeathTest, AnExceptionEscapingACallbackEndsWithOneLineAndTheFixedCode) {
    EXPECT_EXIT(
        {
            install_terminate_handler();
            callback();
        },
        ::testing::ExitedWithCode(kFatalExitCode), "^unrecoverable error: std::bad_alloc\n$");
}

TEST_F(FatalDeathTest, ExceptionsOnOtherThreadsAndPlainTerminateTakeTheSameRoad) {
    EXPECT_EXIT(
        {
            install_terminate_handler();
            std::thread([] { throw std::runtime_error("worker failed\nbadly"); }).join();
        },
        ::testing::ExitedWithCode(kFatalExitCode), "^unrecoverable error: worker failed badly\n$");
    EXPECT_EXIT(
        {
            install_terminate_handler();
            std::terminate();
        },
        ::testing::ExitedWithCode(kFatalExitCode),
        "^unrecoverable error: std::terminate was called without an exception\n$");
}

TEST_F(FatalDeathTest, AFatalMessageIsOneLineHoweverLong) {
    const std::string message = "first\nsecond\r" + std::string(2000, 'x');
    // The x's are spelled out: GoogleTest's own regular expressions on Windows have no
    // counted repetition.
    EXPECT_EXIT(fatal(message), ::testing::ExitedWithCode(kFatalExitCode),
                "^first second " + std::string(2000, 'x') + "\n$");
}

}  // namespace
}  // namespace veltrum::app
