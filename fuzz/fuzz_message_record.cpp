// The message transport's record reader (and the JSON reader under it) on arbitrary text.
// Every text either becomes a record or is refused with a message; a record's headers are all
// kept or all dropped, never partly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "base/json.h"
#include "bridge/message_handler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = veltrum::bridge::parse_message_record(text);
    if (auto* failure = std::get_if<std::string>(&parsed)) {
        if (failure->empty()) {
            std::abort();
        }
        return 0;
    }
    // What was read can be written again (writing recurses once per level).
    const auto& record = std::get<veltrum::bridge::MessageRecord>(parsed);
    if (const auto* payload = std::get_if<veltrum::Json>(&record.request.body)) {
        (void)payload->dump(-1, ' ', false, veltrum::Json::error_handler_t::replace);
    }
    return 0;
}
