#include "commands/bench_group.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "commands/args.h"

namespace veltrum::commands {

namespace {

// The bytes answered so far, made once and copied for every call, as the bare program of the
// benchmark makes its answer once: the figures then show the road of the bytes, not the making.
class Block {
public:
    std::string take(std::uint32_t size) {
        std::lock_guard lock(m_mutex);
        for (auto i = static_cast<std::uint32_t>(m_bytes.size()); i < size; ++i) {
            m_bytes.push_back(static_cast<char>((i * 31 + 7) & 0xff));
        }
        return m_bytes.substr(0, size);
    }

private:
    std::mutex m_mutex;
    std::string m_bytes;
};

}  // namespace

bridge::CommandGroup make_bench_group() {
    std::map<std::string, bridge::Command, std::less<>> commands;
    commands["bytes"] = {bridge::Execution::Sync,
                         [block = std::make_shared<Block>()](bridge::CommandCall& call) {
                             Args args(call);
                             auto size = args.required<std::uint32_t>("size");
                             if (args.failed()) {
                                 return args.reject(call);
                             }
                             call.resolver.resolve_raw(block->take(size));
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
