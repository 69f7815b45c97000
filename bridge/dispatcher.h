#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "bridge/access.h"
#include "bridge/command_group.h"
#include "bridge/group_store.h"
#include "bridge/invoke.h"

namespace veltrum::base {
class WorkerPool;
}
namespace veltrum::platform {
class EventLoop;
}

namespace veltrum::bridge {

// The group and command parts of a command name.
struct CommandName {
    bool is_group_command = false;  // starts with "plugin:"
    std::string group;
    std::string command;
};
CommandName split_command_name(std::string_view name);

// Whether the dispatcher took a call. A call with a wrong invoke key is not taken: it is neither
// run nor answered, and the transport closes its exchange without telling the page anything.
enum class Dispatched { Taken, WrongKey };

// Checks one call and hands it to its command. Runs on the main thread.
class Dispatcher {
public:
    // `errors` receives one line per call that carries a wrong invoke key. The policy, the
    // store, the loop, the pool and the stream must outlive the dispatcher.
    Dispatcher(std::string invoke_key, std::shared_ptr<const AccessPolicy> policy,
               std::shared_ptr<GroupStore> store, platform::EventLoop& loop, base::WorkerPool& pool,
               std::ostream& errors);

    // Checks the key, the grant and the name, then runs the command. `sink` receives the
    // answer on the main thread, exactly once, for a taken call; for a call with a wrong invoke
    // key it is dropped uncalled.
    Dispatched dispatch(InvokeRequest request, CallSite site, AnswerSink sink);

private:
    std::string m_invoke_key;
    std::shared_ptr<const AccessPolicy> m_policy;
    std::shared_ptr<GroupStore> m_store;
    platform::EventLoop& m_loop;
    base::WorkerPool& m_pool;
    std::ostream& m_errors;
};

}  // namespace veltrum::bridge
