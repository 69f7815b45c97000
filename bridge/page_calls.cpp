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

// The engine runs the body as an async function, whose exceptions nobody would see; so a
// callback's exception is reported to the page as an uncaught one in a script would be.
const char* const kCallbackFunctionBody =
    "if (Object.prototype.hasOwnProperty.call(window, \"_\" + id)) { "
    "const answer = JSON.parse(value); "
    "try { window[\"_\" + id](answer); } catch (error) { reportError(error); } } else { "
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

namespace {

// How a JSON text is written into a script: as it stands, or quoted for JSON.parse.
struct ValueForm {
    bool quoted = false;
    std::size_t escapes = 0;  // characters that get a backslash in the quoted form
};

// A script literal takes a key "__proto__" of an object as the object's prototype, where
// JSON.parse (and so the scheme transport) keeps it as a key. Escapes can spell that key too.
bool may_hold_proto_key(std::string_view value) {
    return value.find("__proto__") != std::string_view::npos ||
           value.find("\\u") != std::string_view::npos;
}

ValueForm value_form(std::string_view value, std::size_t quoted_limit) {
    ValueForm form;
    if (!is_structured_json(value) ||
        (value.size() <= kLiteralAnswerLimit && !may_hold_proto_key(value))) {
        return form;
    }
    // JSON text holds line breaks only as whitespace between tokens; they are escaped too,
    // because a raw one would end the quoted string early.
    form.escapes = static_cast<std::size_t>(std::count_if(value.begin(), value.end(), [](char c) {
        return c == '\'' || c == '\\' || c == '\n' || c == '\r';
    }));
    form.quoted = value.size() + form.escapes < quoted_limit;
    return form;
}

void append_value(std::string& script, std::string_view value, ValueForm form) {
    if (!form.quoted) {
        script += value;
        return;
    }
    script += "JSON.parse('";
    if (form.escapes == 0) {
        script += value;
    } else {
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
    }
    script += "')";
}

}  // namespace

std::string script_value(std::string_view value, std::size_t quoted_limit) {
    ValueForm form = value_form(value, quoted_limit);
    std::string script;
    script.reserve(value.size() + form.escapes + 16);
    append_value(script, value, form);
    return script;
}

std::string callback_script(uint32_t callback_id, std::string_view value,
                            std::size_t quoted_limit) {
    ValueForm form = value_form(value, quoted_limit);
    std::string name = property_name(callback_id);
    std::string warning = missing_callback_warning(callback_id);
    std::string script;
    // The answer is copied once, into a script of its final size.
    script.reserve(value.size() + form.escapes + 2 * name.size() + warning.size() + 96);
    script += "\nif (Object.prototype.hasOwnProperty.call(window, ";
    script += name;
    script += ")) { window[";
    script += name;
    script += "](";
    append_value(script, value, form);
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
