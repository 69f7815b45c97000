#include "app/fatal.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <initializer_list>
#include <thread>

namespace veltrum::app {
namespace {

// Writes the parts as one line through a fixed buffer, line breaks made spaces.
void write_line(std::initializer_list<std::string_view> parts) {
    char buffer[512];
    std::size_t used = 0;
    const auto flush = [&] {
        std::fwrite(buffer, 1, used, stderr);
        used = 0;
    };
    for (std::string_view part : parts) {
        for (char c : part) {
            if (used == sizeof buffer) {
                flush();
            }
            buffer[used++] = (c == '\n' || c == '\r') ? ' ' : c;
        }
    }
    if (used == sizeof buffer) {
        flush();
    }
    buffer[used++] = '\n';
    flush();
    std::fflush(stderr);
}

std::atomic<bool> g_ending{false};
std::atomic<std::thread::id> g_ending_thread{};

[[noreturn]] void end(std::initializer_list<std::string_view> parts) {
    if (g_ending.exchange(true)) {
        if (g_ending_thread.load() == std::this_thread::get_id()) {
            // Failing again while reporting: the first report may be cut short, but the
            // program still ends with the fixed code.
            std::_Exit(kFatalExitCode);
        }
        // Another thread is writing its report and will end the process.
        for (;;) {
            std::this_thread::yield();
        }
    }
    g_ending_thread.store(std::this_thread::get_id());
    write_line(parts);
    // Nothing is saved or retried; the engine's helper processes end with their parent.
    std::_Exit(kFatalExitCode);
}

[[noreturn]] void on_terminate() noexcept {
    std::string_view what = "std::terminate was called without an exception";
    // The exception object lives as long as `current`, so `what` stays valid.
    std::exception_ptr current = std::current_exception();
    if (current) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& error) {
            what = error.what();
        } catch (...) {
            what = "an exception that is not a std::exception";
        }
    }
    end({"unrecoverable error: ", what});
}

}  // namespace

void fatal(std::string_view message) {
    end({message});
}

void install_terminate_handler() {
    std::set_terminate(on_terminate);
}

}  // namespace veltrum::app
