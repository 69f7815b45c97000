/*
 * Checks what submitters may rely on: accepted tasks run on other threads, shutdown waits for
 * them, and submit returns false afterwards.
 */
#include "base/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>
#include <thread>

namespace veltrum::base {
namespace {

TEST(WorkerPoolTest, RunsEveryAcceptedTaskBeforeShutdownReturns) {
    std::atomic<int> ran{0};
    WorkerPool pool(2);
    for (int i = 0; i < 500; ++i) {
        ASSERT_TRUE(pool.submit([&] { ++ran; }));
    }
    // The count is read only after this returns, so all 500 increments must be done by then,
    // including those still queued.
    pool.shutdown();
    EXPECT_EQ(ran.load(), 500);
}

TEST(WorkerPoolTest, RefusesTasksAfterShutdownAndSaysSo) {
    WorkerPool pool(1);
    pool.shutdown();
    bool ran = false;
    EXPECT_FALSE(pool.submit([&] { ran = true; }));
    pool.shutdown();  // a second shutdown is harmless
    EXPECT_FALSE(ran);
}

TEST(WorkerPoolTest, RunsTasksAwayFromTheSubmittingThread) {
    WorkerPool pool(2);
    std::promise<std::thread::id> where;
    ASSERT_TRUE(pool.submit([&] { where.set_value(std::this_thread::get_id()); }));
    EXPECT_NE(where.get_future().get(), std::this_thread::get_id());
}

TEST(WorkerPoolTest, KeepsWorkingAfterATaskThrows) {
    WorkerPool pool(1);
    ASSERT_TRUE(pool.submit([] { throw std::runtime_error("boom"); }));
    std::promise<void> after;
    ASSERT_TRUE(pool.submit([&] { after.set_value(); }));
    // With a single worker, this wait ends only if the pool still runs tasks after the exception.
    after.get_future().get();
}

}  // namespace
}  // namespace veltrum::base
