#include "commands/bench_group.h"

#include <cstdint>
#include <string>

#include "commands/args.h"

namespace veltrum::commands {

bridge::CommandGroup make_bench_group() {
    std::map<std::string, bridge::Command, std::less<>> commands;
    commands["bytes"] = {bridge::Execution::Sync, [](bridge::CommandCall& call) {
                             Args args(call);
                             auto size = args.required<std::uint32_t>("size");
                             if (args.failed()) {
                                 return args.reject(call);
                             }
                             std::string bytes(size, '\0');
                             for (std::uint32_t i = 0; i < size; ++i) {
                                 bytes[i] = static_cast<char>((i * 31 + 7) & 0xff);
                             }
                             call.resolver.resolve_raw(std::move(bytes));
                         }};
    commands["echo"] = {bridge::Execution::Sync, [](bridge::CommandCall& call) {
                            Args args(call);
                            auto id = args.required<std::uint32_t>("id");
                            if (args.failed()) {
                                return args.reject(call);
                            }
                            call.resolver.resolve_json_text(std::to_string(id));
                        }};
    return bridge::CommandGroup("bench", std::move(commands));
}

}  // namespace veltrum::commands
