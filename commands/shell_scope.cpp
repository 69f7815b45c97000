/*
 * Decides whether a path may be opened, what of it reaches the shell, and which program a page may
 * name. Settings become an OpenScope through from_setting and compile, or else a start-up error
 * text; paths are then tested against that object. The rest are stateless functions that share
 * nothing but the constant program table. Text is decoded to code points where characters matter,
 * and handled as bytes where the names compared are ASCII.
 */
#include "commands/shell_scope.h"

#include <array>
#include <cstdio>
#include <utility>

#include "base/json.h"
#include "base/utf8.h"

namespace veltrum::commands {

std::variant<OpenScope, std::string> OpenScope::compile(std::string expression) {
    // The default expression speaks of word characters; an address in any script has them
    // (mailto:ørjan@firma.no, https://ærø.no), so the classes are Unicode's.
    auto compiled = regex::Regex::compile(expression, regex::Regex::Case::Sensitive,
                                          regex::Regex::Classes::Unicode);
    if (!compiled.regex) {
        return "invalid regex " + expression + ": " + compiled.error;
    }
    // The constructor is private, so a scope is made here, with a regex that compiled.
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

// The left column is matched against lower-cased input, so an entry with a capital would never be
// found; the right column is what gets launched. The count must equal the rows: a spare slot would
// hold an empty name, which an empty `with` would match.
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

// Takes a code point, not a byte: "Ø" is C3 98 in UTF-8, and its second byte would fall in the
// range 80 to 9F though the letter is no control character.
bool is_control(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A field name as a mail program reads it: percent-decoded, without surrounding spaces, in
// lower case.
std::string field_name(std::string_view field) {
    // A field without "=" is all name: find gives npos, and substr then takes the whole field.
    std::string_view raw = field.substr(0, field.find('='));
    std::string name;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // Both digits must be there, or the percent sign stays as text. "%61ttach" gives 6 * 16 +
        // 1 = 97, "a", and so "attach". Decoding is done once: "%2561" becomes "%61" and stays so.
        if (raw[i] == '%' && i + 2 < raw.size() && hex_digit(raw[i + 1]) >= 0 &&
            hex_digit(raw[i + 2]) >= 0) {
            name.push_back(static_cast<char>(hex_digit(raw[i + 1]) * 16 + hex_digit(raw[i + 2])));
            i += 2;
        } else {
            name.push_back(raw[i]);
        }
    }
    // Trimming follows decoding, so that a space written as %20 goes too.
    const auto first = name.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    name = name.substr(first, name.find_last_not_of(" \t") - first + 1);
    for (char& c : name) {
        c = ascii_lower(c);
    }
    return name;
}

bool is_mailto(std::string_view address) {
    constexpr std::string_view kScheme = "mailto:";
    if (address.size() < kScheme.size()) {
        return false;
    }
    for (std::size_t i = 0; i < kScheme.size(); ++i) {
        if (ascii_lower(address[i]) != kScheme[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<std::string> control_character_refusal(std::string_view path) {
    // Counts code points from 0, not bytes: for "ø" followed by a line feed, the text names U+000A
    // at character 1.
    std::size_t position = 0;
    for (char32_t c : utf8::decode(path)) {
        if (is_control(c)) {
            // Control characters end at U+009F, so four digits and the closing zero fit.
            char code[8];
            std::snprintf(code, sizeof code, "%04X", static_cast<unsigned>(c));
            return "Scoped command argument at position 0 holds the control character U+" +
                   std::string(code) + " at character " + std::to_string(position) +
                   "; control characters are never handed to the system";
        }
        ++position;
    }
    return std::nullopt;
}

std::string without_attachment_fields(std::string_view address) {
    const auto question = address.find('?');
    if (!is_mailto(address) || question == std::string_view::npos) {
        return std::string(address);
    }
    std::string kept(address.substr(0, question));
    std::string_view fields = address.substr(question + 1);
    // The first field kept gets "?" and later ones "&", whichever were dropped:
    // "mailto:x?attach=f&cc=y&bcc=z" becomes "mailto:x?cc=y&bcc=z". Kept fields are copied
    // undecoded.
    bool first = true;
    for (;;) {
        const auto end = fields.find('&');
        std::string_view field = fields.substr(0, end);
        const std::string name = field_name(field);
        if (name != "attach" && name != "attachment") {
            kept += first ? '?' : '&';
            kept += field;
            first = false;
        }
        // Must come before remove_prefix: npos + 1 wraps to 0, which would remove nothing and read
        // the last field for ever.
        if (end == std::string_view::npos) {
            break;
        }
        fields.remove_prefix(end + 1);
    }
    return kept;
}

// Compares whole names and trims nothing, so "Google Chrome" gives "google-chrome" while "chrome "
// with a trailing space gives nothing.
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
