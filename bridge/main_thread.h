#pragma once

// Asking the main thread a question from another thread and waiting for the answer.
//
// Windows, web views and monitors belong to the main thread. A command on the worker pool that
// needs one of their values packs the work into a question, posts it to the event loop and
// waits. The wait always ends: a question the loop drops unrun (the loop has ended, or ends
// before reaching it) answers nothing, and so does a question whose work throws. Callers turn
// "nothing" into kMainThreadUnreachable.

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/event_loop.h"

namespace veltrum::bridge {

// The answer of a command whose question to the main thread went unanswered.
inline constexpr const char* kMainThreadUnreachable =
    "runtime error: failed to receive message from webview";

// What a question answers: its work's result, with `void` standing as std::monostate.
template <class F>
using QuestionResult = std::conditional_t<std::is_void_v<std::invoke_result_t<F&>>, std::monostate,
                                          std::invoke_result_t<F&>>;

namespace detail {

template <class R>
class Reply {
public:
    void give(std::optional<R> value) {
        {
            std::lock_guard lock(m_mutex);
            if (m_done) {
                return;
            }
            m_value = std::move(value);
            m_done = true;
        }
        m_given.notify_all();
    }

    std::optional<R> wait() {
        std::unique_lock lock(m_mutex);
        m_given.wait(lock, [this] { return m_done; });
        return std::move(m_value);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_given;
    std::optional<R> m_value;
    bool m_done = false;
};

// Held by the posted task; the last copy of the task to go answers nothing if the work never
// answered, so a dropped task cannot leave its asker waiting.
template <class R>
struct Ticket {
    explicit Ticket(std::shared_ptr<Reply<R>> given) : reply(std::move(given)) {}
    Ticket(const Ticket&) = delete;
    Ticket& operator=(const Ticket&) = delete;
    ~Ticket() { reply->give(std::nullopt); }

    std::shared_ptr<Reply<R>> reply;
};

template <class F>
std::optional<QuestionResult<F>> run_question(F& work) {
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
            work();
            return std::monostate{};
        } else {
            return work();
        }
    } catch (...) {
        // No exception crosses the event loop; the asker learns only that there is no answer.
        return std::nullopt;
    }
}

}  // namespace detail

// A question prepared for the main thread: `task` is to be posted (it may be dropped unrun),
// `wait()` blocks until the task has run or is gone.
template <class F>
struct Question {
    using Result = QuestionResult<F>;

    explicit Question(F work) : m_reply(std::make_shared<detail::Reply<Result>>()) {
        auto ticket = std::make_shared<detail::Ticket<Result>>(m_reply);
        task = [ticket, work = std::move(work)]() mutable {
            ticket->reply->give(detail::run_question(work));
        };
    }

    std::optional<Result> wait() { return m_reply->wait(); }

    platform::Task task;

private:
    std::shared_ptr<detail::Reply<Result>> m_reply;
};

// Runs `work` on the main thread and answers its result: at once when called there, else by a
// post and a wait. Nothing when the loop dropped the question or the work threw.
template <class F>
std::optional<QuestionResult<F>> ask_main_thread(platform::EventLoop& loop, F work) {
    if (loop.is_main_thread()) {
        return detail::run_question(work);
    }
    Question<F> question(std::move(work));
    loop.post(std::move(question.task));
    question.task = nullptr;
    return question.wait();
}

}  // namespace veltrum::bridge
