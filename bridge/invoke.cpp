#include "bridge/invoke.h"

#include "platform/event_loop.h"

namespace veltrum::bridge {

std::string to_json_text(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

InvokeAnswer InvokeAnswer::value(const Json& value) {
    return json_text(to_json_text(value));
}

namespace {

// Hands `answer` to `sink` on the main thread. The posted task owns everything it touches.
void deliver(platform::EventLoop& loop, AnswerSink sink, InvokeAnswer answer) {
    if (!sink) {
        return;
    }
    if (loop.is_main_thread()) {
        sink(std::move(answer));
        return;
    }
    loop.post([sink = std::move(sink), answer = std::move(answer)]() mutable {
        sink(std::move(answer));
    });
}

}  // namespace

struct Resolver::State {
    State(platform::EventLoop& event_loop, AnswerSink answer_sink)
        : loop(event_loop), sink(std::move(answer_sink)) {}

    ~State() {
        if (!done.exchange(true)) {
            deliver(loop, std::move(sink),
                    InvokeAnswer::failure("the command ended without answering"));
        }
    }

    platform::EventLoop& loop;
    AnswerSink sink;
    std::atomic<bool> done{false};
};

Resolver::Resolver(platform::EventLoop& loop, AnswerSink sink)
    : m_state(std::make_shared<State>(loop, std::move(sink))) {}

bool Resolver::answer(InvokeAnswer answer) {
    if (m_state->done.exchange(true)) {
        return false;
    }
    // Only the thread that won the exchange touches the sink from here on.
    deliver(m_state->loop, std::move(m_state->sink), std::move(answer));
    return true;
}

bool Resolver::answered() const {
    return m_state->done.load();
}

}  // namespace veltrum::bridge
