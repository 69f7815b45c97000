#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veltrum::z85 {

// ZeroMQ's base-85 encoding: every 4 bytes, read big-endian, become 5 characters, most
// significant first. The input length must be a multiple of 4; nothing otherwise.
std::optional<std::string> encode(std::span<const std::byte> bytes);

// The inverse of encode(); nothing for a length that is not a multiple of 5, a character
// outside the alphabet, or a group above 2^32 - 1.
std::optional<std::vector<std::byte>> decode(std::string_view text);

// True when `c` belongs to the Z85 alphabet.
bool is_alphabet_character(char c);

}  // namespace veltrum::z85
