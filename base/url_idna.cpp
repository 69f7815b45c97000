// Punycode decoding (RFC 3492), for the check of "xn--" labels in ASCII domains (see
// url_domain.cpp). Everything else about domain names is ICU's.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "base/url.h"
#include "base/url_internal.h"

namespace veltrum::url::detail {
namespace {

// Decodes one Punycode label into code points. punycode_decode copies the literal ASCII characters
// first, then reads variable-length numbers, each of which tells both the next code point and
// where to insert it. threshold decides where a number ends, and adapt retunes the bias after each
// insertion, so every number depends on those before it.
constexpr uint32_t kBase = 36;
constexpr uint32_t kTMin = 1;
constexpr uint32_t kTMax = 26;
constexpr uint32_t kSkew = 38;
constexpr uint32_t kDamp = 700;
constexpr uint32_t kInitialBias = 72;
constexpr uint32_t kInitialN = 128;
constexpr uint32_t kMaxInt = std::numeric_limits<uint32_t>::max();

uint32_t adapt(uint32_t delta, uint32_t num_points, bool first_time) {
    delta = first_time ? delta / kDamp : delta / 2;
    delta += delta / num_points;
    uint32_t k = 0;
    while (delta > ((kBase - kTMin) * kTMax) / 2) {
        delta /= kBase - kTMin;
        k += kBase;
    }
    return k + (((kBase - kTMin + 1) * delta) / (delta + kSkew));
}

// Clamps k - bias to the range 1 to 26. Testing k <= bias first also keeps the unsigned
// subtraction from wrapping.
uint32_t threshold(uint32_t k, uint32_t bias) {
    if (k <= bias) {
        return kTMin;
    }
    if (k >= bias + kTMax) {
        return kTMax;
    }
    return k - bias;
}

std::optional<uint32_t> decode_digit(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<uint32_t>(c - '0' + 26);
    }
    if (c >= 'a' && c <= 'z') {
        return static_cast<uint32_t>(c - 'a');
    }
    if (c >= 'A' && c <= 'Z') {
        return static_cast<uint32_t>(c - 'A');
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::u32string> punycode_decode(std::string_view label) {
    std::u32string output;
    // The last hyphen is the divider, as the literal characters may contain hyphens themselves. A
    // hyphen only at the start is no divider and fails as a digit.
    const size_t delimiter = label.rfind('-');
    size_t in = 0;
    if (delimiter != std::string_view::npos && delimiter > 0) {
        for (size_t i = 0; i < delimiter; ++i) {
            const auto c = static_cast<unsigned char>(label[i]);
            if (c >= 0x80) {
                return std::nullopt;
            }
            output.push_back(c);
        }
        in = delimiter + 1;
    }
    uint32_t n = kInitialN;
    uint32_t i = 0;
    uint32_t bias = kInitialBias;
    while (in < label.size()) {
        const uint32_t old_i = i;
        uint32_t w = 1;
        for (uint32_t k = kBase;; k += kBase) {
            if (in >= label.size()) {
                return std::nullopt;
            }
            const auto digit = decode_digit(label[in++]);
            // Tested before the multiplication, so that i + digit * w stays within 32 bits.
            if (!digit || *digit > (kMaxInt - i) / w) {
                return std::nullopt;
            }
            i += *digit * w;
            const uint32_t t = threshold(k, bias);
            if (*digit < t) {
                break;
            }
            if (w > kMaxInt / (kBase - t)) {
                return std::nullopt;
            }
            w *= kBase - t;
        }
        const auto length = static_cast<uint32_t>(output.size() + 1);
        bias = adapt(i - old_i, length, old_i == 0);
        if (i / length > kMaxInt - n) {
            return std::nullopt;
        }
        // i counts insertion positions over whole rounds of the string: the quotient advances n,
        // and the remainder is the index, at most the current length of output.
        n += i / length;
        i %= length;
        if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF) || n < 0x80) {
            return std::nullopt;
        }
        output.insert(output.begin() + i, static_cast<char32_t>(n));
        // Steps past the inserted code point, where the next number starts counting.
        ++i;
    }
    return output;
}

}  // namespace veltrum::url::detail
