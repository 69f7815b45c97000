#include "commands/shell_scope.h"

#include <array>
#include <utility>

#include "base/json.h"
#include "base/utf8.h"

namespace veltrum::commands {

std::variant<OpenScope, std::string> OpenScope::compile(std::string expression) {
    auto compiled = regex::Regex::compile(expression, regex::Regex::Case::Sensitive);
    if (!compiled.regex) {
        return "invalid regex " + expression + ": " + compiled.error;
    }
    return OpenScope(std::move(expression), std::move(*compiled.regex));
}

std::variant<OpenScope, std::string> OpenScope::from_setting(const Json& group_settings) {
    const Json* open = nullptr;
    if (group_settings.is_object()) {
        if (auto found = group_settings.find("open"); found != group_settings.end()) {
            open = &*found;
        }
    } else if (!group_settings.is_null()) {
        return std::string("invalid shell settings: expected an object, found ") +
               group_settings.type_name();
    }
    if (open == nullptr || open->is_null() || open->is_boolean()) {
        return compile(std::string(kDefaultOpenExpression));
    }
    if (!open->is_string()) {
        return std::string("invalid shell open setting: expected a string or a boolean, found ") +
               open->type_name();
    }
    return compile("^" + open->get<std::string>() + "$");
}

bool OpenScope::allows(std::string_view path) const {
    return m_regex.exec(path).outcome == regex::Regex::Outcome::Match;
}

std::string OpenScope::refusal() const {
    return "Scoped command argument at position 0 was found, but failed regex validation " +
           m_expression;
}

namespace {

struct ProgramName {
    std::string_view name;
    std::string_view program;
};

constexpr std::array<ProgramName, 12> kPrograms{{
    {"open", "open"},
    {"start", "start"},
    {"xdg-open", "xdg-open"},
    {"gio", "gio"},
    {"gnome-open", "gnome-open"},
    {"kde-open", "kde-open"},
    {"wslview", "wslview"},
    {"firefox", "firefox"},
    {"chrome", "google-chrome"},
    {"google chrome", "google-chrome"},
    {"chromium", "chromium"},
    {"safari", "safari"},
}};

// Every name in the table is ASCII, so only the part of the full lower-case mapping that can
// produce ASCII matters. Apart from A-Z, the one code point whose full lower-case form is
// ASCII is U+212A KELVIN SIGN, which becomes "k". Every other code point, including U+0130
// (whose lower-case form is "i" followed by U+0307), lower-cases to text that holds a non-ASCII
// code point, so a name containing one can never equal a table entry.
std::optional<std::string> ascii_lowercase(std::string_view text) {
    std::string lowered;
    lowered.reserve(text.size());
    for (char32_t c : utf8::decode(text)) {
        if (c >= U'A' && c <= U'Z') {
            lowered.push_back(static_cast<char>(c - U'A' + U'a'));
        } else if (c == U'\u212A') {
            lowered.push_back('k');
        } else if (c < 0x80) {
            lowered.push_back(static_cast<char>(c));
        } else {
            return std::nullopt;
        }
    }
    return lowered;
}

}  // namespace

std::optional<std::string> program_for(std::string_view with) {
    auto lowered = ascii_lowercase(with);
    if (!lowered) {
        return std::nullopt;
    }
    for (const auto& entry : kPrograms) {
        if (entry.name == *lowered) {
            return std::string(entry.program);
        }
    }
    return std::nullopt;
}

std::string shell_io_error(std::string_view message, int code) {
    return "Scoped shell IO error: " + std::string(message) + " (os error " + std::to_string(code) +
           ")";
}

}  // namespace veltrum::commands
