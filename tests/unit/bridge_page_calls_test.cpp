/*
 * Checks the script texts that carry answers into the page, and the strict number parser used with
 * ids. A callback script calls window["_<id>"] with the answer as a literal or through JSON.parse,
 * depending on its length, its kind and whether it may hold a __proto__ key. A fetch notice
 * instead makes the page invoke the channel fetch and pass the result to the success callback.
 */
#include "bridge/page_calls.h"

#include <gtest/gtest.h>

namespace veltrum::bridge {
namespace {

// A JSON array text of exactly `length` characters.
std::string array_of_length(std::size_t length) {
    // The brackets and quotes take four characters, so length 10240 holds 10236 letters. The
    // length must be at least 4, as the unsigned subtraction would otherwise wrap around.
    return "[\"" + std::string(length - 4, 'a') + "\"]";
}

// Gives the opening of the script up to the else branch, which holds the warning for a callback
// that no longer exists. The argument is inserted exactly as given.
std::string call_of(uint32_t id, const std::string& argument) {
    return "\nif (Object.prototype.hasOwnProperty.call(window, \"_" + std::to_string(id) +
           "\")) { window[\"_" + std::to_string(id) + "\"](" + argument + "); } else {";
}

TEST(CallbackScriptTest, LongObjectsAndArraysAndThoseThatMayHoldProtoGoThroughJsonParse) {
    struct Case {
        const char* what;
        std::string value;
        std::string argument;
    };
    std::string at_limit = array_of_length(10240);
    std::string over_limit = array_of_length(10241);
    std::string long_text = "\"" + std::string(20000, 'b') + "\"";
    // Longer than the limit, so it is quoted. Within the single-quoted string the apostrophe gains
    // a backslash and existing backslashes are doubled, while double quotes stay as they are.
    std::string tricky = R"({"q":"it's","b":"a\\b","pad":")" + std::string(10300, 'c') + "\"}";
    std::string tricky_quoted =
        R"(JSON.parse('{"q":"it\'s","b":"a\\\\b","pad":")" + std::string(10300, 'c') + "\"}')";
    const Case cases[] = {
        {"10240 characters: literal", at_limit, at_limit},
        {"10241 characters: parsed", over_limit, "JSON.parse('" + over_limit + "')"},
        {"a long string stays literal", long_text, long_text},
        {"quotes and backslashes escaped", tricky, tricky_quoted},
        {"small values literal", "42", "42"},
        // A literal would make these keys the objects' prototypes.
        {"a __proto__ key", R"({"__proto__":{"a":1}})", R"(JSON.parse('{"__proto__":{"a":1}}'))"},
        {"a key spelt with escapes", R"([{"\u005f_proto__":1}])",
         R"(JSON.parse('[{"\\u005f_proto__":1}]'))"},
        {"a string is no object", R"("__proto__")", R"("__proto__")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string script = callback_script(9, c.value);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(script.rfind(call_of(9, c.argument), 0), 0u) << script.substr(0, 120);
        EXPECT_NE(script.find("console.warn(\"Couldn't find callback id 9"), std::string::npos);
    }
}

TEST(CallbackScriptTest, LineBreaksBetweenTokensDoNotEndTheQuotedString) {
    // JSON allows raw line breaks between tokens, but in JavaScript they would end a single-quoted
    // string. The spaces push the value over the length at which it is quoted.
    std::string value = "[\n1,\r\n2" + std::string(10300, ' ') + "]";
    std::string script = callback_script(1, value);
    auto start = script.find("JSON.parse('");
    ASSERT_NE(start, std::string::npos);
    // The search starts at JSON.parse because the script itself opens with a line break.
    EXPECT_EQ(script.find('\n', start), std::string::npos);
    EXPECT_EQ(script.find('\r', start), std::string::npos);
}

TEST(CallbackScriptTest, TheQuotedFormIsSkippedAtItsLengthLimit) {
    // The third argument replaces the default limit, so the boundary can be tested with a short
    // value instead of one of about a gigabyte.
    std::string value = array_of_length(10241);
    // One character below the limit: replaced; at the limit: kept literal.
    EXPECT_NE(callback_script(1, value, value.size() + 1).find("JSON.parse"), std::string::npos);
    EXPECT_EQ(callback_script(1, value, value.size()).find("JSON.parse"), std::string::npos);
    EXPECT_EQ(kQuotedAnswerLimit, 1073741822u);
}

TEST(FetchNotifyScriptTest, FetchesTheDataIdAndCallsTheSuccessCallback) {
    // Two different ids are in play: 17 is the page's callback and 4294967295 is the stored body.
    std::string script = fetch_notify_script(17, 4294967295u);
    EXPECT_NE(
        script.find(
            R"(__BRIDGE_INTERNALS__.invoke("plugin:__BRIDGE_CHANNEL__|fetch", null, { headers: { "Bridge-Channel-Id": "4294967295" } }))"),
        std::string::npos)
        << script;
    EXPECT_NE(script.find("window[\"_17\"](response)"), std::string::npos);
    EXPECT_NE(script.find("console.error(error)"), std::string::npos);
}

TEST(ParseU32Test, AcceptsDecimalWithOnePlus) {
    struct Case {
        const char* text;
        std::optional<uint32_t> value;
    };
    // The limit applies to the value, not to the number of digits: twenty digits that amount to 1
    // are accepted, while 4294967296 is one too large. Signs other than one plus, spaces, hex and
    // trailing letters are refused.
    const Case cases[] = {{"0", 0},           {"+7", 7},    {"4294967295", 4294967295u},
                          {"4294967296", {}}, {"-1", {}},   {"7a", {}},
                          {"", {}},           {"+", {}},    {"++1", {}},
                          {" 1", {}},         {"0x10", {}}, {"00000000000000000001", 1}};
    for (const auto& c : cases) {
        uint32_t out = 0;
        bool ok = parse_u32(c.text, out);
        EXPECT_EQ(ok, c.value.has_value()) << c.text;
        if (ok && c.value) {
            EXPECT_EQ(out, *c.value) << c.text;
        }
    }
}

}  // namespace
}  // namespace veltrum::bridge
