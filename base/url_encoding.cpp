// Percent-encoding and decoding, and the UTF-8 conversions the URL parser works with.

#include <string>
#include <string_view>

#include "base/url.h"
#include "base/url_internal.h"

namespace veltrum::url {

namespace detail {
namespace {

// Control bytes, DEL and bytes from 0x80 up are in each set, so the switch sees only 0x20 to 0x7E.
// SpecialQuery, Path, Userinfo and Component build on Query by recursion, so a character added to
// Query reaches them too; Fragment stands apart.
bool in_set(unsigned char c, EncodeSet set) {
    if (c <= 0x1F || c > 0x7E) {
        return true;
    }
    switch (set) {
        case EncodeSet::C0Control:
            return false;
        case EncodeSet::Fragment:
            return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
        case EncodeSet::Query:
            return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
        case EncodeSet::SpecialQuery:
            return in_set(c, EncodeSet::Query) || c == '\'';
        case EncodeSet::Path:
            return in_set(c, EncodeSet::Query) || c == '?' || c == '^' || c == '`' || c == '{' ||
                   c == '}';
        case EncodeSet::Userinfo:
            return in_set(c, EncodeSet::Path) || c == '/' || c == ':' || c == ';' || c == '=' ||
                   c == '@' || (c >= '[' && c <= '^') || c == '|';
        case EncodeSet::Component:
            // The range from '$' to '&' takes in '%', which the other sets leave alone: Component
            // turns "%41" into "%2541".
            return in_set(c, EncodeSet::Userinfo) || (c >= '$' && c <= '&') || c == '+' || c == ',';
    }
    return true;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = ascii_lower(c);
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

}  // namespace

void append_percent_encoded(std::string& out, char byte, EncodeSet set) {
    // Unsigned, so that the shift below gives a valid index: byte 0xC3 yields 12 and 3, written
    // "%C3".
    const auto c = static_cast<unsigned char>(byte);
    if (!in_set(c, set)) {
        out.push_back(byte);
        return;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    out.push_back('%');
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 0xF]);
}

std::string percent_encode_bytes(std::string_view input, EncodeSet set) {
    std::string out;
    out.reserve(input.size());
    for (char c : input) {
        append_percent_encoded(out, c, set);
    }
    return out;
}

}  // namespace detail

std::string percent_encode(std::string_view input, EncodeSet set) {
    return detail::percent_encode_bytes(to_valid_utf8(input), set);
}

std::string percent_decode(std::string_view input) {
    std::string out;
    out.reserve(input.size());
    for (size_t i = 0; i < input.size(); ++i) {
        // In "a%4", i is 1 and i + 2 equals the size, so the '%' is copied as it is. Output is not
        // decoded again: "%2541" gives "%41".
        if (input[i] == '%' && i + 2 < input.size() && detail::hex_value(input[i + 1]) >= 0 &&
            detail::hex_value(input[i + 2]) >= 0) {
            out.push_back(static_cast<char>(detail::hex_value(input[i + 1]) * 16 +
                                            detail::hex_value(input[i + 2])));
            i += 2;
        } else {
            out.push_back(input[i]);
        }
    }
    return out;
}

std::string to_valid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    // needed is the number of continuation bytes the lead byte calls for, seen how many have been
    // read, and lower and upper the range allowed for the next one.
    unsigned needed = 0;
    unsigned seen = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    size_t sequence_start = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (needed == 0) {
            sequence_start = i;
            if (b <= 0x7F) {
                out.push_back(static_cast<char>(b));
            } else if (b >= 0xC2 && b <= 0xDF) {
                needed = 1;
            } else if (b >= 0xE0 && b <= 0xEF) {
                // Some lead bytes narrow the range of the byte after them: E0 and F0 to keep out
                // overlong forms, ED surrogates, and F4 code points above U+10FFFF.
                lower = b == 0xE0 ? 0xA0 : 0x80;
                upper = b == 0xED ? 0x9F : 0xBF;
                needed = 2;
            } else if (b >= 0xF0 && b <= 0xF4) {
                lower = b == 0xF0 ? 0x90 : 0x80;
                upper = b == 0xF4 ? 0x8F : 0xBF;
                needed = 3;
            } else {
                out += "\xEF\xBF\xBD";
            }
            continue;
        }
        if (b < lower || b > upper) {
            // The byte ends the broken sequence and is looked at again on its own.
            needed = 0;
            seen = 0;
            lower = 0x80;
            upper = 0xBF;
            out += "\xEF\xBF\xBD";
            // Undoes the loop's ++i so that this byte is read as a possible lead byte: E2 82 41
            // gives U+FFFD and then "A".
            --i;
            continue;
        }
        lower = 0x80;
        upper = 0xBF;
        if (++seen == needed) {
            out.append(bytes.substr(sequence_start, i + 1 - sequence_start));
            needed = 0;
            seen = 0;
        }
    }
    // The input ended inside a sequence, which becomes one U+FFFD however many of its bytes were
    // read.
    if (needed != 0) {
        out += "\xEF\xBF\xBD";
    }
    return out;
}

}  // namespace veltrum::url
