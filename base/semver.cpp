/*
 * Converts between version text and SemVer. Parsing cuts the optional parts off the end first,
 * build and then pre-release, so that only the three dotted numbers remain. A failure at any step
 * gives no version at all. Numbers with leading zeros are refused, so to_string gives back exactly
 * the text that was parsed.
 */
#include "base/semver.h"

#include <charconv>

namespace veltrum {
namespace {

bool is_identifier_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool is_numeric(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A numeric component: digits only, no leading zero (except "0" itself), fits 64 bits.
std::optional<uint64_t> parse_number(std::string_view text) {
    if (!is_numeric(text) || (text.size() > 1 && text[0] == '0')) {
        return std::nullopt;
    }
    uint64_t value = 0;
    // Digits alone can still overflow: 18446744073709551616 is one too large for 64 bits and is
    // refused here.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Splits on dots and refuses empty parts, so "", "a..b" and "a." all fail. With numeric_rules,
// "01" fails too, while "0" and "01a" pass.
std::optional<std::vector<std::string>> parse_identifiers(std::string_view text,
                                                          bool numeric_rules) {
    std::vector<std::string> identifiers;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = text.find('.', start);
        std::string_view part =
            text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (part.empty()) {
            return std::nullopt;
        }
        for (char c : part) {
            if (!is_identifier_char(c)) {
                return std::nullopt;
            }
        }
        if (numeric_rules && is_numeric(part) && part.size() > 1 && part[0] == '0') {
            return std::nullopt;
        }
        identifiers.emplace_back(part);
        if (dot == std::string_view::npos) {
            return identifiers;
        }
        start = dot + 1;
    }
}

void append_joined(std::string& out, const std::vector<std::string>& parts) {
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            out += '.';
        }
        out += parts[i];
    }
}

}  // namespace

std::optional<SemVer> SemVer::parse(std::string_view text) {
    SemVer version;
    // The build part must go first because it may hold hyphens: in "1.0.0+a-b" the hyphen does not
    // start a pre-release.
    std::size_t plus = text.find('+');
    if (plus != std::string_view::npos) {
        auto build = parse_identifiers(text.substr(plus + 1), false);
        if (!build) {
            return std::nullopt;
        }
        version.build = std::move(*build);
        text = text.substr(0, plus);
    }
    // The first hyphen is the separator; later ones belong to the identifiers, so "1.0.0-x-y" has
    // the single identifier "x-y".
    std::size_t dash = text.find('-');
    if (dash != std::string_view::npos) {
        auto pre = parse_identifiers(text.substr(dash + 1), true);
        if (!pre) {
            return std::nullopt;
        }
        version.pre_release = std::move(*pre);
        text = text.substr(0, dash);
    }
    uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
    for (std::size_t i = 0; i < 3; ++i) {
        std::size_t dot = text.find('.');
        if ((i < 2) == (dot == std::string_view::npos)) {
            return std::nullopt;
        }
        auto number = parse_number(text.substr(0, dot));
        if (!number) {
            return std::nullopt;
        }
        *fields[i] = *number;
        text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    }
    return version;
}

std::string SemVer::to_string() const {
    std::string text =
        std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (!pre_release.empty()) {
        text += '-';
        append_joined(text, pre_release);
    }
    if (!build.empty()) {
        text += '+';
        append_joined(text, build);
    }
    return text;
}

}  // namespace veltrum
