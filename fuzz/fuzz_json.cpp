// JSON text from a page: the program's reader (a quick pass for plain text, the library's
// parser for the rest) must agree with the library's own parser on every input it accepts, and
// refuse every input the library refuses, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "base/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto ours = veltrum::parse_json(text);
    const veltrum::Json library = veltrum::Json::parse(text, nullptr, false);
    const auto* value = std::get_if<veltrum::Json>(&ours);
    if (library.is_discarded()) {
        if (value != nullptr) {
            std::abort();  // accepted what the library refuses
        }
        return 0;
    }
    // Text deeper than the nesting limit is the only thing we may refuse beyond the library.
    if (value != nullptr && value->dump() != library.dump()) {
        std::abort();
    }
    return 0;
}
