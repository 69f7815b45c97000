// UTF-8 conversions of the regular-expression engine, shared with the URL pattern matcher.

#include "base/utf8.h"

namespace veltrum::utf8 {

// Surrogates and values above U+10FFFF are replaced before the length is chosen, so the last
// branch never gets more than 21 bits and its lead byte is at most 0xF4. Each branch puts the high
// bits in the lead byte and six bits in every later byte: U+20AC becomes E2 82 AC.
void append(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        c = 0xFFFD;
    }
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::u32string decode(std::string_view input) {
    std::u32string out;
    // A byte yields at most one code point, so this reservation is an upper bound.
    out.reserve(input.size());
    size_t i = 0;
    const size_t n = input.size();
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(input[i]);
        if (b0 < 0x80) {
            out.push_back(b0);
            ++i;
            continue;
        }
        size_t len = 0;
        char32_t cp = 0;
        char32_t min = 0;
        // C0 and C1 could only start overlong forms and F5 to FF only values above U+10FFFF. Those
        // bytes, like a stray continuation byte, leave `len` at 0 and count as invalid.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            len = 2;
            cp = b0 & 0x1F;
            min = 0x80;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            len = 3;
            cp = b0 & 0x0F;
            min = 0x800;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            len = 4;
            cp = b0 & 0x07;
            min = 0x10000;
        }
        // The bounds test must come before the loop, which reads up to `input[i + len - 1]`.
        bool ok = len != 0 && i + len <= n;
        for (size_t k = 1; ok && k < len; ++k) {
            const auto b = static_cast<unsigned char>(input[i + k]);
            if ((b & 0xC0) != 0x80) {
                ok = false;
            } else {
                cp = (cp << 6) | (b & 0x3F);
            }
        }
        // `min` catches overlong forms: E0 80 80 has the right shape but gives 0, below 0x800.
        if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) {
            ok = false;
        }
        if (ok) {
            out.push_back(cp);
            i += len;
        } else {
            // One replacement character per maximal invalid subpart is close enough here:
            // skip the lead byte and any continuation bytes that follow it.
            out.push_back(0xFFFD);
            ++i;
            // At most `len - 1` continuation bytes are skipped, so E2 82 41 gives one U+FFFD and
            // then "A". With `len` 0 nothing more is skipped, and each stray continuation byte
            // gets its own U+FFFD.
            while (i < n && (static_cast<unsigned char>(input[i]) & 0xC0) == 0x80 && len > 1) {
                ++i;
                --len;
            }
        }
    }
    return out;
}

std::string encode(std::u32string_view input) {
    std::string out;
    out.reserve(input.size());
    for (char32_t c : input) {
        append(out, c);
    }
    return out;
}

bool is_valid(std::string_view input) {
    size_t i = 0;
    const size_t n = input.size();
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(input[i]);
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        // The second byte's range rules out overlong forms, surrogates and values above
        // U+10FFFF, so the remaining bytes only need to be continuation bytes.
        size_t len = 0;
        // The limits below must accept exactly what `decode` accepts, since `sanitize` relies on
        // both. For example, E0 9F BF would be 0x7FF, which fits in two bytes, ED A0 80 would be
        // the surrogate U+D800, and F4 90 80 80 would be U+110000.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            len = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            len = 3;
            low = b0 == 0xE0 ? 0xA0 : 0x80;
            high = b0 == 0xED ? 0x9F : 0xBF;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            len = 4;
            low = b0 == 0xF0 ? 0x90 : 0x80;
            high = b0 == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (i + len > n) {
            return false;
        }
        const auto b1 = static_cast<unsigned char>(input[i + 1]);
        if (b1 < low || b1 > high) {
            return false;
        }
        for (size_t k = 2; k < len; ++k) {
            if ((static_cast<unsigned char>(input[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += len;
    }
    return true;
}

std::string sanitize(std::string_view input) {
    // Valid text is copied without the round trip through code points.
    if (is_valid(input)) {
        return std::string(input);
    }
    return encode(decode(input));
}

}  // namespace veltrum::utf8
