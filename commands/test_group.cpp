/*
 * Gives end-to-end tests commands that load a channel, return a payload, open a window and close
 * the calling one. make_test_group ties each name to its handler and to the way it runs; a handler
 * settles its call through the resolver, with a rejection as soon as a check fails. Nothing is
 * kept between calls but the opener, which the open_window command owns.
 */
#include "commands/test_group.h"

#include <cstdint>
#include <string>

#include "commands/args.h"

namespace veltrum::commands {
namespace {

constexpr uint32_t kMaxMessages = 1'000'000;
constexpr uint32_t kMaxRawSize = 64u << 20;

void channel(bridge::CommandCall& call) {
    Args args(call);
    auto sender = args.channel("handler");
    auto json = args.optional<uint32_t>("json").value_or(0);
    auto raw = args.optional<uint32_t>("raw").value_or(0);
    auto raw_size = args.optional<uint32_t>("rawSize").value_or(0);
    // A failed read is noted in `args` and reported here, so one check covers the four reads above
    // and must stand before their values are used.
    if (args.failed()) {
        return args.reject(call);
    }
    if (json > kMaxMessages || raw > kMaxMessages || raw_size > kMaxRawSize) {
        return call.resolver.reject("too many messages or bytes for a test channel");
    }
    for (uint32_t i = 0; i < json; ++i) {
        sender.send(Json{{"n", i}});
    }
    for (uint32_t m = 0; m < raw; ++m) {
        sender.send_raw(test_channel_bytes(m, raw_size));
    }
    call.resolver.resolve(nullptr);
}

// Answers the payload's `value` as it came, so that the end-to-end tests can have answers of
// any shape and size carried back.
void echo(bridge::CommandCall& call) {
    // get_if gives null when the payload is held in another form than JSON.
    const auto* payload = std::get_if<Json>(&call.payload);
    if (payload == nullptr || !payload->is_object() || !payload->contains("value")) {
        return call.resolver.reject("echo needs a payload with a value");
    }
    call.resolver.resolve(payload->at("value"));
}

void open_window(bridge::CommandCall& call, const WindowOpener& opener) {
    Args args(call);
    auto label = args.required<std::string>("label");
    if (args.failed()) {
        return args.reject(call);
    }
    if (!opener) {
        return call.resolver.reject("this build cannot open windows");
    }
    // A label is free when its weak handle has expired; without an app there is nothing to compare
    // with.
    if (label.empty() || (call.app && !call.app->window(label).expired())) {
        return call.resolver.reject("a window needs a label of its own");
    }
    if (auto error = opener(label)) {
        return call.resolver.reject(*error);
    }
    call.resolver.resolve(nullptr);
}

// Asks the calling window to close as the user does with its close button, where no outside
// tool can reach the window (a Wayland session has none).
void request_close(bridge::CommandCall& call) {
    // The lock keeps the window object alive through close().
    auto window = call.site.window.lock();
    if (!window) {
        return call.resolver.reject("the calling window is gone");
    }
    window->close();
    call.resolver.resolve(nullptr);
}

}  // namespace

std::string test_channel_bytes(uint32_t number, uint32_t size) {
    std::string bytes(size, '\0');
    for (uint32_t k = 0; k < size; ++k) {
        // Byte 9 of message 1 is 9 * 31 + 1 = 280, which leaves 24. The mask keeps the low 8 bits,
        // so messages 256 apart carry the same bytes.
        bytes[k] = static_cast<char>((k * 31 + number) & 0xff);
    }
    return bytes;
}

bridge::CommandGroup make_test_group(WindowOpener open_window_with) {
    std::map<std::string, bridge::Command, std::less<>> commands;
    commands["channel"] = {bridge::Execution::Async, channel};
    commands["echo"] = {bridge::Execution::Sync, echo};
    // An empty opener is accepted here and refused at each call.
    commands["open_window"] = {bridge::Execution::Sync,
                               [opener = std::move(open_window_with)](bridge::CommandCall& call) {
                                   open_window(call, opener);
                               }};
    commands["request_close"] = {bridge::Execution::Sync, request_close};
    return bridge::CommandGroup("test", std::move(commands));
}

}  // namespace veltrum::commands
