#pragma once

#include <functional>
#include <optional>
#include <string>

#include "bridge/command_group.h"

namespace veltrum::commands {

// The "test" group, built only with VELTRUM_TEST_COMMANDS (test builds, never a shipped one).
// "channel" takes { handler: channel, json: N, raw: M, rawSize: S } and, on the worker pool,
// sends N JSON messages { "n": i } through the channel, then M raw messages of S bytes each
// (byte k of message m is (k * 31 + m) & 255), and answers null once all are sent. N and M are
// at most 1,000,000 and S at most 64 MiB.
// "open_window" takes { label } and opens one more window, made like the first window of the
// configuration but with that label, through `open_window`, which answers an error text or
// nothing; it answers null once the window exists.
using WindowOpener = std::function<std::optional<std::string>(const std::string& label)>;
bridge::CommandGroup make_test_group(WindowOpener open_window = {});

// The raw message `number` of `size` bytes that test channels send.
std::string test_channel_bytes(uint32_t number, uint32_t size);

}  // namespace veltrum::commands
