/*
 * Wraps each script in its own try block and concatenates them, measuring the total length first.
 */
#include "platform/script_batch.h"

#include <string_view>

namespace veltrum::platform {

std::string join_statements(const std::vector<std::string>& parts) {
    if (parts.size() == 1) {
        return parts.front();
    }
    // A page that broke reportError loses the report, never a later part.
    constexpr std::string_view kOpen = "try {\n";
    // The leading newline keeps a part that ends in a line comment from swallowing the closing
    // brace.
    constexpr std::string_view kClose =
        "\n} catch (error) { try { reportError(error); } catch (unreported) {} }\n";
    // Stays 0 for no parts, which yield an empty script.
    std::size_t size = 0;
    for (const auto& part : parts) {
        size += kOpen.size() + part.size() + kClose.size();
    }
    std::string script;
    script.reserve(size);
    for (const auto& part : parts) {
        script += kOpen;
        script += part;
        script += kClose;
    }
    return script;
}

}  // namespace veltrum::platform
