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

// Reads `stream` to its end with asynchronous reads on the main loop, so that a large body
// never blocks the event loop. The bytes are read into buffers of their own and put together
// once at the end (not at all when one buffer held them: with a Content-Length of
// `expected_size`, the first buffer is that large). Reading stops as soon as more than `limit`
// bytes came (TooLarge); a failing stream gives Failed. `done` runs once, on the main thread,
// after this function has returned.
void read_request_body(GObjectPtr<GInputStream> stream, std::size_t limit,
                       std::optional<std::size_t> expected_size,
                       std::function<void(RequestBody)> done);

}  // namespace veltrum::platform::gtk
