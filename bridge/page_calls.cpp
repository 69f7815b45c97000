#include "bridge/page_calls.h"

#include <algorithm>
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

const char* const kCallbackFunctionBody =
    "if (Object.prototype.hasOwnProperty.call(window, \"_\" + id)) { "
    "window[\"_\" + id](JSON.parse(value)); } else { "
    "console.warn(\"Couldn't find callback id \" + id + \" in window. The page may have been "
    "reloaded while the native side was still working on the call.\"); }";

bool answer_goes_by_function(std::string_view value) {
    return is_structured_json(value) && value.size() > kLiteralAnswerLimit &&
           value.size() < kQuotedAnswerLimit;
}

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
    bool structured = is_structured_json(value);
    bool quoted = false;
    std::size_t escapes = 0;
    if (value.size() > kLiteralAnswerLimit && structured) {
        // JSON text holds line breaks only as whitespace between tokens; they are escaped too,
        // because a raw one would end the quoted string early.
        escapes = static_cast<std::size_t>(std::count_if(value.begin(), value.end(), [](char c) {
            return c == '\'' || c == '\\' || c == '\n' || c == '\r';
        }));
        quoted = value.size() + escapes < quoted_limit;
    }
    std::string name = property_name(callback_id);
    std::string warning = missing_callback_warning(callback_id);
    std::string script;
    // The answer is copied once, into a script of its final size.
    script.reserve(value.size() + escapes + 2 * name.size() + warning.size() + 96);
    script += "\nif (Object.prototype.hasOwnProperty.call(window, ";
    script += name;
    script += ")) { window[";
    script += name;
    script += "](";
    if (!quoted) {
        script += value;
    } else if (escapes == 0) {
        script += "JSON.parse('";
        script += value;
        script += "')";
    } else {
        script += "JSON.parse('";
        for (char c : value) {
            if (c == '\n') {
                script += "\\n";
            } else if (c == '\r') {
                script += "\\r";
            } else {
                if (c == '\'' || c == '\\') {
                    script += '\\';
                }
                script += c;
            }
        }
        script += "')";
    }
    script += "); } else { ";
    script += warning;
    script += " }";
    return script;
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
