// The constructor string parser: splits a pattern string such as
// "https://*.example.com:8080/path/*?q=:v#top" into one pattern per URL component. It walks the
// leniently tokenized pattern, so that pattern syntax ("{...}", ":name", "(...)") never ends a
// component by accident.

#include "base/regex.h"
#include "base/url_pattern_internal.h"
#include "base/utf8.h"

namespace veltrum::url::pattern {

namespace {

// Cuts a constructor string into raw pattern text per URL component with a state machine over
// lenient tokens. run() walks the tokens, treats brace groups as opaque and passes the rest to
// step(), which picks a transition from the current State. change_state() stores the finished
// component, gives skipped ones a value and marks where the next one begins. In Init and Authority
// the meaning of the text depends on a later character, so the parser rewinds to the component
// start and walks it again under the right state. Token index, component start and increment are
// shared by these methods, so a component's text must be read before they move.
enum class State {
    Init,
    Protocol,
    Authority,
    Username,
    Password,
    Hostname,
    Port,
    Pathname,
    Search,
    Hash,
    Done,
};

// Good for one run: the token index, state and depths change in place and nothing resets them.
class ConstructorStringParser {
public:
    explicit ConstructorStringParser(std::string_view input)
        : m_input(utf8::decode(input)), m_tokens(tokenize(m_input, TokenizePolicy::Lenient)) {}

    UrlPatternInit run() {
        // Every rewind is followed by progress, so the loop ends; the bound only guards that.
        size_t iterations = 0;
        const size_t max_iterations = 4 * m_tokens.size() + 16;
        while (m_token_index < m_tokens.size()) {
            if (++iterations > max_iterations) {
                throw PatternError("Invalid pattern: cannot split into components");
            }
            // Rewinds and state changes set this to 0, so the next round looks at the token they
            // chose instead of the one after it.
            m_token_increment = 1;
            // Tested before the group checks, so an unclosed "{" cannot hide the end of the input.
            if (m_tokens[m_token_index].type == TokenType::End) {
                if (m_state == State::Init) {
                    // No protocol terminator: a relative pattern, starting with the pathname,
                    // the search or the hash.
                    rewind();
                    // For "#top" the rewind leads back to token 0, the "#" is skipped and the hash
                    // begins at "t". A pathname skips nothing, because its first token belongs to
                    // it.
                    if (is_hash_prefix()) {
                        change_state(State::Hash, 1);
                    } else if (is_search_prefix()) {
                        change_state(State::Search, 1);
                    } else {
                        change_state(State::Pathname, 0);
                    }
                    m_token_index += m_token_increment;
                    continue;
                }
                if (m_state == State::Authority) {
                    // No "@": there is no username or password.
                    rewind_and_set_state(State::Hostname);
                    m_token_index += m_token_increment;
                    continue;
                }
                // Stores the text of the component still open at the end, such as "top" in the
                // hash state.
                change_state(State::Done, 0);
                break;
            }
            if (is_group_open()) {
                ++m_group_depth;
                m_token_index += m_token_increment;
                continue;
            }
            // Inside braces nothing reaches step(), so the "/" in "{a/b}" does not start a
            // pathname. The closing brace falls through to step(), where it matches no delimiter.
            if (m_group_depth > 0) {
                if (is_group_close()) {
                    --m_group_depth;
                } else {
                    m_token_index += m_token_increment;
                    continue;
                }
            }
            step();
            m_token_index += m_token_increment;
        }
        // A hostname without a port means the empty port, not an unspecified one. This also covers
        // the empty hostname that change_state() fills in, as for "data:text".
        if (m_result.hostname && !m_result.port) {
            m_result.port = "";
        }
        return m_result;
    }

private:
    void step() {
        switch (m_state) {
            case State::Init:
                // The ":" proves that the text so far was a protocol. Nothing is stored yet: the
                // second walk stops at the same ":" in the Protocol state.
                if (is_protocol_suffix()) {
                    rewind_and_set_state(State::Protocol);
                }
                break;
            case State::Protocol:
                if (is_protocol_suffix()) {
                    // Must run before change_state(), which moves the component start away from
                    // the protocol text.
                    compute_protocol_matches_special_scheme();
                    State next = State::Pathname;
                    size_t skip = 1;
                    if (next_is_authority_slashes()) {
                        next = State::Authority;
                        skip = 3;
                    } else if (m_protocol_matches_special_scheme) {
                        next = State::Authority;
                    }
                    change_state(next, skip);
                }
                break;
            case State::Authority:
                // An "@" means the authority began with a username, while "/", "?" or "#" seen
                // first means it is a bare host. Either way the walk restarts at the authority's
                // first token.
                if (is_identity_terminator()) {
                    rewind_and_set_state(State::Username);
                } else if (is_pathname_start() || is_search_prefix() || is_hash_prefix()) {
                    rewind_and_set_state(State::Hostname);
                }
                break;
            case State::Username:
                // In "user:pass@" the tokenizer reads ":pass" as a group name, so no password
                // starts there. Written as "user\:pass@", the escaped colon does split the two.
                if (is_password_prefix()) {
                    change_state(State::Password, 1);
                } else if (is_identity_terminator()) {
                    change_state(State::Hostname, 1);
                }
                break;
            case State::Password:
                if (is_identity_terminator()) {
                    change_state(State::Hostname, 1);
                }
                break;
            case State::Hostname:
                // Colons inside an IPv6 address must not start the port: in "[::1]:80" the depth
                // is 1 for the first two colons and back to 0 for the last.
                if (is_non_special_pattern_char(m_token_index, U"[")) {
                    ++m_ipv6_bracket_depth;
                } else if (is_non_special_pattern_char(m_token_index, U"]")) {
                    --m_ipv6_bracket_depth;
                } else if (is_non_special_pattern_char(m_token_index, U":") &&
                           m_ipv6_bracket_depth == 0) {
                    change_state(State::Port, 1);
                } else if (is_pathname_start()) {
                    // The slash is kept as the first character of the pathname, whereas "?" and
                    // "#" are skipped as mere separators.
                    change_state(State::Pathname, 0);
                } else if (is_search_prefix()) {
                    change_state(State::Search, 1);
                } else if (is_hash_prefix()) {
                    change_state(State::Hash, 1);
                }
                break;
            case State::Port:
                if (is_pathname_start()) {
                    change_state(State::Pathname, 0);
                } else if (is_search_prefix()) {
                    change_state(State::Search, 1);
                } else if (is_hash_prefix()) {
                    change_state(State::Hash, 1);
                }
                break;
            case State::Pathname:
                if (is_search_prefix()) {
                    change_state(State::Search, 1);
                } else if (is_hash_prefix()) {
                    change_state(State::Hash, 1);
                }
                break;
            case State::Search:
                if (is_hash_prefix()) {
                    change_state(State::Hash, 1);
                }
                break;
            case State::Hash:
            case State::Done:
                break;
        }
    }

    std::optional<std::string>* component_for(State state) {
        switch (state) {
            case State::Protocol:
                return &m_result.protocol;
            case State::Username:
                return &m_result.username;
            case State::Password:
                return &m_result.password;
            case State::Hostname:
                return &m_result.hostname;
            case State::Port:
                return &m_result.port;
            case State::Pathname:
                return &m_result.pathname;
            case State::Search:
                return &m_result.search;
            case State::Hash:
                return &m_result.hash;
            default:
                return nullptr;
        }
    }

    static bool in(State s, std::initializer_list<State> states) {
        for (State t : states) {
            if (s == t) {
                return true;
            }
        }
        return false;
    }

    // Ends the current component at the current token and starts new_state `skip` tokens later.
    // The order matters: the text is cut out using the old component start, and the defaults look
    // at the old state, so both come before the members are updated.
    void change_state(State new_state, size_t skip) {
        if (auto* component = component_for(m_state)) {
            *component = make_component_string();
        }
        if (m_state != State::Init && new_state != State::Done) {
            if (in(m_state,
                   {State::Protocol, State::Authority, State::Username, State::Password}) &&
                in(new_state, {State::Port, State::Pathname, State::Search, State::Hash}) &&
                !m_result.hostname) {
                m_result.hostname = "";
            }
            if (in(m_state, {State::Protocol, State::Authority, State::Username, State::Password,
                             State::Hostname, State::Port}) &&
                in(new_state, {State::Search, State::Hash}) && !m_result.pathname) {
                m_result.pathname = m_protocol_matches_special_scheme ? "/" : "";
            }
            if (in(m_state, {State::Protocol, State::Authority, State::Username, State::Password,
                             State::Hostname, State::Port, State::Pathname}) &&
                new_state == State::Hash && !m_result.search) {
                m_result.search = "";
            }
        }
        m_state = new_state;
        m_token_index += skip;
        m_component_start = m_token_index;
        m_token_increment = 0;
    }

    void rewind() {
        m_token_index = m_component_start;
        m_token_increment = 0;
    }

    void rewind_and_set_state(State state) {
        rewind();
        m_state = state;
    }

    // Lets lookahead run past the end. The last token is the End token, whose empty value equals
    // no delimiter.
    const Token& safe_token(size_t index) const {
        if (index < m_tokens.size()) {
            return m_tokens[index];
        }
        return m_tokens.back();
    }

    bool is_non_special_pattern_char(size_t index, std::u32string_view value) const {
        const Token& token = safe_token(index);
        if (token.value != value) {
            return false;
        }
        return token.type == TokenType::Char || token.type == TokenType::EscapedChar ||
               token.type == TokenType::InvalidChar;
    }

    bool is_protocol_suffix() const { return is_non_special_pattern_char(m_token_index, U":"); }

    bool next_is_authority_slashes() const {
        return is_non_special_pattern_char(m_token_index + 1, U"/") &&
               is_non_special_pattern_char(m_token_index + 2, U"/");
    }

    bool is_identity_terminator() const { return is_non_special_pattern_char(m_token_index, U"@"); }
    bool is_password_prefix() const { return is_non_special_pattern_char(m_token_index, U":"); }
    bool is_pathname_start() const { return is_non_special_pattern_char(m_token_index, U"/"); }
    bool is_hash_prefix() const { return is_non_special_pattern_char(m_token_index, U"#"); }

    bool is_search_prefix() const {
        if (is_non_special_pattern_char(m_token_index, U"?")) {
            return true;
        }
        if (m_tokens[m_token_index].value != U"?") {
            return false;
        }
        if (m_token_index == 0) {
            return true;
        }
        const Token& previous = safe_token(m_token_index - 1);
        return previous.type != TokenType::Name && previous.type != TokenType::Regexp &&
               previous.type != TokenType::Close && previous.type != TokenType::Asterisk;
    }

    bool is_group_open() const { return m_tokens[m_token_index].type == TokenType::Open; }
    bool is_group_close() const { return m_tokens[m_token_index].type == TokenType::Close; }

    // Copies the original text between two token positions, so escapes and braces survive for the
    // later parse. An escaped token's index is that of its backslash, so an escaped delimiter
    // leaves no backslash behind in the component before it.
    std::string make_component_string() const {
        const Token& token = m_tokens[m_token_index];
        const size_t start = safe_token(m_component_start).index;
        const size_t end = token.index;
        if (end <= start) {
            return "";
        }
        return utf8::encode(std::u32string_view(m_input).substr(start, end - start));
    }

    // The protocol may itself be a pattern, so it is compiled and tried against the special
    // schemes: "http{s}?" counts because it matches "http".
    void compute_protocol_matches_special_scheme() {
        const UrlPattern::Component component =
            compile_component(make_component_string(), canonicalize_protocol, default_options());
        if (protocol_component_matches_special_scheme(component)) {
            m_protocol_matches_special_scheme = true;
        }
    }

    // Must stay declared before m_tokens, whose initializer tokenizes this member.
    std::u32string m_input;
    std::vector<Token> m_tokens;
    UrlPatternInit m_result;
    size_t m_component_start = 0;
    size_t m_token_index = 0;
    size_t m_token_increment = 1;
    size_t m_group_depth = 0;
    int m_ipv6_bracket_depth = 0;
    bool m_protocol_matches_special_scheme = false;
    State m_state = State::Init;
};

}  // namespace

UrlPatternInit parse_constructor_string(std::string_view input) {
    // Counted in UTF-8 bytes before decoding; exactly 16384 bytes still pass.
    if (input.size() > kMaxPatternLength) {
        throw PatternError("Invalid pattern: pattern too long");
    }
    return ConstructorStringParser(input).run();
}

}  // namespace veltrum::url::pattern
