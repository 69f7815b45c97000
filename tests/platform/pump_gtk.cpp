/*
 * Runs GLib's default main context one blocking step at a time until a condition holds or a timer
 * expires.
 */
#include <glib.h>

#include "tests/platform/pump.h"

namespace veltrum::platform::testing {

PlatformStart platform_for_tests() {
    return create_platform(create_system());
}

bool pump_until(const std::function<bool()>& done, std::chrono::seconds patience) {
    if (done()) {
        return true;
    }
    bool expired = false;
    const guint guard = g_timeout_add_seconds(
        static_cast<guint>(patience.count()),
        [](gpointer data) {
            *static_cast<bool*>(data) = true;
            return G_SOURCE_REMOVE;
        },
        &expired);
    bool held = false;
    while (!expired && !(held = done())) {
        g_main_context_iteration(nullptr, TRUE);
    }
    // An expired guard has already removed itself by returning G_SOURCE_REMOVE, so its id is
    // removed only while it is still pending.
    if (!expired) {
        g_source_remove(guard);
    }
    return held;
}

}  // namespace veltrum::platform::testing
