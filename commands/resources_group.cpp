/*
 * Offers the single command `close`, which drops one hold on a native object and rejects ids that
 * none of the caller's tables knows.
 */
#include "commands/resources_group.h"

#include "commands/args.h"

namespace veltrum::commands {

bridge::CommandGroup make_resources_group() {
    std::map<std::string, bridge::Command, std::less<>> commands;
    commands["close"] = {
        bridge::Execution::Sync, [](bridge::CommandCall& call) {
            Args args(call);
            auto rid = args.required<ResourceId>("rid");
            if (args.failed()) {
                return args.reject(call);
            }
            auto tables = tables_for(call);
            // tables_for has already rejected the call, so answering again here would give it a
            // second answer.
            if (!tables) {
                return;
            }
            if (!tables->close(call.site.web_view_label, call.site.window_label, rid)) {
                return call.resolver.reject(invalid_rid_text(rid));
            }
            call.resolver.resolve(nullptr);
        }};
    return bridge::CommandGroup("resources", std::move(commands));
}

}  // namespace veltrum::commands
