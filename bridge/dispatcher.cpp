#include "bridge/dispatcher.h"

#include <exception>
#include <ostream>
#include <variant>

#include "base/json_release.h"
#include "base/worker_pool.h"
#include "platform/event_loop.h"

namespace veltrum::bridge {

namespace {

constexpr std::string_view kGroupPrefix = "plugin:";

// Compares without leaving a timing trace of where the texts differ.
bool same_key(std::string_view given, std::string_view expected) {
    unsigned char difference = given.size() == expected.size() ? 0 : 1;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        unsigned char left = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        difference |= static_cast<unsigned char>(left ^ static_cast<unsigned char>(expected[i]));
    }
    return difference == 0;
}

// Runs a command body. A body reports failures through its resolver; an exception that still
// escapes becomes the call's rejection instead of crossing into the event loop or a worker.
void run_command(const Command& command, CommandCall& call) {
    try {
        command.run(call);
    } catch (const std::exception& error) {
        call.resolver.reject(std::string("command failed: ") + error.what());
    } catch (...) {
        call.resolver.reject("command failed");
    }
}

}  // namespace

CommandName split_command_name(std::string_view name) {
    CommandName split;
    if (!name.starts_with(kGroupPrefix)) {
        return split;
    }
    split.is_group_command = true;
    std::string_view rest = name.substr(kGroupPrefix.size());
    auto bar = rest.find('|');
    split.group = std::string(rest.substr(0, bar));
    if (bar != std::string_view::npos) {
        std::string_view after = rest.substr(bar + 1);
        split.command = std::string(after.substr(0, after.find('|')));
    }
    return split;
}

Dispatcher::Dispatcher(std::string invoke_key, std::shared_ptr<const AccessPolicy> policy,
                       std::shared_ptr<GroupStore> store, platform::EventLoop& loop,
                       base::WorkerPool& pool, std::ostream& errors)
    : m_invoke_key(std::move(invoke_key)),
      m_policy(std::move(policy)),
      m_store(std::move(store)),
      m_loop(loop),
      m_pool(pool),
      m_errors(errors) {}

Dispatched Dispatcher::dispatch(InvokeRequest request, CallSite site, AnswerSink sink) {
    Origin origin = m_policy->classify_origin(request.origin);

    if (!same_key(request.invoke_key, m_invoke_key)) {
        // The protocol leaves such a call pending on the page; it must not learn anything.
        m_errors << "a command call arrived with a wrong invoke key and was dropped" << std::endl;
        return Dispatched::WrongKey;
    }

    Resolver resolver(m_loop, std::move(sink));
    AccessPolicy::Decision decision =
        m_policy->check(request.command, site.window_label, site.web_view_label, origin);
    CommandName name = split_command_name(request.command);

    bool gated = name.is_group_command || decision.has_application_manifest;
    if (gated && request.command != kChannelFetchCommand && !decision.grants) {
        resolver.reject("Command " + request.command + " not allowed by ACL");
        return Dispatched::Taken;
    }
    if (!name.is_group_command) {
        // This program registers no application commands.
        resolver.reject("Command " + request.command + " not found");
        return Dispatched::Taken;
    }

    auto group = m_store->find(name.group);
    if (!group) {
        resolver.reject("plugin " + name.group + " not found");
        return Dispatched::Taken;
    }
    const Command* command = group->find(name.command);
    if (!command || !command->run) {
        resolver.reject("Command " + name.command + " not found");
        return Dispatched::Taken;
    }

    // The call keeps its group alive, so a group replaced meanwhile still finishes this call.
    // Its payload may be a long array from a page (a byte array), which is freed the quick way.
    auto call = std::shared_ptr<CommandCall>(
        new CommandCall{name.command, std::move(request.body), std::move(request.headers),
                        std::move(site), decision.grants.value_or(Grants{}), std::move(resolver),
                        group->app().lock(), std::move(origin)},
        [](CommandCall* finished) {
            if (auto* payload = std::get_if<Json>(&finished->payload)) {
                release_json(*payload);
            }
            delete finished;
        });
    if (command->execution == Execution::Sync) {
        run_command(*command, *call);
        return Dispatched::Taken;
    }
    bool accepted = m_pool.submit([group, command, call] { run_command(*command, *call); });
    if (!accepted) {
        call->resolver.reject("the program is shutting down");
    }
    return Dispatched::Taken;
}

}  // namespace veltrum::bridge
