#include "platform/thread_check.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

namespace veltrum::platform {
namespace {

// The hash of the main thread's id; 0 until marked. A thread id is not atomic itself.
std::atomic<std::size_t> main_thread_hash{0};

std::size_t this_thread_hash() {
    std::size_t hash = std::hash<std::thread::id>{}(std::this_thread::get_id());
    return hash == 0 ? 1 : hash;
}

}  // namespace

void mark_main_thread() {
    main_thread_hash.store(this_thread_hash(), std::memory_order_relaxed);
}

void check_main_thread(const char* where) {
    std::size_t main = main_thread_hash.load(std::memory_order_relaxed);
    if (main != 0 && main != this_thread_hash()) {
        std::fprintf(stderr, "main-thread rule broken: %s called off the main thread\n", where);
        std::fflush(stderr);
        std::abort();
    }
}

}  // namespace veltrum::platform
