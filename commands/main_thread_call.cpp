/*
 * Turns the outcome of a main-thread question into one answer: no reply or a failure rejects the
 * call, a value resolves it.
 */
#include "commands/main_thread_call.h"

namespace veltrum::commands {

void settle(bridge::CommandCall& call, std::optional<Reply> reply) {
    if (!reply) {
        call.resolver.reject(bridge::kMainThreadUnreachable);
        return;
    }
    if (auto* failure = std::get_if<Failure>(&*reply)) {
        call.resolver.reject(std::move(failure->text));
        return;
    }
    call.resolver.resolve(std::get<Json>(*reply));
}

}  // namespace veltrum::commands
