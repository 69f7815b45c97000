/*
 * Turns a text posted by a page into a dispatched command call. handle_message checks the size,
 * has parse_message_record read the JSON field by field, adds the origin from the document's
 * address, and makes the sink for the answer before it hands the request to the dispatcher. A text
 * refused on that path reaches no command: the reason goes to the page's console instead of to a
 * callback.
 */
#include "bridge/message_handler.h"

#include <algorithm>
#include <limits>

#include "base/url.h"
#include "bridge/dispatcher.h"
#include "bridge/media_type.h"
#include "bridge/page_address.h"
#include "bridge/page_calls.h"
#include "bridge/pending_data.h"
#include "bridge/responders.h"
#include "platform/web_view.h"

namespace veltrum::bridge {

namespace {

constexpr const char* kInvokeKeyField = "__BRIDGE_INVOKE_KEY__";

bool is_header_name(std::string_view name) {
    // all_of is true for an empty range, so an empty name needs its own test; an empty header
    // value is accepted below.
    return !name.empty() && std::all_of(name.begin(), name.end(), is_token_char);
}

// An HTTP field value: tab, visible ASCII, space, and any byte from 0x80 on (the text of a
// JSON string arrives as UTF-8); no other control character.
bool is_header_value(std::string_view value) {
    return std::all_of(value.begin(), value.end(), [](char c) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and fail the test
        // against 0x20.
        auto byte = static_cast<unsigned char>(c);
        return byte == '\t' || (byte >= 0x20 && byte != 0x7f);
    });
}

// Like read_string, returns nothing on success and the error text otherwise; `out` is written only
// on success.
std::optional<std::string> read_u32(const Json& record, const char* field, uint32_t& out) {
    auto found = record.find(field);
    if (found == record.end()) {
        return std::string("missing field `") + field + "`";
    }
    // The number may be held as unsigned or as signed, so both forms are checked against the
    // range: 4294967295 passes, while 4294967296, -1 and 1.5 are refused. The narrowing cast below
    // relies on this check.
    bool fits = (found->is_number_unsigned() &&
                 found->get<uint64_t>() <= std::numeric_limits<uint32_t>::max()) ||
                (found->is_number_integer() && found->get<int64_t>() >= 0 &&
                 found->get<int64_t>() <= std::numeric_limits<uint32_t>::max());
    if (!fits) {
        return std::string("invalid value for field `") + field +
               "`: expected an unsigned 32-bit integer";
    }
    out = static_cast<uint32_t>(found->get<uint64_t>());
    return std::nullopt;
}

std::optional<std::string> read_string(const Json& record, const char* field, std::string& out) {
    auto found = record.find(field);
    if (found == record.end()) {
        return std::string("missing field `") + field + "`";
    }
    if (!found->is_string()) {
        return std::string("invalid type for field `") + field + "`: expected a string";
    }
    out = found->get<std::string>();
    return std::nullopt;
}

}  // namespace

std::variant<MessageRecord, std::string> parse_message_record(std::string_view text) {
    auto read = parse_json(text);
    if (auto* failure = std::get_if<std::string>(&read)) {
        return std::move(*failure);
    }
    Json& record = std::get<Json>(read);
    if (!record.is_object()) {
        return std::string("invalid type: expected a message record object");
    }

    MessageRecord parsed;
    InvokeRequest& request = parsed.request;
    // The first failure ends the reading, so a record with several faults reports just one of
    // them.
    if (auto failure = read_string(record, "cmd", request.command)) {
        return *failure;
    }
    if (auto failure = read_u32(record, "callback", request.callback)) {
        return *failure;
    }
    if (auto failure = read_u32(record, "error", request.error)) {
        return *failure;
    }
    auto payload = record.find("payload");
    if (payload == record.end()) {
        return std::string("missing field `payload`");
    }
    // Moves the value out of `record`, so the payload must not be read from there again. A null
    // payload is accepted; only a missing one is refused.
    request.body = std::move(*payload);

    platform::HeaderList headers;
    auto options = record.find("options");
    // Missing and null options mean the same: no headers, and the blocked flag stays false. The
    // two fields inside treat null likewise, but another wrong type refuses the whole record.
    if (options != record.end() && !options->is_null()) {
        if (!options->is_object()) {
            return std::string("invalid type for field `options`: expected an object");
        }
        auto blocked = options->find("customProtocolIpcBlocked");
        if (blocked != options->end() && !blocked->is_null()) {
            if (!blocked->is_boolean()) {
                return std::string(
                    "invalid type for field `customProtocolIpcBlocked`: expected a boolean");
            }
            parsed.custom_protocol_ipc_blocked = blocked->get<bool>();
        }
        auto given = options->find("headers");
        if (given != options->end() && !given->is_null()) {
            if (!given->is_object()) {
                return std::string("invalid type for field `headers`: expected an object");
            }
            for (const auto& [name, value] : given->items()) {
                // A value that is not a string refuses the record, whereas a malformed name or
                // text, checked after the loop, costs only the headers.
                if (!value.is_string()) {
                    return std::string("invalid type for header `") + name + "`: expected a string";
                }
                headers.emplace_back(name, value.get<std::string>());
            }
        }
    }
    // One malformed header voids them all, so that no partial set reaches a command.
    bool all_valid = std::all_of(headers.begin(), headers.end(), [](const auto& header) {
        return is_header_name(header.first) && is_header_value(header.second);
    });
    // The call still goes ahead without headers: "X-A" beside "Bad Name" leaves the list empty,
    // because a space is no token character.
    if (all_valid) {
        request.headers = std::move(headers);
    }

    // The key is carried along in the request; this function does not compare it with anything.
    if (auto failure = read_string(record, kInvokeKeyField, request.invoke_key)) {
        return *failure;
    }
    return parsed;
}

void handle_message(std::string_view text, std::string_view document_url,
                    const std::shared_ptr<platform::WebView>& web_view, CallSite site,
                    Dispatcher& dispatcher, std::shared_ptr<PendingData> pending) {
    if (!web_view) {
        return;
    }
    // Tested before parsing, so that an oversized text is never built into a JSON tree. A text of
    // exactly the limit still passes.
    if (text.size() > kMaxRequestBytes) {
        web_view->evaluate_script(console_error_script(kRequestTooLargeText));
        return;
    }
    auto parsed = parse_message_record(text);
    if (auto* failure = std::get_if<std::string>(&parsed)) {
        web_view->evaluate_script(console_error_script(*failure));
        return;
    }
    auto& record = std::get<MessageRecord>(parsed);
    auto origin = parse_page_address(document_url);
    if (!origin) {
        web_view->evaluate_script(
            console_error_script("a command call came from a document without a valid address"));
        return;
    }
    record.request.origin = std::move(*origin);

    // The command, the ids and the label are taken here because the dispatch below moves the
    // request and the site away.
    MessageCall call{record.request.command, record.request.callback, record.request.error,
                     record.custom_protocol_ipc_blocked, site.web_view_label};
    AnswerSink sink = message_responder(web_view, std::move(call), std::move(pending));
    dispatcher.dispatch(std::move(record.request), std::move(site), std::move(sink));
}

}  // namespace veltrum::bridge
