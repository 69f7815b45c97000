/*
 * Turns random bytes from the system into a text key.
 */
#include "app/invoke_key.h"

#include <array>

#include "base/z85.h"

namespace veltrum::app {

std::optional<std::string> make_invoke_key(platform::System& system) {
    std::array<std::byte, 16> bytes{};
    // Without this return, the zero-filled array could become the key.
    if (!system.random_bytes(bytes)) {
        return std::nullopt;
    }
    return z85::encode(bytes);
}

}  // namespace veltrum::app
