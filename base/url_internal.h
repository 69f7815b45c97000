#pragma once

// Pieces shared by the URL parser, the host parser and the URL record, not part of the public
// interface of base/url.h.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/url.h"

namespace veltrum::url::detail {

using veltrum::url::EncodeSet;

// Appends `byte` to `out`, percent-encoded when it is in `set`. Every byte of a multi-byte UTF-8
// sequence is in every set, so encoding byte by byte equals encoding whole code points.
void append_percent_encoded(std::string& out, char byte, EncodeSet set);
std::string percent_encode_bytes(std::string_view input, EncodeSet set);

// The host parser: the serialized host (IPv6 in brackets), or nothing on failure.
std::optional<std::string> parse_host(std::string_view input, bool is_opaque);

bool is_forbidden_domain_code_point(char c);

// Domain to ASCII with beStrict false: the lower-cased, Punycode-encoded domain, or nothing.
std::optional<std::string> domain_to_ascii(std::string_view domain);

// Punycode (RFC 3492) of one label, without the "xn--" prefix. Nothing on failure or overflow.
std::optional<std::string> punycode_encode(std::u32string_view label);
std::optional<std::u32string> punycode_decode(std::string_view label);

// UTF-8 helpers. decode_utf8 expects valid UTF-8 (as produced by to_valid_utf8).
std::u32string decode_utf8(std::string_view bytes);
std::string encode_utf8(std::u32string_view code_points);
void append_utf8(std::string& out, char32_t code_point);

inline bool is_ascii_digit(char32_t c) {
    return c >= '0' && c <= '9';
}
inline bool is_ascii_alpha(char32_t c) {
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
inline bool is_ascii_hex_digit(char32_t c) {
    return is_ascii_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
inline char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

}  // namespace veltrum::url::detail
