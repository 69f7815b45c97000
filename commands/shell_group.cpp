/*
 * Builds the shell commands around one shared ShellOpener, which does the actual opening. The
 * set-up step parses the settings into an OpenScope and stores it in that same opener, so the
 * `open` command works with the scope set there. The remaining process commands only reject.
 */
#include "commands/shell_group.h"

#include <utility>

#include "commands/args.h"
#include "commands/shell_opener.h"
#include "commands/shell_scope.h"
#include "veltrum_resources.h"

namespace veltrum::commands {

namespace {

using bridge::CommandCall;
using bridge::Execution;

// Passes a decoding failure on unchanged, and turns a known name into the program that program_for
// gives for it. A name it doesn't know becomes a failure that quotes the name.
Decoded<std::string> decode_program(const Json& value) {
    auto name = Args::decode_json<std::string>(value);
    if (auto* text = std::get_if<std::string>(&name)) {
        if (auto program = program_for(*text)) {
            return *program;
        }
        return DecodeFailure{"unknown program " + *text};
    }
    return name;
}

void open(const ShellOpener& opener, CommandCall& call) {
    Args args(call);
    auto path = args.required<std::string>("path");
    auto program = args.optional_with<std::string>("with", decode_program);
    if (args.failed()) {
        return args.reject(call);
    }
    // The opener returns a text only on failure, so an empty optional means success and the page
    // gets null.
    if (auto error = opener.open(path, program)) {
        return call.resolver.reject(*error);
    }
    call.resolver.resolve(nullptr);
}

// A process command. The capability set refuses every call before it gets here; should one be
// granted by mistake, it still starts nothing.
bridge::Command refused_process_command(std::string name) {
    return {Execution::Sync, [name = std::move(name)](CommandCall& call) {
                call.resolver.reject(name + " is not supported by this program");
            }};
}

}  // namespace

bridge::CommandGroup make_shell_group(std::shared_ptr<platform::Shell> shell,
                                      std::optional<std::string> script) {
    // Wraps the shell in an opener that only this group holds, then takes the same route as the
    // overload below.
    return make_shell_group(std::make_shared<ShellOpener>(std::move(shell)), std::move(script));
}

bridge::CommandGroup make_shell_group(const std::shared_ptr<ShellOpener>& opener,
                                      std::optional<std::string> script) {
    std::map<std::string, bridge::Command, std::less<>> commands;
    commands["open"] = {Execution::Async, [opener](CommandCall& call) { open(*opener, call); }};
    for (const char* name : {"execute", "spawn", "stdin_write", "kill"}) {
        commands[name] = refused_process_command(name);
    }
    bridge::SetupStep setup = [opener](bridge::AppHandle*,
                                       const Json& settings) -> std::optional<std::string> {
        auto scope = OpenScope::from_setting(settings);
        // On a bad setting the error text is returned and the opener's scope stays as it was.
        if (auto* error = std::get_if<std::string>(&scope)) {
            return *error;
        }
        opener->set_scope(std::get<OpenScope>(std::move(scope)));
        return std::nullopt;
    };
    return bridge::CommandGroup("shell", std::move(commands), std::move(script), std::move(setup));
}

std::string link_click_script() {
    return std::string(resources::get("js/shell_links.js"));
}

}  // namespace veltrum::commands
