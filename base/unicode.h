#pragma once

// Unicode character classes, read from ICU (the same library and Unicode version the web
// engine uses).

namespace veltrum::unicode {

// True for a letter or digit of any script: the Alphabetic property, or a general category of
// Nd, Nl or No.
bool is_alphanumeric(char32_t c);

}  // namespace veltrum::unicode
