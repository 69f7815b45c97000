#pragma once

// Scripts the native side evaluates in a page to deliver an answer: the callback script and
// the store-and-notify script.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace veltrum::bridge {

// A JSON answer longer than this, and an object or an array, is carried as a string for
// JSON.parse rather than as a literal: the engine parses that faster.
inline constexpr std::size_t kLiteralAnswerLimit = 10240;
// The replacement is not made when the quoted copy would reach this length.
inline constexpr std::size_t kQuotedAnswerLimit = (std::size_t{1} << 30) - 2;

// True when the JSON text `value` is an object or an array.
inline bool is_structured_json(std::string_view value) {
    return !value.empty() && (value.front() == '{' || value.front() == '[');
}

// The JSON text `value` as a script expression of the same value: the text as it stands, or
// JSON.parse of it as a quoted string for an object or array longer than kLiteralAnswerLimit
// (the engine parses that faster) or one that may hold the key "__proto__" (which a literal
// would take as the object's prototype rather than as a key). The quoted form is not used
// when it would reach `quoted_limit` characters.
std::string script_value(std::string_view value, std::size_t quoted_limit = kQuotedAnswerLimit);

// The script that calls the page's callback property "_<id>" with the JSON text `value`
// (written as script_value writes it), or warns on the console when the property is gone
// (the page was reloaded meanwhile).
std::string callback_script(uint32_t callback_id, std::string_view value,
                            std::size_t quoted_limit = kQuotedAnswerLimit);

// The body of the function by which a long object or array reaches the page (the message
// responder calls it through WebView::call_script_function): with the parameters `id`, the
// callback id as decimal text, and `value`, the JSON text, it does what callback_script does.
// Its text is the same for every call, so the engine compiles it once, and the value arrives
// as a string, which the engine need not read as source as it must in a script of its own.
extern const char* const kCallbackFunctionBody;

// True for an answer that goes by kCallbackFunctionBody rather than by callback_script: an
// object or array longer than kLiteralAnswerLimit and shorter than kQuotedAnswerLimit.
bool answer_goes_by_function(std::string_view value);

// The script that makes the page fetch the body stored under `data_id` over the scheme
// transport and hand the fetched value to the callback property "_<callback_id>".
std::string fetch_notify_script(uint32_t callback_id, uint32_t data_id);

// The script that makes the page fetch the channel message stored under `data_id` and hand
// { message, id: index } to the channel's callback property "_<channel_id>". A failed fetch is
// written to the console as an error.
std::string channel_message_script(uint32_t channel_id, uint32_t data_id, uint32_t index);

// A script that writes `message` to the page's console as an error.
std::string console_error_script(std::string_view message);

// Parses a decimal unsigned 32-bit number; one leading "+" is accepted.
bool parse_u32(std::string_view text, uint32_t& out);

}  // namespace veltrum::bridge
