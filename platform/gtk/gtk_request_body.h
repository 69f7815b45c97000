#pragma once

#include <gio/gio.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "platform/gtk/gobject_ptr.h"

namespace veltrum::platform::gtk {

// How the reading of a request body ended.
struct RequestBody {
    enum class Outcome { Complete, TooLarge, Failed };
    Outcome outcome = Outcome::Complete;
    std::string bytes;  // the whole body when Complete, else empty
};

// Reads `stream` to its end: what a pollable stream holds at once is read straight away, the
// rest with asynchronous reads on the main loop, so that a body still arriving never blocks the
// event loop. The bytes are read into uninitialised chunks of growing size and copied once, at
// the end, into a string of the body's size (with a Content-Length of `expected_size`, the first
// chunk is that large; the engine's own requests announce none). Reading stops as soon as more than
// `limit` bytes came (TooLarge); a failing stream gives Failed. `done` runs once, on the main
// thread: before this function returns when the whole body was at hand, else later.
void read_request_body(GObjectPtr<GInputStream> stream, std::size_t limit,
                       std::optional<std::size_t> expected_size,
                       std::function<void(RequestBody)> done);

}  // namespace veltrum::platform::gtk
