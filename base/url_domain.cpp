// Domain to ASCII. Domains with a non-ASCII code point go through ICU's UTS #46 processing with
// the options the URL standard asks for: nontransitional, joiners and Bidi rule checked, no STD3
// rules, hyphen and DNS length checks off. ICU is already loaded by the web engine, so the
// client agrees with it on every such host.
//
// An ASCII domain is only lower-cased, except that each "xn--" label must hold valid Punycode
// that decodes to non-ASCII code points UTS #46 does not disallow (an empty one is allowed):
// the client has always refused hosts such as "xn--a.com", and keeps doing so.

#include <unicode/uidna.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/url.h"
#include "base/url_internal.h"
#include "base/utf8.h"

namespace veltrum::url::detail {
namespace {

struct IdnaCloser {
    void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// One converter for the process: a UIDNA holds only immutable options and data, so ICU allows
// it to be used from several threads at once.
const UIDNA* converter() {
    static const std::unique_ptr<UIDNA, IdnaCloser> idna = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UIDNA, IdnaCloser> result(uidna_openUTS46(
            UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &status));
        if (U_FAILURE(status)) {
            result.reset();
        }
        return result;
    }();
    return idna.get();
}

// Errors ICU reports for checks the URL standard turns off: CheckHyphens and VerifyDnsLength
// are false when beStrict is false. Every other error bit fails the domain.
constexpr uint32_t kIgnoredErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                    UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                    UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

bool starts_with_ace_prefix(std::string_view label) {
    return label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
           label[2] == '-' && label[3] == '-';
}

bool is_ascii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// The check of an "xn--" label of an ASCII domain (see the top of the file).
bool ace_label_is_acceptable(std::string_view label) {
    const std::string_view encoded = label.substr(4);
    if (encoded.empty()) {
        return true;
    }
    const auto decoded = punycode_decode(encoded);
    if (!decoded) {
        return false;
    }
    std::string text;
    bool all_ascii = true;
    for (char32_t c : *decoded) {
        all_ascii = all_ascii && c < 0x80;
        utf8::append(text, c);
    }
    const UIDNA* idna = converter();
    if (all_ascii || idna == nullptr) {
        return false;
    }
    std::string out(text.size() * 4 + 16, '\0');
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    uidna_labelToUnicodeUTF8(idna, text.data(), static_cast<int32_t>(text.size()), out.data(),
                             static_cast<int32_t>(out.size()), &info, &status);
    return U_SUCCESS(status) && (info.errors & UIDNA_ERROR_DISALLOWED) == 0;
}

// The lower-cased ASCII domain, or nothing when one of its "xn--" labels is refused.
std::optional<std::string> ascii_domain_to_ascii(std::string_view domain) {
    std::string result;
    result.reserve(domain.size());
    for (char c : domain) {
        result.push_back(ascii_lower(c));
    }
    size_t start = 0;
    for (;;) {
        const size_t dot = result.find('.', start);
        const std::string_view label = std::string_view(result).substr(
            start, dot == std::string::npos ? std::string::npos : dot - start);
        if (starts_with_ace_prefix(label) && !ace_label_is_acceptable(label)) {
            return std::nullopt;
        }
        if (dot == std::string::npos) {
            break;
        }
        start = dot + 1;
    }
    return result;
}

std::optional<std::string> icu_to_ascii(std::string_view domain) {
    const UIDNA* idna = converter();
    if (idna == nullptr || domain.size() > static_cast<size_t>(INT32_MAX / 4)) {
        return std::nullopt;
    }
    // The ASCII form is rarely longer than the input; ICU says how much room it needs when it is.
    std::string out(domain.size() + 16, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const int32_t length =
            uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()),
                                   out.data(), static_cast<int32_t>(out.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
            out.assign(static_cast<size_t>(length), '\0');
            continue;
        }
        if (U_FAILURE(status) || (info.errors & ~kIgnoredErrors) != 0) {
            return std::nullopt;
        }
        out.resize(static_cast<size_t>(length));
        return out;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
    auto converted = is_ascii(domain) ? ascii_domain_to_ascii(domain) : icu_to_ascii(domain);
    if (!converted) {
        return std::nullopt;
    }
    std::string result = std::move(*converted);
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
