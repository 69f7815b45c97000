#pragma once

// A command group is a record: a name, an optional page script, a one-time set-up step,
// its settings, and the table from command name to command. The table is the single source
// of the group's command names.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/json.h"
#include "bridge/access.h"
#include "bridge/app_handle.h"
#include "bridge/invoke.h"

namespace veltrum::bridge {

// Where a call comes from. The calling web view and its window are held weakly: lock them on
// the main thread only (in a synchronous command, or through AppHandle::ask_window and
// ask_web_view from the worker pool). Either may be gone by then.
struct CallSite {
    std::string web_view_label;
    std::string window_label;
    std::weak_ptr<platform::WebView> web_view;
    std::weak_ptr<platform::Window> window;
};

// Everything a command receives.
struct CommandCall {
    std::string command;  // the command's name within its group
    InvokeBody payload;
    platform::HeaderList headers;
    CallSite site;
    Grants grants;  // the grant entries that allowed the call
    Resolver resolver;
    // The application the command's group was initialised with; null for a group registered
    // without one (tests). Safe to hold on any thread: it owns no window.
    std::shared_ptr<AppHandle> app;
    // The calling page's address and class, as the capability set classified it.
    Origin origin;
};

enum class Execution {
    Sync,   // runs on the main thread inside the dispatch
    Async,  // runs on the worker pool
};

struct Command {
    Execution execution = Execution::Sync;
    std::function<void(CommandCall&)> run;
};

// The set-up step: answers an error text, or nothing on success.
using SetupStep = std::function<std::optional<std::string>(AppHandle* app, const Json& settings)>;

class CommandGroup {
public:
    CommandGroup(std::string name, std::map<std::string, Command, std::less<>> commands,
                 std::optional<std::string> script = std::nullopt, SetupStep setup = {});

    const std::string& name() const { return m_name; }
    const std::optional<std::string>& script() const { return m_script; }
    const Json& settings() const { return m_settings; }

    // The command of this name, or null.
    const Command* find(std::string_view command) const;
    const std::map<std::string, Command, std::less<>>& commands() const { return m_commands; }

    // The first initialisation runs the set-up step (and consumes it); every initialisation
    // records the application handle and the group's settings. Answers the set-up's error.
    std::optional<std::string> initialise(std::shared_ptr<AppHandle> app, Json settings);

    std::weak_ptr<AppHandle> app() const { return m_app; }

private:
    std::string m_name;
    std::map<std::string, Command, std::less<>> m_commands;
    std::optional<std::string> m_script;
    SetupStep m_setup;
    Json m_settings;  // null until initialised
    std::weak_ptr<AppHandle> m_app;
};

}  // namespace veltrum::bridge
