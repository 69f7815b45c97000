#include "base/json.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/json_release.h"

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

    // `elements` is how many elements the array will hold, when the reader knows it.
    bool start_array(std::size_t elements) override {
        if (!open(false)) {
            return false;
        }
        if (elements != static_cast<std::size_t>(-1)) {
            m_frames.back().elements.reserve(elements);
        }
        return true;
    }
    // Appends to the open array the integer that number_integer (negative) or number_unsigned
    // would add, built in place: the quick reader's road for lists of numbers.
    void append_integer(bool negative, std::uint64_t magnitude) {
        auto& elements = m_frames.back().elements;
        if (negative) {
            elements.emplace_back(-static_cast<std::int64_t>(magnitude));
        } else {
            elements.emplace_back(magnitude);
        }
    }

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

// Reads the kind of JSON text that pages send most, above all the long arrays of small numbers
// that byte arrays become: strings of printable ASCII or well-formed UTF-8 with the one-letter
// escapes, integers of up to 18 digits, and the literals. It hands every value to the builder
// as the library's parser would, and gives up (answers false) at the first thing of any other
// kind, valid or not; the library's parser then reads the text again and has the last word,
// error texts included. Its work per value is a few comparisons, where the library's reader
// goes through a token buffer and a virtual call for every number.
class PlainReader {
public:
    PlainReader(std::string_view text, Builder& builder)
        : m_next(text.data()), m_end(text.data() + text.size()), m_builder(builder) {}

    bool read() {
        std::string open;  // '{' or '[' for every container not yet closed
        bool value_expected = true;
        while (true) {
            skip_space();
            if (value_expected) {
                if (m_next == m_end) {
                    return false;
                }
                const char c = *m_next;
                if (c != '{' && c != '[') {
                    if (!read_scalar()) {
                        return false;
                    }
                    value_expected = false;
                    continue;
                }
                ++m_next;
                const bool is_object = c == '{';
                const std::size_t integers = is_object ? kUnknownSize : numbers_ahead();
                if (!(is_object ? m_builder.start_object(kUnknownSize)
                                : m_builder.start_array(integers))) {
                    return false;
                }
                if (integers != kUnknownSize) {
                    if (!read_integers(integers)) {
                        return false;
                    }
                    value_expected = false;
                    continue;
                }
                open.push_back(c);
                skip_space();
                if (m_next != m_end && *m_next == (is_object ? '}' : ']')) {
                    ++m_next;
                    open.pop_back();
                    if (!(is_object ? m_builder.end_object() : m_builder.end_array())) {
                        return false;
                    }
                    value_expected = false;
                } else if (is_object && !read_key()) {
                    return false;
                }
                continue;
            }
            if (open.empty()) {
                return m_next == m_end;
            }
            if (m_next == m_end) {
                return false;
            }
            const char c = *m_next++;
            const bool in_object = open.back() == '{';
            if (c == ',') {
                skip_space();
                if (in_object && !read_key()) {
                    return false;
                }
                value_expected = true;
            } else if (c == (in_object ? '}' : ']')) {
                open.pop_back();
                if (!(in_object ? m_builder.end_object() : m_builder.end_array())) {
                    return false;
                }
            } else {
                return false;
            }
        }
    }

private:
    static constexpr std::size_t kUnknownSize = static_cast<std::size_t>(-1);
    // More digits than this may not fit in 64 bits; the library decides those.
    static constexpr std::ptrdiff_t kMostDigits = 18;

    static bool is_digit(char c) { return c >= '0' && c <= '9'; }

    // The number of elements of the array that opens just before the cursor when it is a
    // list of integers (a byte array), so that it is put together without growing; otherwise
    // unknown. The count is only ever that of a list the reading will then take whole.
    std::size_t numbers_ahead() const {
        const auto skip = [this](const char* at) {
            while (at != m_end && (*at == ' ' || *at == '\n' || *at == '\r' || *at == '\t')) {
                ++at;
            }
            return at;
        };
        std::size_t count = 0;
        const char* at = m_next;
        while (true) {
            at = skip(at);
            if (at != m_end && *at == '-') {
                ++at;
            }
            const char* digits = at;
            while (at != m_end && is_digit(*at)) {
                ++at;
            }
            if (at == digits) {
                return kUnknownSize;
            }
            ++count;
            at = skip(at);
            if (at == m_end || (*at != ',' && *at != ']')) {
                return kUnknownSize;
            }
            if (*at++ == ']') {
                return count;
            }
        }
    }

    void skip_space() {
        while (m_next != m_end &&
               (*m_next == ' ' || *m_next == '\n' || *m_next == '\r' || *m_next == '\t')) {
            ++m_next;
        }
    }

    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(m_end - m_next) < word.size() ||
            std::string_view(m_next, word.size()) != word) {
            return false;
        }
        m_next += word.size();
        return true;
    }

    bool read_scalar() {
        switch (*m_next) {
            case '"':
                return read_string(m_text) && m_builder.string(m_text);
            case 't':
                return literal("true") && m_builder.boolean(true);
            case 'f':
                return literal("false") && m_builder.boolean(false);
            case 'n':
                return literal("null") && m_builder.null();
            default:
                return read_number();
        }
    }

    bool read_key() {
        if (m_next == m_end || *m_next != '"' || !read_string(m_text) || !m_builder.key(m_text)) {
            return false;
        }
        skip_space();
        if (m_next == m_end || *m_next != ':') {
            return false;
        }
        ++m_next;
        return true;
    }

    bool read_number() {
        bool negative = false;
        std::uint64_t value = 0;
        if (!read_integer(negative, value)) {
            return false;
        }
        if (negative) {
            return m_builder.number_integer(-static_cast<std::int64_t>(value));
        }
        return m_builder.number_unsigned(value);
    }

    // Reads the list of integers that numbers_ahead() has just counted, through its closing
    // bracket, straight into the open array: the count also vouches for every separator.
    bool read_integers(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            skip_space();
            bool negative = false;
            std::uint64_t value = 0;
            if (!read_integer(negative, value)) {
                return false;
            }
            m_builder.append_integer(negative, value);
            skip_space();
            ++m_next;  // the ',' or, after the last integer, the ']'
        }
        return m_builder.end_array();
    }

    // Reads an integer of up to 18 digits, its sign apart; false for anything else.
    bool read_integer(bool& negative, std::uint64_t& value) {
        negative = *m_next == '-';
        if (negative) {
            ++m_next;
        }
        const char* digits = m_next;
        if (m_next != m_end && *m_next == '0') {
            ++m_next;
        } else {
            while (m_next != m_end && is_digit(*m_next)) {
                ++m_next;
            }
        }
        const std::ptrdiff_t count = m_next - digits;
        if (count == 0 || count > kMostDigits) {
            return false;
        }
        // A fraction, an exponent or a leading zero: the library's to read or to refuse.
        if (m_next != m_end &&
            (*m_next == '.' || *m_next == 'e' || *m_next == 'E' || is_digit(*m_next))) {
            return false;
        }
        value = 0;
        for (const char* digit = digits; digit != m_next; ++digit) {
            value = value * 10 + static_cast<std::uint64_t>(*digit - '0');
        }
        return true;
    }

    // The length of the well-formed UTF-8 sequence at `at` (RFC 3629: no overlong forms, no
    // surrogates, nothing above U+10FFFF), or 0.
    static std::size_t utf8_sequence(const char* at, const char* end) {
        const auto byte = [&](std::ptrdiff_t i) { return static_cast<unsigned char>(at[i]); };
        const auto in = [&](std::ptrdiff_t i, unsigned lowest, unsigned highest) {
            return end - at > i && byte(i) >= lowest && byte(i) <= highest;
        };
        const unsigned lead = byte(0);
        if (lead >= 0xC2 && lead <= 0xDF) {
            return in(1, 0x80, 0xBF) ? 2 : 0;
        }
        if (lead >= 0xE0 && lead <= 0xEF) {
            const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
            const unsigned high = lead == 0xED ? 0x9F : 0xBF;
            return in(1, low, high) && in(2, 0x80, 0xBF) ? 3 : 0;
        }
        if (lead >= 0xF0 && lead <= 0xF4) {
            const unsigned low = lead == 0xF0 ? 0x90 : 0x80;
            const unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
            return in(1, low, high) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
        }
        return 0;
    }

    // Reads the string that starts at the quote under the cursor into `out`.
    bool read_string(std::string& out) {
        out.clear();
        ++m_next;
        while (true) {
            const char* run = m_next;
            while (m_next != m_end) {
                const auto c = static_cast<unsigned char>(*m_next);
                if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) {
                    break;
                }
                ++m_next;
            }
            out.append(run, m_next);
            if (m_next == m_end) {
                return false;
            }
            const auto c = static_cast<unsigned char>(*m_next);
            if (c == '"') {
                ++m_next;
                return true;
            }
            if (c >= 0x80) {
                const std::size_t length = utf8_sequence(m_next, m_end);
                if (length == 0) {
                    return false;
                }
                out.append(m_next, length);
                m_next += length;
                continue;
            }
            if (c != '\\' || m_end - m_next < 2) {
                return false;  // a control character, or the text ends in an escape
            }
            char unescaped = '\0';
            switch (m_next[1]) {
                case '"':
                    unescaped = '"';
                    break;
                case '\\':
                    unescaped = '\\';
                    break;
                case '/':
                    unescaped = '/';
                    break;
                case 'b':
                    unescaped = '\b';
                    break;
                case 'f':
                    unescaped = '\f';
                    break;
                case 'n':
                    unescaped = '\n';
                    break;
                case 'r':
                    unescaped = '\r';
                    break;
                case 't':
                    unescaped = '\t';
                    break;
                default:
                    return false;  // \u and anything unknown
            }
            out.push_back(unescaped);
            m_next += 2;
        }
    }

    const char* m_next;
    const char* m_end;
    Builder& m_builder;
    std::string m_text;
};

}  // namespace

std::variant<Json, std::string> parse_json(std::string_view text, std::size_t max_depth) {
    {
        Builder plain(max_depth);
        if (PlainReader(text, plain).read()) {
            return plain.take();
        }
    }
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

void release_json(Json& value) noexcept {
    if (!value.is_structured()) {
        value = nullptr;
        return;
    }
    // Whatever is still held when an allocation fails is freed by the library's destructors.
    try {
        std::vector<Json> open;
        open.push_back(std::move(value));
        value = nullptr;
        while (!open.empty()) {
            Json current = std::move(open.back());
            open.pop_back();
            if (current.is_array()) {
                auto& elements = current.get_ref<Json::array_t&>();
                for (Json& element : elements) {
                    if (element.is_structured()) {
                        open.push_back(std::move(element));
                    }
                }
                elements.clear();
            } else {
                auto& members = current.get_ref<Json::object_t&>();
                for (auto& member : members) {
                    if (member.second.is_structured()) {
                        open.push_back(std::move(member.second));
                    }
                }
                members.clear();
            }
        }
    } catch (...) {
        value = nullptr;
    }
}

}  // namespace veltrum
