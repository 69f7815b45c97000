#include "base/json.h"

#include <algorithm>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace veltrum {
namespace {

// Objects at least this large get a key index, so that a duplicate key is found without
// walking every member before it.
constexpr std::size_t kIndexedObjectSize = 16;

// The byte offset of the bracket that opens level `level` (1 is the outermost), in text that
// the parser has read without error up to that bracket.
std::optional<std::size_t> opening_bracket_of_level(std::string_view text, std::size_t level) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth == level) {
                return i;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return std::nullopt;
}

// The library's position words for the character at `offset`: lines counted from 1, columns
// as the number of characters read on that line.
std::string position_text(std::string_view text, std::size_t offset) {
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(offset - line_start + 1);
}

// Builds the value from the parser's events. Open arrays and objects are frames of their own
// and are put together only when they close, so a member is moved into its parent once and
// never copied, however the containers grow.
class Builder final : public nlohmann::json_sax<Json> {
public:
    explicit Builder(std::size_t max_depth) : m_max_depth(max_depth) {
        m_frames.reserve(std::min<std::size_t>(max_depth, 64));
    }

    bool null() override { return add(Json(nullptr)); }
    bool boolean(bool value) override { return add(Json(value)); }
    bool number_integer(number_integer_t value) override { return add(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return add(Json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return add(Json(value)); }
    bool string(string_t& value) override { return add(Json(std::move(value))); }
    bool binary(binary_t&) override { return false; }  // JSON text has no binary values

    bool start_object(std::size_t) override { return open(true); }
    bool key(string_t& value) override {
        m_frames.back().key = std::move(value);
        return true;
    }
    bool end_object() override {
        Frame frame = std::move(m_frames.back());
        m_frames.pop_back();
        Json object = Json::object();
        auto& members = object.get_ref<Json::object_t&>();
        members.reserve(frame.members.size());
        for (auto& [name, value] : frame.members) {
            members.emplace_back(std::move(name), std::move(value));
        }
        return add(std::move(object));
    }

    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override {
        Frame frame = std::move(m_frames.back());
        m_frames.pop_back();
        Json array = Json::array();
        array.get_ref<Json::array_t&>() = std::move(frame.elements);
        return add(std::move(array));
    }

    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& error) override {
        m_error = json_error_text(error);
        return false;
    }

    bool too_deep() const { return m_too_deep; }
    const std::string& error() const { return m_error; }
    Json take() { return std::move(m_root); }

private:
    struct Frame {
        bool is_object = false;
        std::string key;  // the key of the member being read
        std::vector<std::pair<std::string, Json>> members;
        std::unordered_map<std::string, std::size_t> index;  // only for large objects
        Json::array_t elements;
    };

    bool open(bool is_object) {
        if (m_frames.size() >= m_max_depth) {
            m_too_deep = true;
            return false;
        }
        m_frames.emplace_back().is_object = is_object;
        return true;
    }

    bool add(Json value) {
        if (m_frames.empty()) {
            m_root = std::move(value);
            return true;
        }
        Frame& frame = m_frames.back();
        if (!frame.is_object) {
            frame.elements.push_back(std::move(value));
            return true;
        }
        if (auto same = find_member(frame)) {
            frame.members[*same].second = std::move(value);
            return true;
        }
        if (!frame.index.empty() || frame.members.size() + 1 >= kIndexedObjectSize) {
            if (frame.index.empty()) {
                for (std::size_t i = 0; i < frame.members.size(); ++i) {
                    frame.index.emplace(frame.members[i].first, i);
                }
            }
            frame.index.emplace(frame.key, frame.members.size());
        }
        frame.members.emplace_back(std::move(frame.key), std::move(value));
        return true;
    }

    static std::optional<std::size_t> find_member(const Frame& frame) {
        if (!frame.index.empty()) {
            auto found = frame.index.find(frame.key);
            return found == frame.index.end() ? std::nullopt : std::optional(found->second);
        }
        for (std::size_t i = 0; i < frame.members.size(); ++i) {
            if (frame.members[i].first == frame.key) {
                return i;
            }
        }
        return std::nullopt;
    }

    // Growing the frame stack moves the open frames rather than copying what they hold.
    static_assert(std::is_nothrow_move_constructible_v<Frame>);

    std::size_t m_max_depth;
    std::vector<Frame> m_frames;
    Json m_root;
    bool m_too_deep = false;
    std::string m_error;
};

}  // namespace

std::variant<Json, std::string> parse_json(std::string_view text, std::size_t max_depth) {
    Builder builder(max_depth);
    bool parsed = false;
    try {
        parsed = Json::sax_parse(text, &builder);
    } catch (const Json::exception& error) {
        return json_error_text(error);
    }
    if (parsed) {
        return builder.take();
    }
    if (builder.too_deep()) {
        std::string where = "parse error";
        if (auto offset = opening_bracket_of_level(text, max_depth + 1)) {
            where += " at " + position_text(text, *offset);
        }
        return where + ": syntax error while parsing value - nesting is deeper than " +
               std::to_string(max_depth) + " levels of arrays and objects";
    }
    if (!builder.error().empty()) {
        return builder.error();
    }
    return std::string("parse error: the text is not JSON");
}

}  // namespace veltrum
