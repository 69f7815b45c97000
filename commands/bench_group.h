#pragma once

#include "bridge/command_group.h"

namespace veltrum::commands {

// The "bench" group, built only with VELTRUM_BENCH_COMMANDS: "bytes" answers the payload
// { size } with that many raw bytes, so that the round-trip benchmark can time a large raw
// answer on every road the bridge has; "echo" answers the payload { id } with that number, so
// that calls in flight at once can each check that the answer is their own.
bridge::CommandGroup make_bench_group();

}  // namespace veltrum::commands
