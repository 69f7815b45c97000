// The host parser and serializer: domains, IPv4 and IPv6 addresses and opaque hosts.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/url.h"
#include "base/url_internal.h"

namespace veltrum::url::detail {
namespace {

// Turns the host text of a URL into one normalized string, or into nothing when it is not valid.
// parse_host picks the route: bracketed text is read as IPv6, an opaque host is checked and
// percent-encoded, and the rest is decoded, mapped to an ASCII domain and treated as IPv4 if its
// last label looks numeric. Numeric addresses are parsed to integers and written out again, so
// different spellings of one address give the same string. The functions share no state, and a
// failure at any step travels up as an empty optional.
bool is_forbidden_host_code_point(char c) {
    switch (c) {
        case '\0':
        case '\t':
        case '\n':
        case '\r':
        case ' ':
        case '#':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '@':
        case '[':
        case '\\':
        case ']':
        case '^':
        case '|':
            return true;
        default:
            return false;
    }
}

// The result has one part more than there are dots, so it is never empty and callers may use
// back() unchecked. "1..2" gives "1", "" and "2", and a trailing dot gives an empty last part. The
// parts are views into the input and must not outlive it.
std::vector<std::string_view> split_on_dots(std::string_view input) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t dot = input.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(input.substr(start));
            return parts;
        }
        parts.push_back(input.substr(start, dot - start));
        start = dot + 1;
    }
}

// Parses one part of an IPv4 address in decimal, octal ("0" prefix) or hexadecimal ("0x"). Values
// beyond 2^32 are clamped, which keeps them out of range without overflowing.
std::optional<uint64_t> parse_ipv4_number(std::string_view input) {
    if (input.empty()) {
        return std::nullopt;
    }
    unsigned radix = 10;
    // The prefix is stripped before the digits are read, so a bare "0x" leaves nothing to loop
    // over and yields 0. A lone "0" is too short for either prefix and is read as decimal.
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    uint64_t value = 0;
    for (char c : input) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (radix == 16 && is_ascii_hex_digit(static_cast<unsigned char>(c))) {
            digit = static_cast<unsigned>(ascii_lower(c) - 'a' + 10);
        } else {
            return std::nullopt;
        }
        // Rejects 8 and 9 in an octal part: "08" fails instead of falling back to decimal.
        if (digit >= radix) {
            return std::nullopt;
        }
        value = value * radix + digit;
        // With value at most 2^33, the next round gives at most 2^37 + 15, so the 64-bit sum
        // cannot wrap however many digits follow. The clamped value still exceeds the largest
        // limit in parse_ipv4, which is 2^32.
        if (value > (uint64_t{1} << 33)) {
            value = uint64_t{1} << 33;
        }
    }
    return value;
}

// Decides whether a domain has to be an IPv4 address. Only the last part counts, once a single
// trailing dot is dropped: "1.2.3.4." qualifies, and so does "foo.0x1", which then fails in
// parse_ipv4.
bool ends_in_a_number(std::string_view input) {
    std::vector<std::string_view> parts = split_on_dots(input);
    if (parts.back().empty()) {
        if (parts.size() == 1) {
            return false;
        }
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) {
        return true;
    }
    return parse_ipv4_number(last).has_value();
}

std::optional<uint32_t> parse_ipv4(std::string_view input) {
    std::vector<std::string_view> parts = split_on_dots(input);
    if (parts.back().empty() && parts.size() > 1) {
        parts.pop_back();
    }
    if (parts.size() > 4) {
        return std::nullopt;
    }
    std::vector<uint64_t> numbers;
    for (std::string_view part : parts) {
        auto number = parse_ipv4_number(part);
        if (!number) {
            return std::nullopt;
        }
        numbers.push_back(*number);
    }
    for (size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) {
            return std::nullopt;
        }
    }
    // The last part fills all the bytes that the others leave. With two parts, as in "127.1", the
    // limit is 2^24; with four parts it is 256.
    const uint64_t limit = uint64_t{1} << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit) {
        return std::nullopt;
    }
    uint64_t ipv4 = numbers.back();
    for (size_t i = 0; i + 1 < numbers.size(); ++i) {
        // Each earlier part is one byte, placed from the top: "127.1" gives (127 << 24) + 1, which
        // is 127.0.0.1.
        ipv4 += numbers[i] << (8 * (3 - i));
    }
    return static_cast<uint32_t>(ipv4);
}

std::string serialize_ipv4(uint32_t address) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift > 0) {
            out += '.';
        }
    }
    return out;
}

// Fills the pieces from the left in one pass. compress remembers the index just after a "::", and
// the pieces read after it are moved to the end once their number is known.
std::optional<std::array<uint16_t, 8>> parse_ipv6(std::string_view input) {
    std::array<uint16_t, 8> address{};
    size_t piece_index = 0;
    std::optional<size_t> compress;
    size_t pointer = 0;
    // Gives -1 past the end, so the code below can look ahead without separate bounds checks.
    auto at = [&](size_t i) -> int {
        return i < input.size() ? static_cast<unsigned char>(input[i]) : -1;
    };
    if (at(pointer) == ':') {
        if (at(pointer + 1) != ':') {
            return std::nullopt;
        }
        pointer += 2;
        ++piece_index;
        compress = piece_index;
    }
    while (at(pointer) != -1) {
        if (piece_index == 8) {
            return std::nullopt;
        }
        if (at(pointer) == ':') {
            if (compress) {
                return std::nullopt;
            }
            ++pointer;
            // The "::" itself takes up an index, so it stands for at least one zero piece.
            ++piece_index;
            compress = piece_index;
            continue;
        }
        unsigned value = 0;
        size_t length = 0;
        while (length < 4 && at(pointer) != -1 &&
               is_ascii_hex_digit(static_cast<char32_t>(at(pointer)))) {
            const char c = ascii_lower(static_cast<char>(at(pointer)));
            value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10);
            ++pointer;
            ++length;
        }
        // A dot shows that the digits just read began a dotted IPv4 tail, so the pointer goes back
        // and they are read again as decimal.
        if (at(pointer) == '.') {
            if (length == 0) {
                return std::nullopt;
            }
            pointer -= length;
            // The tail fills two pieces, so it can start at piece 6 at the latest.
            if (piece_index > 6) {
                return std::nullopt;
            }
            int numbers_seen = 0;
            while (at(pointer) != -1) {
                std::optional<unsigned> ipv4_piece;
                if (numbers_seen > 0) {
                    if (at(pointer) == '.' && numbers_seen < 4) {
                        ++pointer;
                    } else {
                        return std::nullopt;
                    }
                }
                if (at(pointer) == -1 || !is_ascii_digit(static_cast<char32_t>(at(pointer)))) {
                    return std::nullopt;
                }
                while (at(pointer) != -1 && is_ascii_digit(static_cast<char32_t>(at(pointer)))) {
                    const auto number = static_cast<unsigned>(at(pointer) - '0');
                    if (!ipv4_piece) {
                        ipv4_piece = number;
                    } else if (*ipv4_piece == 0) {
                        // A digit after a 0 means a leading zero, which is refused here, whereas
                        // parse_ipv4 takes it as an octal prefix.
                        return std::nullopt;
                    } else {
                        *ipv4_piece = *ipv4_piece * 10 + number;
                    }
                    if (*ipv4_piece > 255) {
                        return std::nullopt;
                    }
                    ++pointer;
                }
                // Two numbers share a piece, high byte first: 192 and 168 give 192 * 256 + 168 =
                // 0xC0A8.
                address[piece_index] =
                    static_cast<uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) {
                    ++piece_index;
                }
            }
            if (numbers_seen != 4) {
                return std::nullopt;
            }
            break;
        }
        if (at(pointer) == ':') {
            ++pointer;
            if (at(pointer) == -1) {
                return std::nullopt;
            }
        } else if (at(pointer) != -1) {
            return std::nullopt;
        }
        address[piece_index] = static_cast<uint16_t>(value);
        ++piece_index;
    }
    if (compress) {
        // Moves the pieces after the "::" to the end, last one first. For "1::2", piece_index is 3
        // and compress is 2, so one swap exchanges address[7] and address[2], leaving 1, six zeros
        // and 2.
        size_t swaps = piece_index - *compress;
        piece_index = 7;
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[piece_index], address[*compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    } else if (piece_index != 8) {
        return std::nullopt;
    }
    return address;
}

std::string serialize_ipv6(const std::array<uint16_t, 8>& address) {
    // The first longest run of two or more zero pieces is written as "::".
    size_t compress = 8;
    size_t best_length = 1;
    for (size_t i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < 8 && address[end] == 0) {
            ++end;
        }
        if (end - i > best_length) {
            best_length = end - i;
            compress = i;
        }
        i = end;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "[";
    bool ignore0 = false;
    for (size_t i = 0; i < 8; ++i) {
        if (ignore0 && address[i] == 0) {
            continue;
        }
        ignore0 = false;
        if (compress == i) {
            // A piece before the run has already written its own colon, so one more completes the
            // "::".
            out += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        std::string piece;
        uint16_t value = address[i];
        do {
            piece.insert(piece.begin(), kHex[value & 0xF]);
            value = static_cast<uint16_t>(value >> 4);
        } while (value != 0);
        out += piece;
        if (i != 7) {
            out += ':';
        }
    }
    out += ']';
    return out;
}

std::optional<std::string> parse_opaque_host(std::string_view input) {
    for (char c : input) {
        if (is_forbidden_host_code_point(c)) {
            return std::nullopt;
        }
    }
    return percent_encode_bytes(input, EncodeSet::C0Control);
}

}  // namespace

// The cast matters where char is signed: without it, bytes from 0x80 up would be negative and
// count as controls.
bool is_forbidden_domain_code_point(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return is_forbidden_host_code_point(c) || byte <= 0x1F || c == '%' || byte == 0x7F;
}

std::optional<std::string> parse_host(std::string_view input, bool is_opaque) {
    if (input.starts_with('[')) {
        if (!input.ends_with(']')) {
            return std::nullopt;
        }
        auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) {
            return std::nullopt;
        }
        return serialize_ipv6(*address);
    }
    if (is_opaque) {
        return parse_opaque_host(input);
    }
    const std::string domain = to_valid_utf8(percent_decode(input));
    auto ascii_domain = domain_to_ascii(domain);
    if (!ascii_domain) {
        return std::nullopt;
    }
    if (ends_in_a_number(*ascii_domain)) {
        auto address = parse_ipv4(*ascii_domain);
        if (!address) {
            return std::nullopt;
        }
        return serialize_ipv4(*address);
    }
    return ascii_domain;
}

}  // namespace veltrum::url::detail
