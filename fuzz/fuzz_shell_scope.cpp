// The open scope, the address rules and the program-name table take any text a page sends:
// none may crash, hang or read out of bounds, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "base/json.h"
#include "commands/shell_scope.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto scope =
        std::get<veltrum::commands::OpenScope>(veltrum::commands::OpenScope::from_setting(nullptr));
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)scope.allows(text);
    (void)veltrum::commands::program_for(text);
    (void)veltrum::commands::control_character_refusal(text);
    (void)veltrum::commands::without_attachment_fields(text);
    return 0;
}
