#include "base/windows_path.h"

#include <array>
#include <cctype>

#include "base/path_components.h"
#include "base/utf8.h"

namespace veltrum::path {
namespace {

using detail::PrefixKind;
using detail::PrefixSplit;

bool is_slash(char c) {
    return c == '\\' || c == '/';
}

bool is_drive(std::string_view text, std::size_t at) {
    return text.size() >= at + 2 && std::isalpha(static_cast<unsigned char>(text[at])) &&
           text[at + 1] == ':';
}

// The end of the name that starts at `at`: the next separator or the end of the text.
std::size_t name_end(std::string_view text, std::size_t at, bool backslash_only) {
    while (at < text.size() && !(backslash_only ? text[at] == '\\' : is_slash(text[at]))) {
        ++at;
    }
    return at;
}

// A server name at `at`, then optionally a separator and a share name: where the share ends.
std::size_t server_share_end(std::string_view text, std::size_t at, bool backslash_only) {
    std::size_t end = name_end(text, at, backslash_only);
    if (end < text.size()) {
        end = name_end(text, end + 1, backslash_only);
    }
    return end;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Names that Windows reads as devices in every folder, with or without an extension. The
// superscript digits count as well, so a name is only simplified when it is surely plain.
bool is_reserved_name(std::string_view name) {
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') {
        stem.remove_suffix(1);
    }
    static constexpr std::array<std::string_view, 6> kPlain = {"CON", "PRN",    "AUX",
                                                               "NUL", "CONIN$", "CONOUT$"};
    for (std::string_view reserved : kPlain) {
        if (equals_ignoring_case(stem, reserved)) {
            return true;
        }
    }
    for (std::string_view numbered : {std::string_view("COM"), std::string_view("LPT")}) {
        if (stem.size() < 4 || !equals_ignoring_case(stem.substr(0, 3), numbered)) {
            continue;
        }
        std::string_view digit = stem.substr(3);
        if ((digit.size() == 1 && std::isdigit(static_cast<unsigned char>(digit[0]))) ||
            digit == "\u00B9" || digit == "\u00B2" || digit == "\u00B3") {
            return true;
        }
    }
    return false;
}

// Length in UTF-16 code units, the unit of Windows' path limits.
std::size_t utf16_length(std::string_view text) {
    std::size_t length = 0;
    for (char32_t c : utf8::decode(text)) {
        length += c >= 0x10000 ? 2 : 1;
    }
    return length;
}

bool is_plain_name(std::string_view name) {
    if (name == "." || name == ".." || !utf8::is_valid(name) || utf16_length(name) > 255) {
        return false;
    }
    for (char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 ||
            std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) {
            return false;
        }
    }
    return name.back() != '.' && name.back() != ' ' && !is_reserved_name(name);
}

class WindowsAlgebra final : public detail::AlgebraBase {
public:
    WindowsAlgebra() : AlgebraBase('\\') {}

    // "\\?\C:\a\b" becomes "C:\a\b" when the shorter form names the same file: every part is
    // a name that Windows would not reinterpret, and the whole fits the classic length limit.
    std::string simplify(std::string path) const override {
        detail::Components c = split(path);
        if (c.prefix_kind != PrefixKind::VerbatimDisk || !c.explicit_root) {
            return path;
        }
        for (std::size_t i = 0; i < c.parts.size(); ++i) {
            if (!is_plain_name(c.part(i))) {
                return path;
            }
        }
        std::string_view plain = std::string_view(path).substr(4);
        if (!utf8::is_valid(plain) || utf16_length(plain) > 260) {
            return path;
        }
        return std::string(plain);
    }

protected:
    PrefixSplit split_prefix(std::string_view text) const override {
        if (text.starts_with("\\\\?\\")) {
            std::string_view rest = text.substr(4);
            if (rest.size() >= 3 && equals_ignoring_case(rest.substr(0, 3), "UNC") &&
                (rest.size() == 3 || rest[3] == '\\')) {
                std::size_t end = rest.size() == 3 ? text.size() : server_share_end(text, 8, true);
                return {PrefixKind::VerbatimUnc, end, true};
            }
            if (is_drive(text, 4)) {
                return {PrefixKind::VerbatimDisk, 6, true};
            }
            return {PrefixKind::Verbatim, name_end(text, 4, true), true};
        }
        if (text.size() >= 4 && is_slash(text[0]) && is_slash(text[1]) && text[2] == '.' &&
            is_slash(text[3])) {
            return {PrefixKind::Device, name_end(text, 4, false), false};
        }
        if (text.size() > 2 && is_slash(text[0]) && is_slash(text[1]) && !is_slash(text[2])) {
            return {PrefixKind::Unc, server_share_end(text, 2, false), false};
        }
        if (is_drive(text, 0)) {
            return {PrefixKind::Drive, 2, false};
        }
        return {};
    }

    bool is_separator(char c) const override { return is_slash(c); }
};

}  // namespace

const Algebra& windows() {
    static const WindowsAlgebra algebra;
    return algebra;
}

}  // namespace veltrum::path
