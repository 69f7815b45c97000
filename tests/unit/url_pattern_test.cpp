/*
 * Checks URL patterns and the regular expressions they can contain, first against the web platform
 * test data and then with hand-written cases. The data-driven path loads the JSON text, makes it
 * parseable, and hands each entry to a runner that builds a pattern, compares its eight
 * components, then executes it and compares the captured groups. The runner reports through its
 * return value, where an empty string is a pass, so the calling test alone decides whether a
 * difference is a failure or belongs to a listed skip. The helpers in between work out what each
 * component should be when an entry leaves it unsaid.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "base/json.h"
#include "base/regex.h"
#include "base/url.h"
#include "base/url_pattern.h"

namespace veltrum::url {
namespace {

// The data file holds lone UTF-16 surrogate escapes, which a JSON parser for UTF-8 text rejects.
// The pattern API takes USVStrings, which turn lone surrogates into U+FFFD, so the loader does
// the same before parsing.
std::string replace_lone_surrogates(const std::string& text) {
    // Reads four hex digits at `at`. It gives -1 when fewer than four characters remain or one is
    // not a hex digit; no range test below accepts -1, so such text is copied through for the JSON
    // parser to judge.
    const auto hex4 = [&](size_t at) -> int {
        if (at + 4 > text.size()) {
            return -1;
        }
        int v = 0;
        for (size_t i = at; i < at + 4; ++i) {
            const char c = text[i];
            int d = -1;
            if (c >= '0' && c <= '9') {
                d = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                d = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                d = c - 'A' + 10;
            }
            if (d < 0) {
                return -1;
            }
            v = v * 16 + d;
        }
        return v;
    };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out.push_back(text[i]);
            continue;
        }
        // Any other escape is copied as a pair. Without this, the second backslash of an escaped
        // backslash followed by "ud900" would be taken for the start of a Unicode escape.
        if (text[i + 1] != 'u') {
            out.append(text, i, 2);
            ++i;
            continue;
        }
        const int unit = hex4(i + 2);
        if (unit >= 0xD800 && unit <= 0xDBFF && text.compare(i + 6, 2, "\\u") == 0) {
            const int low = hex4(i + 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                out.append(text, i, 12);
                // The twelve characters of the pair are consumed, eleven here and one by the
                // loop's ++i.
                i += 11;
                continue;
            }
        }
        // Reached by a low surrogate on its own or a high one without its partner. The replacement
        // is again a six-character escape, so the output stays JSON source text.
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            out += "\\ufffd";
        } else {
            out.append(text, i, 6);
        }
        i += 5;
    }
    return out;
}

// A missing file gives empty text, and with exceptions turned off a failed parse gives a discarded
// value, not a throw. The caller must therefore check the type before using the result.
Json load_pattern_data() {
    std::ifstream file(std::string(VELTRUM_TEST_DATA_DIR) + "/wpt/urlpatterntestdata.json");
    std::stringstream buffer;
    buffer << file.rdbuf();
    return Json::parse(replace_lone_surrogates(buffer.str()), nullptr, false);
}

// Leaves every other member unset, so the patterns built from it constrain the path alone and
// accept any scheme or host.
UrlPatternInit pathname_init(std::string pathname) {
    UrlPatternInit init;
    init.pathname = std::move(pathname);
    return init;
}

// These names serve as keys into the test data and as selectors for the two lookup functions
// below. Their order also decides which difference is reported first.
const char* const kComponents[] = {"protocol", "username", "password", "hostname",
                                   "port",     "pathname", "search",   "hash"};

UrlPatternInit init_from_json(const Json& object) {
    UrlPatternInit init;
    const std::pair<const char*, std::optional<std::string>*> members[] = {
        {"protocol", &init.protocol}, {"username", &init.username}, {"password", &init.password},
        {"hostname", &init.hostname}, {"port", &init.port},         {"pathname", &init.pathname},
        {"search", &init.search},     {"hash", &init.hash},         {"baseURL", &init.base_url},
    };
    // A key that is absent leaves its member unset, which differs from a key with an empty string:
    // the first means nothing was said about the component, the second that it is empty. A value
    // that is not a string makes get() throw, which the data test turns into a failure of that
    // entry.
    for (const auto& [key, member] : members) {
        if (object.contains(key)) {
            *member = object[key].get<std::string>();
        }
    }
    return init;
}

// Returns a reference into the pattern, so the pattern must outlive it. Any name not tested for
// ends up at the hash, so callers pass only names from kComponents.
const std::string& component_pattern(const UrlPattern& p, const std::string& name) {
    if (name == "protocol")
        return p.protocol();
    if (name == "username")
        return p.username();
    if (name == "password")
        return p.password();
    if (name == "hostname")
        return p.hostname();
    if (name == "port")
        return p.port();
    if (name == "pathname")
        return p.pathname();
    if (name == "search")
        return p.search();
    return p.hash();
}

const UrlPatternComponentResult& component_result(const UrlPatternResult& r,
                                                  const std::string& name) {
    if (name == "protocol")
        return r.protocol;
    if (name == "username")
        return r.username;
    if (name == "password")
        return r.password;
    if (name == "hostname")
        return r.hostname;
    if (name == "port")
        return r.port;
    if (name == "pathname")
        return r.pathname;
    if (name == "search")
        return r.search;
    return r.hash;
}

// The pattern a component gets from a base URL when the entry does not spell it out: the base
// URL's value for the components the standard lets a pattern inherit.
std::optional<std::string> inherited_from_base(const Json& entry, const std::string& name) {
    // A base can arrive in two ways: as a second string argument after a pattern string, or as the
    // baseURL member of an init record. A second argument that is an options object is not a base.
    const Json& pattern_args = entry["pattern"];
    if (pattern_args.empty()) {
        return std::nullopt;
    }
    const Json& first = pattern_args[0];
    std::optional<std::string> base;
    if (first.is_string() && pattern_args.size() > 1 && pattern_args[1].is_string()) {
        base = pattern_args[1].get<std::string>();
    } else if (first.is_object() && first.contains("baseURL")) {
        base = first["baseURL"].get<std::string>();
    }
    // User name and password are never inherited, even when the base URL has them.
    if (!base || name == "username" || name == "password") {
        return std::nullopt;
    }
    // Inherited only when the pattern names no component at least as specific.
    static const std::vector<std::string> order = {"protocol", "hostname", "port",
                                                   "pathname", "search",   "hash"};
    if (first.is_object()) {
        // Walks from protocol towards hash and stops at the component asked for. With {pathname,
        // baseURL}, the hostname is inherited because neither protocol nor hostname is given, but
        // search is not, because pathname comes before it.
        for (const std::string& other : order) {
            if (first.contains(other)) {
                return std::nullopt;
            }
            if (other == name) {
                break;
            }
        }
    } else {
        // A relative pattern string defines the components from the first one the entry lists
        // onwards; the ones before that come from the base URL.
        const Json expected_obj = entry.value("expected_obj", Json::object());
        // Same walk, but over the expected result, since the pattern string is not parsed here. If
        // the entry lists only pathname, protocol, hostname and port come from the base, while
        // search and hash do not.
        for (const std::string& other : order) {
            if (other == name) {
                break;
            }
            if (expected_obj.contains(other)) {
                return std::nullopt;
            }
        }
        if (expected_obj.contains(name)) {
            return std::nullopt;
        }
    }
    // A base that does not parse gives nothing to inherit, and the caller keeps its "*" default.
    std::optional<Url> url = Url::parse(*base);
    if (!url) {
        return std::nullopt;
    }
    if (name == "protocol")
        return url->scheme();
    if (name == "hostname")
        return url->hostname();
    if (name == "port")
        return url->port();
    if (name == "pathname")
        return url->pathname();
    // A base without a query is inherited as an empty pattern, not as a wildcard; the same goes
    // for the fragment.
    if (name == "search")
        return url->query().value_or("");
    return url->fragment().value_or("");
}

// Runs one entry; an empty answer means it passed, otherwise the answer says what differed.
std::string run_entry(const Json& entry) {
    // The arguments come in the shapes script would pass: none, a string with an optional base and
    // options, or an init record with optional options. Each branch below assigns `created`, so it
    // can be dereferenced afterwards.
    const Json& args = entry["pattern"];
    std::optional<UrlPattern::Created> created;
    UrlPatternOptions options;
    if (args.empty()) {
        created = UrlPattern::create(UrlPatternInit{});
    } else if (args[0].is_string()) {
        std::optional<std::string> base;
        if (args.size() > 1 && args[1].is_string()) {
            base = args[1].get<std::string>();
            if (args.size() > 2) {
                options.ignore_case = args[2].value("ignoreCase", false);
            }
        } else if (args.size() > 1 && args[1].is_object()) {
            if (args.size() > 2) {
                // Script passes (input, baseURL, options) here, so the options object becomes the
                // base URL text "[object Object]".
                base = "[object Object]";
            } else {
                options.ignore_case = args[1].value("ignoreCase", false);
            }
        }
        created = UrlPattern::create(args[0].get<std::string>(), base, options);
    } else {
        if (args.size() > 1 && args[1].is_object()) {
            options.ignore_case = args[1].value("ignoreCase", false);
        }
        created = UrlPattern::create(init_from_json(args[0]), options);
    }

    // Comes before the pattern is used because here a failed build is the passing result.
    // Otherwise expected_obj is an object of component texts.
    if (entry.contains("expected_obj") && entry["expected_obj"] == "error") {
        return created->pattern ? "pattern compiled but should fail" : "";
    }
    if (!created->pattern) {
        return "pattern failed: " + created->error;
    }
    const UrlPattern& pattern = *created->pattern;
    std::set<std::string> exactly_empty;
    for (const auto& name : entry.value("exactly_empty_components", Json::array())) {
        exactly_empty.insert(name.get<std::string>());
    }
    const Json expected_obj = entry.value("expected_obj", Json::object());
    for (const std::string name : kComponents) {
        std::string expected = "*";
        if (expected_obj.contains(name)) {
            expected = expected_obj[name].get<std::string>();
        } else if (exactly_empty.count(name) != 0) {
            expected = "";
        } else if (!args.empty() && args[0].is_object() && args[0].contains(name)) {
            expected = args[0][name].get<std::string>();
        } else if (auto inherited = inherited_from_base(entry, name)) {
            expected = *inherited;
        }
        if (component_pattern(pattern, name) != expected) {
            return "pattern " + name + " is '" + component_pattern(pattern, name) +
                   "', expected '" + expected + "'";
        }
    }

    // Without this key the entry is about building only. A null value is different: it means the
    // pattern is executed and must not match.
    if (!entry.contains("expected_match")) {
        return "";
    }
    std::optional<UrlPatternResult> result;
    const Json inputs = entry.value("inputs", Json::array());
    if (inputs.empty()) {
        result = pattern.exec(UrlPatternInit{});
    } else if (inputs[0].is_string()) {
        std::optional<std::string> base;
        if (inputs.size() > 1) {
            base = inputs[1].get<std::string>();
        }
        result = pattern.exec(inputs[0].get<std::string>(), base);
    } else {
        result = pattern.exec(init_from_json(inputs[0]));
    }
    const Json& expected_match = entry["expected_match"];
    if (expected_match.is_null()) {
        return result ? "matched but should not" : "";
    }
    if (!result) {
        return "did not match";
    }
    // Compares how many inputs were recorded, not their text.
    if (expected_match.contains("inputs")) {
        if (result->inputs.size() != expected_match["inputs"].size()) {
            return "inputs differ";
        }
    }
    for (const std::string name : kComponents) {
        const UrlPatternComponentResult& actual = component_result(*result, name);
        std::string expected_input;
        std::map<std::string, std::optional<std::string>> expected_groups;
        // A null group in the data stands for a group that took no part in the match and becomes
        // nullopt, which must not compare equal to an empty string.
        if (expected_match.contains(name)) {
            expected_input = expected_match[name]["input"].get<std::string>();
            for (const auto& [key, value] : expected_match[name]["groups"].items()) {
                expected_groups[key] =
                    value.is_null() ? std::nullopt : std::optional(value.get<std::string>());
            }
        } else if (component_pattern(pattern, name) == "*") {
            // A component the entry leaves out is expected to have matched empty input. A "*"
            // pattern still captures that as its unnamed group "0", while other patterns are
            // expected to have no groups.
            expected_groups["0"] = "";
        }
        if (actual.input != expected_input) {
            return "match " + name + " input is '" + actual.input + "', expected '" +
                   expected_input + "'";
        }
        // The whole map is compared, so a missing or additional group name counts as a difference
        // just as a wrong value does.
        if (actual.groups != expected_groups) {
            std::string text = "match " + name + " groups differ:";
            for (const auto& [key, value] : actual.groups) {
                text += " " + key + "=" + value.value_or("<undefined>");
            }
            return text;
        }
    }
    return "";
}

// Entries the C++ API cannot express, by index into the data file, with the reason.
const std::map<size_t, std::string>& skipped_entries() {
    // The keys are positions in the data array, so adding or removing an entry ahead of them makes
    // them point at the wrong ones.
    static const std::map<size_t, std::string> skips = {
        {213,
         "exec with an init record plus a separate base URL: script throws a TypeError, the C++ "
         "API has no such overload (the base URL is a member of the init record)"},
        {283,
         "an init record plus a separate base URL when building: script throws a TypeError, the "
         "C++ API has no such overload"},
    };
    return skips;
}

TEST(UrlPatternTest, PassesTheWebPlatformTestData) {
    const Json data = load_pattern_data();
    ASSERT_TRUE(data.is_array());
    // Pins the size of the data so that an update of the file stops here until the skip indices
    // have been looked at again.
    ASSERT_EQ(data.size(), 369u);
    size_t passed = 0;
    for (size_t i = 0; i < data.size(); ++i) {
        std::string failure;
        // The JSON accessors throw when an entry has an unexpected shape. Catching per entry keeps
        // the loop going and names the entry concerned.
        try {
            failure = run_entry(data[i]);
        } catch (const std::exception& e) {
            failure = std::string("exception: ") + e.what();
        }
        if (failure.empty()) {
            ++passed;
            continue;
        }
        // Skipped entries are still run, and only their failure is ignored; one that passes is
        // counted as passed.
        if (skipped_entries().count(i) != 0) {
            continue;
        }
        ADD_FAILURE() << "entry " << i << ": " << failure << "\n  " << data[i].dump();
    }
    std::cout << "[ URL pattern data ] " << passed << " of " << data.size() << " entries pass, "
              << skipped_entries().size() << " skipped\n";
}

TEST(UrlPatternTest, WildcardSubdomainPatternMatchesOnlyItsHosts) {
    auto created = UrlPattern::create("https://*.example.com/*");
    ASSERT_TRUE(created.pattern) << created.error;
    const UrlPattern& p = *created.pattern;
    EXPECT_EQ(p.protocol(), "https");
    EXPECT_EQ(p.hostname(), "*.example.com");
    EXPECT_EQ(p.port(), "");
    EXPECT_FALSE(p.has_regexp_groups());

    // Each component is matched on its own and as a whole. The dot after the wildcard is literal,
    // so the bare domain and "appexample.com" fail, and the host name inside a query or fragment
    // does not count. Port 443 is the default for https and is dropped by URL parsing, so it
    // satisfies the empty port pattern, while 8443 stays and does not.
    const struct {
        const char* url;
        bool matches;
    } cases[] = {
        {"https://app.example.com/", true},
        {"https://a.b.example.com/deep/path?q=1#x", true},
        {"https://APP.Example.COM/page", true},
        {"https://user:pw@app.example.com/", true},
        {"https://app.example.com:443/", true},
        {"https://example.com/", false},
        {"https://app.example.com:8443/", false},
        {"http://app.example.com/", false},
        {"https://app.example.com.evil.net/", false},
        {"https://evil.net/?https://app.example.com/", false},
        {"https://evil.net#.example.com/", false},
        {"https://appexample.com/", false},
        {"not a url", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(p.test(c.url), c.matches) << c.url;
    }
    const std::optional<Url> parsed = Url::parse("https://app.example.com/x");
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(p.test(*parsed));
    EXPECT_FALSE(p.test(*Url::parse("https://example.org/x")));
    auto result = p.exec("https://a.b.example.com/deep/path");
    ASSERT_TRUE(result);
    // One wildcard spans several labels, dots included. In the path the leading slash is a literal
    // of the pattern and stays outside the group.
    EXPECT_EQ(result->hostname.groups.at("0"), "a.b");
    EXPECT_EQ(result->pathname.groups.at("0"), "deep/path");
}

TEST(UrlPatternTest, NamedGroupsAndRegexpGroupsAreReported) {
    auto created = UrlPattern::create(pathname_init("/books/:id(\\d+)/:rest*"));
    ASSERT_TRUE(created.pattern) << created.error;
    EXPECT_TRUE(created.pattern->has_regexp_groups());
    auto result = created.pattern->exec("https://shop.test/books/42");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->pathname.groups.at("id"), "42");
    // The slash before :rest belongs to the repeated part, so "/books/42" matches with zero
    // repetitions, and the group is then undefined, not empty.
    EXPECT_EQ(result->pathname.groups.at("rest"), std::nullopt);
    EXPECT_FALSE(created.pattern->test("https://shop.test/books/x42"));
}

TEST(UrlPatternTest, HostileInputFailsCleanly) {
    // The brackets of the three deep inputs are balanced, so they test nesting depth and not a
    // missing close.
    const std::string deep_groups = std::string(5000, '{') + "a" + std::string(5000, '}');
    std::string deep_regexp = "/(";
    for (int i = 0; i < 3000; ++i) {
        deep_regexp += "(?:";
    }
    deep_regexp += "a" + std::string(3000, ')') + ")";
    const std::string deep_class =
        "/([" + std::string(3000, '[') + "a" + std::string(3000, ']') + "])";
    // The nested counts multiply to 1,000,000 copies of one letter, from a pattern of only a few
    // characters.
    const std::string huge_count = "/((?:a{1000}){1000})";
    const std::string long_pattern = "https://" + std::string(1 << 20, 'a') + ".com/*";
    for (const std::string& hostile :
         {deep_groups, deep_regexp, deep_class, huge_count, long_pattern,
          std::string("https://example.com/(\\"), std::string("(((((((("),
          std::string("https://[::1/"), std::string("{{{{"),
          std::string("https://example.com/(a(?<x>b)\\k<y>)")}) {
        // The base URL gives the patterns that begin with a slash something to resolve against, so
        // a missing base cannot be the reason they are rejected.
        auto created = UrlPattern::create(hostile, std::string_view("https://base.test/"));
        EXPECT_FALSE(created.pattern) << hostile.substr(0, 60);
        EXPECT_FALSE(created.error.empty());
    }

    // Catastrophic backtracking gives up within the step bound and reports no match.
    auto created = UrlPattern::create(pathname_init("/((?:a+)+)b"));
    ASSERT_TRUE(created.pattern) << created.error;
    // Sixty letters can be divided among the nested repetitions in 2^59 ways, and with no "b" at
    // the end a backtracking matcher would try them all before giving up.
    const std::string runaway = "https://x.test/" + std::string(60, 'a');
    EXPECT_FALSE(created.pattern->test(runaway));
    // match_outcome tells the limit apart from no match.
    EXPECT_EQ(created.pattern->match_outcome(runaway), UrlPattern::Outcome::LimitExceeded);
    EXPECT_EQ(created.pattern->match_outcome("https://x.test/aab"), UrlPattern::Outcome::Match);
    EXPECT_EQ(created.pattern->match_outcome("https://x.test/ba"), UrlPattern::Outcome::NoMatch);
    EXPECT_EQ(created.pattern->match_outcome("not a url"), UrlPattern::Outcome::NoMatch);

    // A very long address against a plain pattern is simply matched.
    auto wildcard = UrlPattern::create("https://*.example.com/*");
    ASSERT_TRUE(wildcard.pattern);
    EXPECT_TRUE(
        wildcard.pattern->test("https://app.example.com/" + std::string(200000, 'x') + "/y"));
}

TEST(RegexTest, FollowsEcmaScriptSemantics) {
    // The first case shows that captures are reset on each repetition: the group runs over "aac",
    // "bbbc" and "ac", and the last round has no "b", so that group is undefined and does not keep
    // "bbb". In "(a*)*b" an empty further round is discarded, so the group stays "aaa". The last
    // case holds because "." takes a whole code point, not one of its four bytes.
    const struct {
        const char* pattern;
        const char* input;
        bool ignore_case;
        // A match has at least group 0, the whole matched text, which leaves the empty list free
        // to mean no match.
        std::vector<std::optional<std::string>> groups;  // empty: no match
    } cases[] = {
        {"^(z)((a+)?(b+)?(c))*$",
         "zaacbbbcac",
         false,
         {"zaacbbbcac", "z", "ac", "a", std::nullopt, "c"}},
        {"^(a|ab)(c|bcd)(d*)$", "abcd", false, {"abcd", "a", "bcd", ""}},
        {"(a*)*b", "aaab", false, {"aaab", "aaa"}},
        {"^[[a-z]--[aeiou]]+$", "xyz", false, {"xyz"}},
        {"^[[a-z]--[aeiou]]+$", "xaz", false, {}},
        {"^[\\d&&[0-4]]$", "5", false, {}},
        {"^\\/foo$", "/FOO", true, {"/FOO"}},
        {"^[^a]$", "A", true, {}},
        {"^(?<x>.)\\k<x>$", "ee", false, {"ee", "e"}},
        {"(?<=\\$)\\d+", "cost $42", false, {"42"}},
        {"^caf\\u{e9}$", "caf\xC3\xA9", false, {"caf\xC3\xA9"}},
        {"^.$", "\xF0\x9F\x9A\xB2", false, {"\xF0\x9F\x9A\xB2"}},
    };
    for (const auto& c : cases) {
        auto compiled =
            regex::Regex::compile(c.pattern, c.ignore_case ? regex::Regex::Case::Insensitive
                                                           : regex::Regex::Case::Sensitive);
        ASSERT_TRUE(compiled.regex) << c.pattern << ": " << compiled.error;
        const auto result = compiled.regex->exec(c.input);
        if (c.groups.empty()) {
            EXPECT_EQ(result.outcome, regex::Regex::Outcome::NoMatch) << c.pattern;
        } else {
            EXPECT_EQ(result.groups, c.groups) << c.pattern;
        }
    }
    // Each of these must be refused at compile time. Among them are a range bounded by a class, a
    // group name used twice, a back reference to a second group when there is only one, and a
    // count whose minimum exceeds its maximum.
    for (const char* invalid : {"\\m", "(?R)", "a**", "{", "[a-", "[\\d-z]", "\\p{L}",
                                "(?<a>x)(?<a>y)", "\\2(a)", "[a&&&b]", "x{2,1}"}) {
        EXPECT_FALSE(regex::Regex::compile(invalid, regex::Regex::Case::Sensitive).regex)
            << invalid;
    }
}

}  // namespace
}  // namespace veltrum::url
