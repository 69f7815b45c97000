/*
 * Copies a template to the output from left to right, replacing each placeholder as it is met, and
 * stops at the first one that is malformed or has no value. Inserted text is not scanned again, so
 * a value that itself looks like a placeholder stays as it is.
 */
#include "base/script_template.h"

namespace veltrum {

namespace {

constexpr std::string_view kPlaceholderStart = "__VELTRUM_";
constexpr std::string_view kValuePrefix = "__VELTRUM_VALUE_";
constexpr std::string_view kRawPrefix = "__VELTRUM_RAW_";

bool is_identifier_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Values are written with every non-ASCII character escaped, so that no character of a value
// (line separators included) can change how the surrounding script is read.
std::string value_text(const Json& value) {
    // Indent -1 keeps the JSON on one line, and the replace handler turns invalid UTF-8 into
    // U+FFFD where the default would throw.
    return value.dump(-1, ' ', true, Json::error_handler_t::replace);
}

}  // namespace

FilledScript fill_template(std::string_view text, const TemplateValues& values) {
    FilledScript filled;
    filled.text.reserve(text.size());
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t found = text.find(kPlaceholderStart, position);
        if (found == std::string_view::npos) {
            filled.text.append(text.substr(position));
            break;
        }
        filled.text.append(text.substr(position, found - position));
        std::string_view rest = text.substr(found);
        bool is_value = rest.starts_with(kValuePrefix);
        bool is_raw = rest.starts_with(kRawPrefix);
        if (!is_value && !is_raw) {
            // Neither kind of placeholder: the start marker is ordinary text. Moving past it is
            // what keeps the loop from finding the same spot forever.
            filled.text.append(kPlaceholderStart);
            position = found + kPlaceholderStart.size();
            continue;
        }
        // The name is the shortest run of identifier characters that is followed by "__".
        std::size_t name_start = (is_value ? kValuePrefix : kRawPrefix).size();
        // Starting one past name_start makes a name at least one character long. For
        // __VELTRUM_VALUE_user_id__, name_start is 16 and end stops at 23; the single underscore
        // does not end the name.
        std::size_t end = name_start + 1;
        while (end + 1 < rest.size() && is_identifier_char(rest[end]) &&
               !(rest[end] == '_' && rest[end + 1] == '_')) {
            ++end;
        }
        bool closed = end + 1 < rest.size() && rest[end] == '_' && rest[end + 1] == '_' &&
                      is_identifier_char(rest[name_start]);
        if (!closed) {
            std::size_t shown = name_start;
            while (shown < rest.size() && is_identifier_char(rest[shown])) {
                ++shown;
            }
            // Returns a fresh result, so text filled so far is dropped and a caller never gets
            // half a script.
            return {{}, "malformed placeholder " + std::string(rest.substr(0, shown))};
        }
        std::string_view name = rest.substr(name_start, end - name_start);
        std::string_view token = rest.substr(0, end + 2);
        end += 2;
        if (is_value) {
            auto value = values.values.find(name);
            if (value == values.values.end()) {
                return {{}, "no value given for placeholder " + std::string(token)};
            }
            filled.text.append(value_text(value->second));
        } else {
            auto raw = values.raw.find(name);
            if (raw == values.raw.end()) {
                return {{}, "no value given for placeholder " + std::string(token)};
            }
            filled.text.append(raw->second);
        }
        position = found + end;
    }
    return filled;
}

}  // namespace veltrum
