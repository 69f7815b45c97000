/*
 * Converts text between UTF-8 and UTF-16 and turns system error codes and language identifiers
 * into UTF-8 text. The two directions differ in strictness: wide refuses input it cannot represent
 * exactly, while narrow accepts any UTF-16 and substitutes what is malformed. The message and
 * locale functions pass the system's answer through narrow and fall back to a fixed text when
 * there is none. No state is kept between calls.
 */
#include "platform/win32/win32_text.h"

#include <windows.h>

namespace veltrum::platform::win32 {

std::optional<std::wstring> wide(std::string_view text) {
    if (text.empty()) {
        return std::wstring();
    }
    // The upper bound is the largest int, since MultiByteToWideChar takes its length as one.
    if (text.find('\0') != std::string_view::npos || text.size() > 0x7fffffff) {
        return std::nullopt;
    }
    const int length = static_cast<int>(text.size());
    // The first call only measures. With an explicit length the count includes no NUL, so it is
    // exactly the size of the result. MB_ERR_INVALID_CHARS makes malformed UTF-8 answer 0 instead
    // of being replaced.
    const int needed =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (needed <= 0) {
        return std::nullopt;
    }
    std::wstring out(static_cast<std::size_t>(needed), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, out.data(), needed);
    return out;
}

std::string narrow(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    // Writes one code point as one to four bytes, with six bits in each byte after the first:
    // U+20AC becomes E2 82 AC.
    const auto put = [&out](char32_t c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Each half of a pair carries ten bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400
            // + 0x200 = U+1F600. The extra increment skips the second half.
            put(0x10000 + ((unit - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            put(0xFFFD);
        } else {
            put(unit);
        }
    }
    return out;
}

std::string system_message(unsigned long code) {
    return system_text(code) + " (os error " + std::to_string(code) + ")";
}

std::string system_text(unsigned long code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string message;
    if (length > 0 && buffer != nullptr) {
        message = narrow(std::wstring_view(buffer, length));
    }
    // FormatMessageW allocated the buffer with LocalAlloc, so it is released here; when the call
    // failed the pointer is still null, which LocalFree accepts.
    LocalFree(buffer);
    while (!message.empty() &&
           (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
        message.pop_back();
    }
    if (message.empty()) {
        message = "system error";
    }
    return message;
}

std::string locale_name(unsigned short language) {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    const LCID locale = MAKELCID(language, SORT_DEFAULT);
    // The returned length counts the NUL, so 0 is a failure and 1 an empty name; both take the
    // fallback.
    if (LCIDToLocaleName(locale, name, LOCALE_NAME_MAX_LENGTH, LOCALE_ALLOW_NEUTRAL_NAMES) <= 1) {
        return "en-US";
    }
    return narrow(name);
}

}  // namespace veltrum::platform::win32
