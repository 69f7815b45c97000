#pragma once

// The rules of the shell group's open command that are pure computation: the open scope, the
// table of program names, what an address may carry to the system, and the error texts the page
// receives.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/json_fwd.h"
#include "base/regex.h"

namespace veltrum::commands {

// The scope when the configuration names none.
inline constexpr std::string_view kDefaultOpenExpression =
    R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

// The regular expression every path must match before anything is launched. Built once at
// set-up; read-only afterwards, so any thread may test paths against it without a lock.
class OpenScope {
public:
    // From the group's `open` setting: a string is anchored at both ends ("^" + text + "$");
    // absent, null, true or false give the default expression. Any other value, and a string
    // that does not compile, answer the start-up error text.
    static std::variant<OpenScope, std::string> from_setting(const Json& group_settings);
    static std::variant<OpenScope, std::string> compile(std::string expression);

    // Searches anywhere in `path`; the expression's anchors decide where it may match. A path
    // so long or so contrived that the search gives up counts as no match.
    bool allows(std::string_view path) const;

    const std::string& expression() const { return m_expression; }

    // The page's error text for a path outside the scope.
    std::string refusal() const;

private:
    OpenScope(std::string expression, regex::Regex regex)
        : m_expression(std::move(expression)), m_regex(std::move(regex)) {}
    std::string m_expression;
    regex::Regex m_regex;
};

// The refusal of a path that holds a control character (C0, DEL or C1), or nothing. Such a
// character is never handed to the system: a line break or an escape sequence means something
// else to a handler's command line or to the address parser of a mail program.
std::optional<std::string> control_character_refusal(std::string_view path);

// `address` without the header fields "attach" and "attachment" when it is a mailto: address
// (scheme in any case); any other address unchanged. Some mail programs attach the file such a
// field names. A field's name is compared after percent-decoding, trimmed of spaces and in any
// ASCII case; fields are separated by "&", and a "?" left with no field is dropped too.
std::string without_attachment_fields(std::string_view address);

// The program a `with` value names, or nothing when the table has no such name. The value is
// lower-cased with the full Unicode mapping before it is looked up.
std::optional<std::string> program_for(std::string_view with);

// The page's error text for a failed launch.
std::string shell_io_error(std::string_view message, int code);

}  // namespace veltrum::commands
