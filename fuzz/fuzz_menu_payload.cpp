// The menu item payload decoder and the new options decoder take any JSON a page sends: they
// may not crash or hang, however deep or odd the value.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/json.h"
#include "commands/menu_payload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto value = veltrum::Json::parse(text, nullptr, false);
    if (value.is_discarded()) {
        return 0;
    }
    (void)veltrum::commands::decode_item_payload(value);
    (void)veltrum::commands::decode_item_payloads(value);
    (void)veltrum::commands::decode_new_options(value);
    (void)veltrum::commands::decode_icon(value);
    (void)veltrum::commands::decode_menu_position(value);
    return 0;
}
