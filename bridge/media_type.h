#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veltrum::bridge {

// The type and subtype of a Content-Type value, lower-cased. Parameters are skipped: no
// decision here depends on them.
struct MediaType {
    std::string type;
    std::string subtype;

    std::string essence() const { return type + "/" + subtype; }
};

// Parses "type/subtype" optionally followed by ";" and parameters; both parts must be HTTP
// tokens. Nothing when the value is not a media type.
std::optional<MediaType> parse_media_type(std::string_view value);

// True for an HTTP token character (RFC 9110 tchar).
bool is_token_char(char c);

}  // namespace veltrum::bridge
