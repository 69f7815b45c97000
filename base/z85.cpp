/*
 * Converts each four bytes to five printable characters and back, reading a group as one
 * big-endian 32-bit number written in base 85. Both directions share one alphabet, which `decode`
 * reads through a reverse table built at compile time. Incomplete groups are refused, not padded,
 * and empty input gives empty output.
 */
#include "base/z85.h"

#include <array>
#include <cstdint>

namespace veltrum::z85 {
namespace {

constexpr std::string_view alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
static_assert(alphabet.size() == 85);

constexpr std::array<int, 256> make_decode_table() {
    std::array<int, 256> table{};
    for (auto& entry : table) {
        // Zero is a real digit, so characters outside the alphabet need -1.
        entry = -1;
    }
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
    }
    return table;
}

constexpr auto decode_table = make_decode_table();

}  // namespace

bool is_alphabet_character(char c) {
    return decode_table[static_cast<unsigned char>(c)] >= 0;
}

std::optional<std::string> encode(std::span<const std::byte> bytes) {
    if (bytes.size() % 4 != 0) {
        return std::nullopt;
    }
    std::string text;
    text.reserve(bytes.size() / 4 * 5);
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        uint32_t value = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            value = (value << 8) | std::to_integer<uint32_t>(bytes[i + j]);
        }
        char group[5];
        // Remainders come lowest digit first, so the group is filled from its end: the value 85
        // gives "00010".
        for (int j = 4; j >= 0; --j) {
            group[j] = alphabet[value % 85];
            value /= 85;
        }
        text.append(group, 5);
    }
    return text;
}

std::optional<std::vector<std::byte>> decode(std::string_view text) {
    if (text.size() % 5 != 0) {
        return std::nullopt;
    }
    std::vector<std::byte> bytes;
    bytes.reserve(text.size() / 5 * 4);
    for (std::size_t i = 0; i < text.size(); i += 5) {
        // Five digits can reach 4437053124, more than 32 bits hold; a 32-bit value would wrap
        // before the range check below.
        uint64_t value = 0;
        for (std::size_t j = 0; j < 5; ++j) {
            int digit = decode_table[static_cast<unsigned char>(text[i + j])];
            if (digit < 0) {
                return std::nullopt;
            }
            value = value * 85 + static_cast<uint64_t>(digit);
        }
        if (value > 0xFFFFFFFFu) {
            return std::nullopt;
        }
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<std::byte>((value >> shift) & 0xFF));
        }
    }
    return bytes;
}

}  // namespace veltrum::z85
