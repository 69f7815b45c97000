#include "bridge/page_calls.h"

#include <charconv>

#include "base/json.h"
#include "bridge/invoke.h"

namespace veltrum::bridge {

namespace {

std::string property_name(uint32_t callback_id) {
    return "\"_" + std::to_string(callback_id) + "\"";
}

std::string missing_callback_warning(uint32_t callback_id) {
    return "console.warn(\"Couldn't find callback id " + std::to_string(callback_id) +
           " in window. The page may have been reloaded while the native side was still "
           "working on the call.\");";
}

}  // namespace

bool parse_u32(std::string_view text, uint32_t& out) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

std::string callback_script(uint32_t callback_id, std::string_view value,
                            std::size_t quoted_limit) {
    std::string argument;
    bool structured = !value.empty() && (value.front() == '{' || value.front() == '[');
    if (value.size() > kLiteralAnswerLimit && structured) {
        // JSON text holds line breaks only as whitespace between tokens; they are escaped too,
        // because a raw one would end the quoted string early.
        std::size_t escapes = 0;
        for (char c : value) {
            escapes += (c == '\'' || c == '\\' || c == '\n' || c == '\r') ? 1 : 0;
        }
        if (value.size() + escapes < quoted_limit) {
            argument.reserve(value.size() + escapes + 16);
            argument += "JSON.parse('";
            for (char c : value) {
                if (c == '\n') {
                    argument += "\\n";
                } else if (c == '\r') {
                    argument += "\\r";
                } else {
                    if (c == '\'' || c == '\\') {
                        argument += '\\';
                    }
                    argument += c;
                }
            }
            argument += "')";
        }
    }
    if (argument.empty()) {
        argument = value;
    }
    std::string name = property_name(callback_id);
    return "\nif (Object.prototype.hasOwnProperty.call(window, " + name + ")) { window[" + name +
           "](" + argument + "); } else { " + missing_callback_warning(callback_id) + " }";
}

std::string fetch_notify_script(uint32_t callback_id, uint32_t data_id) {
    std::string name = property_name(callback_id);
    std::string command = to_json_text(std::string(kChannelFetchCommand));
    std::string header = to_json_text(std::string(kChannelIdHeader));
    return "window.__BRIDGE_INTERNALS__.invoke(" + command + ", null, { headers: { " + header +
           ": \"" + std::to_string(data_id) +
           "\" } }).then(function (response) { if (Object.prototype.hasOwnProperty.call(window, " +
           name + ")) { window[" + name + "](response); } else { " +
           missing_callback_warning(callback_id) +
           " } }, function (error) { console.error(error); });";
}

std::string channel_message_script(uint32_t channel_id, uint32_t data_id, uint32_t index) {
    std::string name = property_name(channel_id);
    std::string command = to_json_text(std::string(kChannelFetchCommand));
    std::string header = to_json_text(std::string(kChannelIdHeader));
    return "window.__BRIDGE_INTERNALS__.invoke(" + command + ", null, { headers: { " + header +
           ": \"" + std::to_string(data_id) +
           "\" } }).then(function (response) { if (Object.prototype.hasOwnProperty.call(window, " +
           name + ")) { window[" + name + "]({ message: response, id: " + std::to_string(index) +
           " }); } else { " + missing_callback_warning(channel_id) +
           " } }, function (error) { console.error(error); });";
}

std::string console_error_script(std::string_view message) {
    return "console.error(" + to_json_text(std::string(message)) + ");";
}

}  // namespace veltrum::bridge
