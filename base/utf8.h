#pragma once

#include <string>
#include <string_view>

namespace veltrum::utf8 {

// UTF-8 to code points. Each invalid sequence and each encoded surrogate becomes U+FFFD.
std::u32string decode(std::string_view input);

// Code points to UTF-8. Surrogates and values above U+10FFFF are written as U+FFFD.
std::string encode(std::u32string_view input);
void append(std::string& out, char32_t c);

// True when `input` is well-formed UTF-8 (no encoded surrogates, nothing above U+10FFFF).
bool is_valid(std::string_view input);

// `input` with each invalid sequence replaced by U+FFFD, as `decode` reads it.
std::string sanitize(std::string_view input);

}  // namespace veltrum::utf8
