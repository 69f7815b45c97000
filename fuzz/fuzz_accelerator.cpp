// The accelerator parser takes any text a page sends: it may not crash, hang or read out of
// bounds, and what it accepts has exactly one main key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "commands/accelerator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = veltrum::commands::parse_accelerator(text);
    if (const auto* accelerator = std::get_if<veltrum::platform::Accelerator>(&parsed)) {
        if (accelerator->code.empty() || accelerator->keysym.empty()) {
            std::abort();
        }
    }
    return 0;
}
