#pragma once

// Text at the Win32 boundary: the core speaks UTF-8, the system's W functions UTF-16.

#include <optional>
#include <string>
#include <string_view>

namespace veltrum::platform::win32 {

// UTF-8 to UTF-16. Nothing when `text` is not well-formed UTF-8 or holds a NUL: such a text
// would name something other than what the caller wrote once the system cut it at the NUL or
// replaced its bytes.
std::optional<std::wstring> wide(std::string_view text);

// UTF-16 from the system to UTF-8. An unpaired surrogate (a file name may hold one) becomes
// U+FFFD, as the page's paths do.
std::string narrow(std::wstring_view text);

// The locale name of a language, as the web engine and the page take it ("en-US", "de-DE", or
// "en" for a neutral language); "en-US" for a language the system does not know.
std::string locale_name(unsigned short language);

// The system's message for an error code of GetLastError, without the trailing line break,
// followed by " (os error N)".
std::string system_message(unsigned long code);

// The system's message alone, without the trailing line break ("system error" when the
// system has none for the code).
std::string system_text(unsigned long code);

}  // namespace veltrum::platform::win32
