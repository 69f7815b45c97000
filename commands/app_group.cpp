/*
 * Builds the table of commands through which a page learns who the program is and gets its default
 * icon. The factory moves the name, version and icon into the handlers, which outlive it and
 * answer later through the call's resolver. The icon handler works on the calling web view's
 * resource table: it adds the icon there and answers the id. Theme, hide and show end in a
 * rejection.
 */
#include "commands/app_group.h"

#include "commands/args.h"

namespace veltrum::commands {

namespace {

using bridge::CommandCall;
using bridge::Execution;

// A command that this program registers but does not provide.
bridge::Command unsupported(std::string name) {
    return {Execution::Sync, [name = std::move(name)](CommandCall& call) {
                call.resolver.reject(name + " is not supported by this program");
            }};
}

}  // namespace

bridge::CommandGroup make_app_group(PackageInfo package, std::shared_ptr<Image> default_icon) {
    std::map<std::string, bridge::Command, std::less<>> commands;
    commands["version"] = {Execution::Sync,
                           [version = std::move(package.version)](CommandCall& call) {
                               call.resolver.resolve(version);
                           }};
    commands["name"] = {Execution::Sync, [name = std::move(package.name)](CommandCall& call) {
                            call.resolver.resolve(name);
                        }};
    commands["bridge_version"] = {Execution::Sync,
                                  [](CommandCall& call) { call.resolver.resolve(kBridgeVersion); }};
    commands["default_window_icon"] = {
        Execution::Sync, [default_icon = std::move(default_icon)](CommandCall& call) {
            // Checked before the tables are asked for, so a program without an icon answers null
            // without touching them.
            if (!default_icon) {
                return call.resolver.resolve(nullptr);
            }
            auto tables = tables_for(call);
            if (!tables) {
                return;
            }
            // Images never change, so every id may hold the one icon object.
            call.resolver.resolve(tables->web_view(call.site.web_view_label)->add(default_icon));
        }};
    commands["set_app_theme"] = {
        Execution::Sync, [](CommandCall& call) {
            Args args(call);
            // The value is decoded though nothing uses it: a theme of 5 gets the argument error,
            // while a string, null or no theme at all reaches the rejection below.
            [[maybe_unused]] auto theme = args.optional<std::string>("theme");
            if (args.failed()) {
                return args.reject(call);
            }
            call.resolver.reject("set_app_theme is not supported by this program");
        }};
    commands["app_hide"] = unsupported("app_hide");
    commands["app_show"] = unsupported("app_show");
    return bridge::CommandGroup("app", std::move(commands));
}

}  // namespace veltrum::commands
