// Domain to ASCII. ASCII domains without "xn--" labels only need lower-casing. Other domains go
// through a reduced form of UTS #46 processing: a small mapping table (case folding of the common
// alphabets, full-width ASCII, ignored and disallowed code points), label checks, and Punycode.
// Bidi rules and NFC normalization are not applied, and joiners are checked only after viramas.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "base/url.h"
#include "base/url_internal.h"

namespace veltrum::url::detail {
namespace {

enum class Status { Valid, Mapped, Ignored, Disallowed };

struct Mapping {
    Status status;
    char32_t to = 0;
};

Mapping map_code_point(char32_t c) {
    if (c < 0x80) {
        if (c >= 'A' && c <= 'Z') {
            return {Status::Mapped, c + 0x20};
        }
        return {Status::Valid};
    }
    if (c <= 0x9F) {
        return {Status::Disallowed};
    }
    switch (c) {
        case 0x00AD:
        case 0x034F:
        case 0x200B:
        case 0x2060:
        case 0xFEFF:
            return {Status::Ignored};
        case 0x00A0:
        case 0x1680:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return {Status::Mapped, U' '};
        case 0x3002:
        case 0xFF61:
            return {Status::Mapped, U'.'};
        case 0x00D7:
        case 0x00F7:
            return {Status::Valid};
        default:
            break;
    }
    if ((c >= 0x180B && c <= 0x180F) || (c >= 0xFE00 && c <= 0xFE0F) ||
        (c >= 0xE0100 && c <= 0xE01EF)) {
        return {Status::Ignored};
    }
    if (c >= 0x2000 && c <= 0x200A) {
        return {Status::Mapped, U' '};
    }
    if ((c >= 0x2028 && c <= 0x202E) || (c >= 0x2061 && c <= 0x206F) ||
        (c >= 0xD800 && c <= 0xDFFF) || (c >= 0xE000 && c <= 0xF8FF) ||
        (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE || c == 0xFFFC || c == 0xFFFD ||
        c >= 0xF0000) {
        return {Status::Disallowed};
    }
    if (c >= 0xFF01 && c <= 0xFF5E) {
        const char32_t ascii = c - 0xFEE0;
        const Mapping m = map_code_point(ascii);
        return {Status::Mapped, m.status == Status::Mapped ? m.to : ascii};
    }
    // Mathematical alphanumeric symbols: thirteen styles of 52 letters, then five of ten digits.
    if (c >= 0x1D400 && c <= 0x1D6A3) {
        const char32_t offset = (c - 0x1D400) % 52;
        return {Status::Mapped, U'a' + offset % 26};
    }
    if (c >= 0x1D7CE && c <= 0x1D7FF) {
        return {Status::Mapped, U'0' + (c - 0x1D7CE) % 10};
    }
    if (c >= 0x00C0 && c <= 0x00DE) {
        return {Status::Mapped, c + 0x20};
    }
    if (c >= 0x0391 && c <= 0x03A9 && c != 0x03A2) {
        return {Status::Mapped, c + 0x20};
    }
    if (c >= 0x0410 && c <= 0x042F) {
        return {Status::Mapped, c + 0x20};
    }
    if (c >= 0x0400 && c <= 0x040F) {
        return {Status::Mapped, c + 0x50};
    }
    if (c >= 0x0100 && c <= 0x017F && c != 0x0130 && c != 0x0131 && c != 0x0138 && c != 0x0149 &&
        c != 0x017F) {
        // Latin Extended-A pairs an upper-case letter with the lower-case one after it; the run
        // from U+0139 to U+0148 and from U+0179 to U+017E starts on an odd code point.
        const bool odd_pairs = (c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E);
        const bool upper = odd_pairs ? (c % 2 == 1) : (c % 2 == 0);
        if (upper && c != 0x0178) {
            return {Status::Mapped, c + 1};
        }
        return {Status::Valid};
    }
    return {Status::Valid};
}

// Combining marks may not begin a label. This covers the general-purpose combining blocks.
bool is_combining_mark(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
           (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
           (c >= 0xFE20 && c <= 0xFE2F);
}

bool is_virama(char32_t c) {
    static constexpr char32_t kViramas[] = {
        0x094D, 0x09CD, 0x0A4D, 0x0ACD, 0x0B4D, 0x0BCD, 0x0C4D, 0x0CCD, 0x0D3B,
        0x0D3C, 0x0D4D, 0x0DCA, 0x0E3A, 0x0EBA, 0x0F84, 0x1039, 0x103A, 0x1714,
        0x1715, 0x1734, 0x17D2, 0x1A60, 0x1B44, 0x1BAA, 0x1BAB, 0x1BF2, 0x1BF3,
        0x2D7F, 0xA806, 0xA82C, 0xA8C4, 0xA953, 0xA9C0, 0xAAF6, 0xABED,
    };
    for (char32_t v : kViramas) {
        if (v == c) {
            return true;
        }
    }
    return false;
}

// Zero-width joiners are kept only right after a virama, where they shape Indic scripts. The
// contextual rule that also allows a non-joiner between joining Arabic letters is not applied.
bool joiners_are_in_context(std::u32string_view label) {
    for (size_t i = 0; i < label.size(); ++i) {
        if ((label[i] == 0x200C || label[i] == 0x200D) && (i == 0 || !is_virama(label[i - 1]))) {
            return false;
        }
    }
    return true;
}

std::optional<std::u32string> map_domain(std::u32string_view domain) {
    std::u32string out;
    for (char32_t c : domain) {
        const Mapping m = map_code_point(c);
        switch (m.status) {
            case Status::Valid:
                out.push_back(c);
                break;
            case Status::Mapped:
                out.push_back(m.to);
                break;
            case Status::Ignored:
                break;
            case Status::Disallowed:
                return std::nullopt;
        }
    }
    return out;
}

bool all_ascii(std::u32string_view s) {
    for (char32_t c : s) {
        if (c >= 0x80) {
            return false;
        }
    }
    return true;
}

bool starts_with_ace_prefix(std::string_view label) {
    return label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
           label[2] == '-' && label[3] == '-';
}

// Checks a label (already mapped) and appends its ASCII form to `out`.
bool convert_label(std::u32string_view label, std::string& out) {
    if (all_ascii(label)) {
        std::string ascii(label.begin(), label.end());
        if (starts_with_ace_prefix(ascii)) {
            auto decoded = punycode_decode(std::string_view(ascii).substr(4));
            if (!decoded) {
                return false;
            }
            if (decoded->empty()) {
                // "xn--" alone decodes to nothing, which is not an error.
                out += ascii;
                return true;
            }
            if (all_ascii(*decoded)) {
                return false;
            }
            // A decoded label must already be in mapped form and must itself be valid.
            auto remapped = map_domain(*decoded);
            if (!remapped || *remapped != *decoded || is_combining_mark(decoded->front()) ||
                !joiners_are_in_context(*decoded)) {
                return false;
            }
            for (char32_t c : *decoded) {
                if (c == '.') {
                    return false;
                }
            }
            std::u32string_view view(*decoded);
            if (view.size() >= 4 && view[0] == 'x' && view[1] == 'n' && view[2] == '-' &&
                view[3] == '-') {
                return false;
            }
        }
        out += ascii;
        return true;
    }
    if (is_combining_mark(label.front()) || !joiners_are_in_context(label)) {
        return false;
    }
    auto encoded = punycode_encode(label);
    if (!encoded) {
        return false;
    }
    out += "xn--";
    out += *encoded;
    return true;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
    bool fast = true;
    for (char c : domain) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            fast = false;
            break;
        }
    }
    std::string result;
    if (fast) {
        result.reserve(domain.size());
        for (char c : domain) {
            result.push_back(ascii_lower(c));
        }
        size_t start = 0;
        for (;;) {
            if (starts_with_ace_prefix(std::string_view(result).substr(start))) {
                fast = false;
                break;
            }
            const size_t dot = result.find('.', start);
            if (dot == std::string::npos) {
                break;
            }
            start = dot + 1;
        }
    }
    if (!fast) {
        auto mapped = map_domain(utf8::decode(domain));
        if (!mapped) {
            return std::nullopt;
        }
        result.clear();
        size_t start = 0;
        for (;;) {
            const size_t dot = mapped->find(U'.', start);
            const std::u32string_view label = std::u32string_view(*mapped).substr(
                start, dot == std::u32string::npos ? std::u32string::npos : dot - start);
            if (!label.empty() && !convert_label(label, result)) {
                return std::nullopt;
            }
            if (dot == std::u32string::npos) {
                break;
            }
            result.push_back('.');
            start = dot + 1;
        }
    }
    if (result.empty()) {
        return std::nullopt;
    }
    for (char c : result) {
        if (is_forbidden_domain_code_point(c)) {
            return std::nullopt;
        }
    }
    return result;
}

}  // namespace veltrum::url::detail
