/*
 * Checks URL parsing, the setters, origins, percent coding and the mapping of domains to ASCII.
 * Two tests are driven by JSON files: each entry is parsed, or parsed and then changed through one
 * setter, and the result is compared with the getters that the entry names. A failing entry is
 * tolerated only if its key stands in a skip map, and a listed entry that passes fails the test
 * too, so a skip has to be removed once its case works. The remaining tests use small tables or
 * step sequences written here.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "base/json.h"
#include "base/url.h"

namespace veltrum::url {
namespace {

// With exceptions off, malformed JSON comes back as a discarded value, which is neither an array
// nor an object. The callers therefore assert the type first, and that is where a bad file stops
// the test; the check on the stream only records the failure and carries on.
Json load_data(const std::string& name) {
    std::ifstream file(std::string(VELTRUM_TEST_DATA_DIR) + "/wpt/" + name);
    EXPECT_TRUE(file) << "cannot open " << name;
    return Json::parse(file, nullptr, /*allow_exceptions=*/false);
}

using Getter = std::string (Url::*)() const;

// Maps the property names used in the JSON data to member function pointers, so one loop can check
// whichever properties an entry lists. The order matters for messages: href comes first, so a
// difference there is the one reported.
const std::vector<std::pair<std::string, Getter>>& getters() {
    static const std::vector<std::pair<std::string, Getter>> table = {
        {"href", &Url::href},         {"origin", &Url::origin},     {"protocol", &Url::protocol},
        {"username", &Url::username}, {"password", &Url::password}, {"host", &Url::host},
        {"hostname", &Url::hostname}, {"port", &Url::port},         {"pathname", &Url::pathname},
        {"search", &Url::search},     {"hash", &Url::hash},
    };
    return table;
}

// Compares every getter named in `expected`; returns a description of the first difference.
std::string compare_getters(const Url& url, const Json& expected) {
    for (const auto& [name, getter] : getters()) {
        // A property the entry leaves out is not checked. The loop walks the table rather than the
        // entry, so keys such as "input" or "base" are passed over without harm.
        if (!expected.contains(name)) {
            continue;
        }
        const std::string actual = (url.*getter)();
        if (actual != expected[name].get<std::string>()) {
            return name + " is \"" + actual + "\", expected \"" +
                   expected[name].get<std::string>() + "\"";
        }
    }
    // An empty string means no difference, and both data-driven tests read it as a pass.
    return {};
}

// Entries of urltestdata.json that are knowingly not met, by input, with the reason.
const std::map<std::string, std::string>& url_skips() {
    // Empty, so no entry is excused. The key is the input alone: one line here would cover that
    // input with every base it appears with.
    static const std::map<std::string, std::string> skips = {};
    return skips;
}

// Entries of setters_tests.json that are knowingly not met, by "setter href new_value".
const std::map<std::string, std::string>& setter_skips() {
    static const std::map<std::string, std::string> skips = {};
    return skips;
}

TEST(UrlTestData, EveryEntryPassesOrIsListedAsSkipped) {
    const Json data = load_data("urltestdata.json");
    ASSERT_TRUE(data.is_array());
    int total = 0;
    int passed = 0;
    for (const Json& entry : data) {
        // Elements that are not objects carry no case and are left out of the total.
        if (!entry.is_object()) {
            continue;
        }
        ++total;
        const std::string input = entry["input"].get<std::string>();
        // Declared outside the branch because the parse below takes a pointer to it; it stays
        // empty when the entry's base is null, and the input is then parsed without a base.
        std::optional<Url> base;
        if (entry["base"].is_string()) {
            base = Url::parse(entry["base"].get<std::string>());
            ASSERT_TRUE(base) << "base of " << input;
        }
        const auto url = Url::parse(input, base ? &*base : nullptr);
        std::string problem;
        // A missing "failure" key counts as false, so such an entry must parse and match its
        // getters.
        if (entry.value("failure", false)) {
            if (url) {
                problem = "parsed as " + url->href() + ", expected failure";
            }
        } else if (!url) {
            problem = "failed to parse";
        } else {
            problem = compare_getters(*url, entry);
        }
        // Looked up for passing entries as well, since a pass that is still listed has to be
        // reported.
        const bool skipped = url_skips().contains(input);
        if (problem.empty()) {
            ++passed;
            EXPECT_FALSE(skipped) << "listed as skipped but passes: " << input;
        } else {
            EXPECT_TRUE(skipped) << "input \"" << input << "\" base " << entry["base"].dump()
                                 << ": " << problem;
        }
    }
    std::cout << "urltestdata.json: " << passed << " of " << total << " entries pass, "
              << url_skips().size() << " listed as skipped\n";
}

using Setter = void (Url::*)(std::string_view);

// Applies one setter to a freshly parsed URL per case, so no case sees the changes of another,
// then compares only the getters named under "expected".
TEST(UrlTestData, EverySetterEntryPassesOrIsListedAsSkipped) {
    static const std::map<std::string, Setter> setters = {
        {"href", &Url::set_href},         {"protocol", &Url::set_protocol},
        {"username", &Url::set_username}, {"password", &Url::set_password},
        {"host", &Url::set_host},         {"hostname", &Url::set_hostname},
        {"port", &Url::set_port},         {"pathname", &Url::set_pathname},
        {"search", &Url::set_search},     {"hash", &Url::set_hash},
    };
    const Json data = load_data("setters_tests.json");
    ASSERT_TRUE(data.is_object());
    int total = 0;
    int passed = 0;
    for (const auto& [name, tests] : data.items()) {
        if (name == "comment") {
            continue;
        }
        // A setter name missing from the table ends the test instead of being skipped, so new
        // groups in the data cannot go unnoticed.
        ASSERT_TRUE(setters.contains(name)) << name;
        const Setter setter = setters.at(name);
        for (const Json& test : tests) {
            ++total;
            const std::string href = test["href"].get<std::string>();
            const std::string value = test["new_value"].get<std::string>();
            // Must be built exactly as the keys of setter_skips are written, or a listed case
            // would not be found.
            const std::string key = name + " " + href + " " + value;
            auto url = Url::parse(href);
            ASSERT_TRUE(url) << href;
            (*url.*setter)(value);
            const std::string problem = compare_getters(*url, test["expected"]);
            const bool skipped = setter_skips().contains(key);
            if (problem.empty()) {
                ++passed;
                EXPECT_FALSE(skipped) << "listed as skipped but passes: " << key;
            } else {
                EXPECT_TRUE(skipped) << "setting " << name << " of " << href << " to \"" << value
                                     << "\": " << problem;
            }
        }
    }
    std::cout << "setters_tests.json: " << passed << " of " << total << " entries pass, "
              << setter_skips().size() << " listed as skipped\n";
}

// A port equal to the scheme's default vanishes from host() and port(), while effective_port()
// still gives the number. So https with 443 yields "" and 443, but https with 80 keeps "80". The
// scheme foo has no default: 443 stays visible, and without a port the effective one is empty.
TEST(Url, LeavesOutTheDefaultPortOfItsScheme) {
    struct Case {
        const char* input;
        const char* host;
        const char* port;
        std::optional<uint16_t> effective;
    };
    const Case cases[] = {
        {"https://h:443/", "h", "", 443},      {"https://h:80/", "h:80", "80", 80},
        {"http://h:80/", "h", "", 80},         {"ws://h:80/", "h", "", 80},
        {"wss://h:443/", "h", "", 443},        {"ftp://h:21/", "h", "", 21},
        {"foo://h:443/", "h:443", "443", 443}, {"foo://h/", "h", "", std::nullopt},
    };
    for (const Case& c : cases) {
        auto url = Url::parse(c.input);
        ASSERT_TRUE(url) << c.input;
        EXPECT_EQ(url->host(), c.host) << c.input;
        EXPECT_EQ(url->port(), c.port) << c.input;
        EXPECT_EQ(url->effective_port(), c.effective) << c.input;
    }
    EXPECT_EQ(default_port("https"), 443);
    // Being special does not imply a default port: file is special and has none.
    EXPECT_EQ(default_port("file"), std::nullopt);
    EXPECT_TRUE(is_special_scheme("file"));
    EXPECT_FALSE(is_special_scheme("ipc"));
}

TEST(Url, ResolvesAnAppFileAgainstTheFrontendAddress) {
    const auto base = Url::parse("https://h/app?desktopVersion=4");
    ASSERT_TRUE(base);
    EXPECT_EQ(base->pathname(), "/app");
    EXPECT_EQ(base->search(), "?desktopVersion=4");
    // The last path segment, "app", is replaced and the base's query is dropped.
    const auto other = Url::parse("other.html", &*base);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->href(), "https://h/other.html");
    // The overload taking the base as text must agree with the one taking a parsed URL, and it
    // fails when the base itself does not parse.
    EXPECT_EQ(Url::parse("other.html", "https://h/app?desktopVersion=4")->href(),
              "https://h/other.html");
    EXPECT_FALSE(Url::parse("other.html"));
    EXPECT_FALSE(Url::parse("other.html", "not a url"));
}

// Here only the https URLs have an origin of their own, with a non-default port kept. A blob URL
// takes the origin of the URL inside its path, so one wrapping an ipc address is still "null".
TEST(Url, OpaqueOriginsSerializeAsNull) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://h:8443/a", "https://h:8443"}, {"ipc://localhost/cmd", "null"},
        {"data:text/plain,hi", "null"},         {"file:///etc/hosts", "null"},
        {"blob:https://h/uuid", "https://h"},   {"blob:ipc://localhost/x", "null"},
    };
    for (const auto& [input, origin] : cases) {
        auto url = Url::parse(input);
        ASSERT_TRUE(url) << input;
        EXPECT_EQ(url->origin(), origin) << input;
    }
}

// A percent sign without two hex digits after it is copied as it stands, and decoding resumes
// right behind it: "%zz%41" gives "%zzA". The result is raw bytes, which may hold a NUL or invalid
// UTF-8.
TEST(Url, PercentDecodeKeepsMalformedEscapes) {
    const std::pair<const char*, std::string> cases[] = {
        {"plugin%3Awindow%7Ctitle", "plugin:window|title"},
        {"%", "%"},
        {"%4", "%4"},
        {"%zz%41", "%zzA"},
        {"a%2", "a%2"},
        {"%00x", std::string("\0x", 2)},
        {"%C3%A9", "\xC3\xA9"},
        {"%ff", "\xFF"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(percent_decode(input), expected) << input;
    }
}

// One input shows how the sets widen: C0Control escapes only the non-ASCII bytes here, Path adds
// the space, "?" and "#", and Component adds "/" and "|" as well.
TEST(Url, PercentEncodeUsesTheChosenSet) {
    const std::string input = "a b/c?d#e\xC3\xA9|";
    EXPECT_EQ(percent_encode(input, EncodeSet::C0Control), "a b/c?d#e%C3%A9|");
    EXPECT_EQ(percent_encode(input, EncodeSet::Path), "a%20b/c%3Fd%23e%C3%A9|");
    EXPECT_EQ(percent_encode(input, EncodeSet::Component), "a%20b%2Fc%3Fd%23e%C3%A9%7C");
    // A lone 0xFF is not UTF-8, so it is first replaced by U+FFFD, whose three bytes are then
    // escaped.
    EXPECT_EQ(percent_encode("\xFF", EncodeSet::C0Control), "%EF%BF%BD");
}

// A truncated but so far valid prefix gives one replacement, whereas bytes that can never start or
// continue a sequence are replaced one by one. F4 90 would lie above U+10FFFF, so F4 fails alone
// and each of the three bytes after it fails in turn, making four. Some literals are split so that
// a following "b" is not read as part of the hex escape.
TEST(Url, ToValidUtf8ReplacesEachInvalidSequence) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"\xC3\xA9", "\xC3\xA9"},
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"\xC3", "\xEF\xBF\xBD"},
        {"\xE2\x82", "\xEF\xBF\xBD"},              // truncated three-byte sequence: one replacement
        {"\xE2\x82x", "\xEF\xBF\xBDx"},            // the byte that breaks the sequence is kept
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong form
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"\xF0\x9F\x92\xA9", "\xF0\x9F\x92\xA9"},
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(to_valid_utf8(input), expected);
    }
}

// The steps build on one another, so moving one changes what the later ones expect.
TEST(Url, SettersFollowTheStateOverrideRules) {
    auto url = Url::parse("https://user@h:8443/a/b?q#f");
    ASSERT_TRUE(url);
    url->set_protocol("foo");  // a special URL does not become a non-special one
    EXPECT_EQ(url->protocol(), "https:");
    url->set_protocol("http");
    EXPECT_EQ(url->href(), "http://user@h:8443/a/b?q#f");
    // 80 is the default only because the scheme has just become http, so the port is cleared
    // instead of stored.
    url->set_port("80");
    EXPECT_EQ(url->port(), "");
    url->set_hostname("Example.COM:99");  // the hostname setter takes no port
    EXPECT_EQ(url->host(), "h");
    url->set_host("Example.COM:99");
    EXPECT_EQ(url->host(), "example.com:99");
    // The missing leading slash is added and the space is escaped.
    url->set_pathname("x y");
    url->set_search("a b");
    // An empty value removes the fragment together with its "#".
    url->set_hash("");
    EXPECT_EQ(url->href(), "http://user@example.com:99/x%20y?a%20b");
    url->set_href("not a url");  // ignored: it does not parse
    EXPECT_EQ(url->href(), "http://user@example.com:99/x%20y?a%20b");
}

// Names are lowercased before being encoded label by label, so the capital and the already encoded
// spelling of one domain give the same hostname. A null hostname marks an input that must fail to
// parse.
TEST(Url, MapsAndPunycodesNonAsciiDomains) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://M\xC3\x9CNCHEN.de/", "xn--mnchen-3ya.de"},
        {"https://xn--mnchen-3ya.de/", "xn--mnchen-3ya.de"},
        {"https://b\xC3\xBC"
         "cher.example/",
         "xn--bcher-kva.example"},
        {"https://\xD0\x9F\xD0\xA0\xD0\x98\xD0\x9C\xD0\x95\xD0\xA0.\xD1\x80\xD1\x84/",
         "xn--e1afmkfd.xn--p1ai"},
        {"https://a\xE2\x80\x8C"
         "b.com/",
         nullptr},                               // a joiner outside its context
        {"https://xn--a.com/", nullptr},         // decodes to a disallowed code point
        {"https://xn--abc-.example/", nullptr},  // decodes to plain ASCII
        {"https://\xEF\xBF\xBD.com/", nullptr},
    };
    for (const auto& [input, hostname] : cases) {
        const auto url = Url::parse(input);
        if (hostname == nullptr) {
            EXPECT_FALSE(url) << input;
        } else {
            ASSERT_TRUE(url) << input;
            EXPECT_EQ(url->hostname(), hostname) << input;
        }
    }
}

// The parser leaves the escapes in the path alone, so the command name is recovered by dropping
// the leading slash and decoding the rest.
TEST(Url, KeepsThePercentEncodedCommandNameOfAnIpcRequest) {
    const auto url = Url::parse("https://ipc.localhost/plugin%3Awindow%7Ctitle");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->pathname(), "/plugin%3Awindow%7Ctitle");
    EXPECT_EQ(percent_decode(url->pathname().substr(1)), "plugin:window|title");
    EXPECT_EQ(url->origin(), "https://ipc.localhost");
}

// Starts the parser in a single state on a record that holds little more than a scheme, and reads
// the outcome from its getters. The first record is reused: 443 is the https default and leaves
// the port empty, then 8080 is stored. 65536 is refused as one more than 16 bits can hold.
TEST(Url, RunsTheParserFromAStateOnADummyRecord) {
    Url https = Url::with_scheme("https");
    EXPECT_TRUE(https.run_parser("443", ParserState::Port));
    EXPECT_EQ(https.port(), "");
    EXPECT_TRUE(https.run_parser("8080", ParserState::Port));
    EXPECT_EQ(https.port(), "8080");
    EXPECT_FALSE(https.run_parser("x", ParserState::Port));
    EXPECT_FALSE(https.run_parser("65536", ParserState::Port));

    Url host = Url::with_scheme("https");
    EXPECT_TRUE(host.run_parser("EXAMPLE.com", ParserState::Hostname));
    EXPECT_EQ(host.hostname(), "example.com");
    EXPECT_FALSE(Url::with_scheme("https").run_parser("a b", ParserState::Hostname));

    Url opaque = Url::with_empty_opaque_path();
    // In an opaque path the inner space stays, while the control byte is escaped.
    EXPECT_TRUE(opaque.run_parser("a b\x01", ParserState::OpaquePath));
    EXPECT_EQ(opaque.pathname(), "a b%01");
}

}  // namespace
}  // namespace veltrum::url
