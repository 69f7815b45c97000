/*
 * Reads a command's arguments out of its JSON payload and keeps the first failure as the call's
 * rejection text. The constructor points at the payload object, member looks keys up there, and
 * failures go through fail, which ignores those after the first. A failed read still returns a
 * default value, so a command may read its arguments in a row, but it must ask failed before it
 * uses them.
 */
#include "commands/args.h"

namespace veltrum::commands {

std::string arg_error(std::string_view key, std::string_view command, std::string_view reason) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
           "`: " + std::string(reason);
}

std::string missing_key_reason(std::string_view key, std::string_view command) {
    return "command " + std::string(command) + " missing required key " + std::string(key);
}

Args::Args(const bridge::InvokeBody& payload, std::string command) : m_command(std::move(command)) {
    // A payload that is not an object (raw bytes, an array) has no members to read.
    if (const auto* json = std::get_if<Json>(&payload); json && json->is_object()) {
        // While this stays null, member finds nothing: required arguments report a missing key and
        // optional ones read as absent.
        m_object = json;
    }
}

bool Args::integer_fits(const Json& value, long double min, long double max) {
    // Must come before the signed test: the library counts unsigned values as integers there too,
    // and one above the long long range would be read as negative.
    if (value.is_number_unsigned()) {
        // Parsed page input holds every non-negative integer as unsigned: the lower bound
        // counts here too.
        auto number = static_cast<long double>(value.get<unsigned long long>());
        return number >= min && number <= max;
    }
    if (value.is_number_integer()) {
        auto number = static_cast<long double>(value.get<long long>());
        return number >= min && number <= max;
    }
    // Floating-point numbers end here whatever their value, so 3.0 is refused like 3.5.
    return false;
}

std::string Args::integer_reason(const Json& value, long long min, unsigned long long max) {
    std::string range = "an integer from " + std::to_string(min) + " to " + std::to_string(max);
    if (!value.is_number()) {
        return std::string("type must be number, but is ") + value.type_name();
    }
    return "invalid value: " + bridge::to_json_text(value) + ", expected " + range;
}

Decoded<std::string> decode_byte_array(const Json& value) {
    if (!value.is_array()) {
        return DecodeFailure{std::string("type must be array, but is ") + value.type_name()};
    }
    std::string bytes;
    bytes.reserve(value.size());
    std::size_t index = 0;
    for (const Json& element : value) {
        // Checked before the cast below, which would turn 256 into the byte 0. For [1, 300] the
        // reason reads "invalid value: 300, expected an integer from 0 to 255 at index 1".
        if (!Args::integer_fits(element, 0, 255)) {
            return DecodeFailure{Args::integer_reason(element, 0, 255) + " at index " +
                                 std::to_string(index)};
        }
        bytes.push_back(static_cast<char>(element.get<unsigned>()));
        ++index;
    }
    return bytes;
}

bridge::ChannelSender Args::channel(std::string_view key) {
    const Json* value = member(key);
    if (!value) {
        fail(key, missing_key_reason(key, m_command));
        return {};
    }
    if (!value->is_string()) {
        fail(key, std::string("type must be string, but is ") + value->type_name());
        return {};
    }
    const auto& text = value->get_ref<const std::string&>();
    auto id = bridge::parse_channel_text(text);
    if (!id) {
        // This failure is the whole rejection text, not an argument error.
        if (!m_error) {
            m_error = bridge::invalid_channel_value(text);
        }
        return {};
    }
    // Args made from a bare payload has no call, and so no web view to send to.
    if (!m_call) {
        fail(key, "a channel needs the calling web view");
        return {};
    }
    return bridge::ChannelSender(m_call->app, m_call->site.web_view_label, m_call->site.web_view,
                                 *id);
}

// The pointer leads into the payload itself. A member that is present but null gives a pointer to
// that null, not nullptr; optional_with treats both alike, while required_with hands the null to
// the decoder.
const Json* Args::member(std::string_view key) const {
    if (!m_object) {
        return nullptr;
    }
    auto found = m_object->find(std::string(key));
    return found == m_object->end() ? nullptr : &*found;
}

void Args::fail(std::string_view key, const std::string& reason) {
    if (!m_error) {
        m_error = arg_error(key, m_command, reason);
    }
}

}  // namespace veltrum::commands
