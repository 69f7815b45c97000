/*
 * Checks that parse_json gives the same values and error texts as the library's own Json::parse,
 * apart from a limit on nesting, and that release_json leaves null behind. A parse result holds
 * either a Json or an error string; error_of reduces it to the string, and shape_of turns a value
 * into comparable text. Expected results are written out where exact wording or position matters,
 * and taken from Json::parse at run time where agreement is the point.
 */
#include "base/json.h"
#include "base/json_release.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace veltrum {
namespace {

// Repeats open depth times and then close as often, so depth 0 gives an empty text. Depth counts
// repetitions, not JSON levels: the pair {"a":[ and ]} adds two levels each time.
std::string nested(std::size_t depth, std::string_view open = "[", std::string_view close = "]") {
    std::string text;
    text.reserve(depth * (open.size() + close.size()));
    for (std::size_t i = 0; i < depth; ++i) {
        text += open;
    }
    for (std::size_t i = 0; i < depth; ++i) {
        text += close;
    }
    return text;
}

// Answers an empty string when the text parses, so a caller that compares with an expected error
// must make sure that the expected text is not empty.
std::string error_of(std::string_view text) {
    auto parsed = parse_json(text);
    return std::holds_alternative<std::string>(parsed) ? std::get<std::string>(parsed) : "";
}

TEST(JsonTest, NestingUpToTheLimitIsReadAndDeeperIsRefusedWithItsPosition) {
    auto deepest = parse_json(nested(kJsonMaxDepth));
    ASSERT_TRUE(std::holds_alternative<Json>(deepest)) << std::get<std::string>(deepest);
    // The deepest value can be copied and written, which recurse once per level.
    Json copy = std::get<Json>(deepest);
    EXPECT_EQ(copy.dump(), nested(kJsonMaxDepth));

    EXPECT_EQ(error_of(nested(kJsonMaxDepth + 1)),
              "parse error at line 1, column 129: syntax error while parsing value - nesting is "
              "deeper than 128 levels of arrays and objects");
    // Objects count as levels too, strings with brackets do not, and the position counts lines.
    std::string mixed = "{\"[\":\n" + nested(kJsonMaxDepth, "{\"a\":[", "]}") + "}";
    // The outer object is level 1, and 63 repetitions of six characters add 126 levels, ending at
    // column 378 of the second line. The next brace is level 128 and the bracket at column 384 is
    // level 129.
    EXPECT_EQ(error_of(mixed),
              "parse error at line 2, column 384: syntax error while parsing value - nesting is "
              "deeper than 128 levels of arrays and objects");
}

TEST(JsonTest, TheHundredThousandLevelBodyIsRefusedLikeAnyMalformedBody) {
    // The members before the deep one make the object grow, which copied the deep member.
    std::string body = R"({"a":0,"b":0,"c":0,"d":)" + nested(100'000) + R"(,"e":0})";
    // The text before the deep member is 23 characters long and its object is level 1, so the
    // 128th bracket is level 129, at column 23 + 128 = 151.
    EXPECT_EQ(error_of(body),
              "parse error at line 1, column 151: syntax error while parsing value - nesting is "
              "deeper than 128 levels of arrays and objects");
}

TEST(JsonTest, SyntaxErrorsBeforeTheLimitKeepTheParsersOwnText) {
    struct Case {
        std::string text;
        std::string error;
    };
    // In the second row the error at column 4 comes before the 200 brackets that would pass the
    // limit, so the syntax error is the one reported.
    const Case cases[] = {
        {"{oops",
         "parse error at line 1, column 2: syntax error while parsing object key - invalid "
         "literal; last read: '{o'; expected string literal"},
        {"[1,]" + nested(200),
         "parse error at line 1, column 4: syntax error while parsing value - unexpected ']'; "
         "expected '[', '{', or a literal"},
        {"",
         "parse error at line 1, column 1: syntax error while parsing value - unexpected end "
         "of input; expected '[', '{', or a literal"},
        {"1 2",
         "parse error at line 1, column 3: syntax error while parsing value - unexpected number "
         "literal; expected end of input"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of(c.text), c.error) << c.text.substr(0, 20);
    }
}

TEST(JsonTest, ValuesKeepTheirOrderAndTheLastOfDuplicateKeysWinsInPlace) {
    // The second z overwrites the value in the first one's place, so z still comes before a. The
    // large number is 2^64 - 1, the highest that an unsigned 64-bit integer holds.
    auto parsed = parse_json(R"({"z":1,"a":[true,null,"x",1.5,-2,18446744073709551615],"z":3})");
    ASSERT_TRUE(std::holds_alternative<Json>(parsed));
    EXPECT_EQ(std::get<Json>(parsed).dump(),
              R"({"z":3,"a":[true,null,"x",1.5,-2,18446744073709551615]})");

    // Large objects find their duplicates through the index.
    std::string text = "{";
    for (int i = 0; i < 100; ++i) {
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    }
    // The loop leaves a comma after its last member, so these two follow on. They repeat a key
    // near the front and the last one, and the object must stay at 100 members.
    text += R"("k3":"again","k99":"last"})";
    auto wide = parse_json(text);
    ASSERT_TRUE(std::holds_alternative<Json>(wide));
    const Json& object = std::get<Json>(wide);
    EXPECT_EQ(object.size(), 100u);
    EXPECT_EQ(object.begin().key(), "k0");
    EXPECT_EQ(object["k3"], "again");
    EXPECT_EQ(std::next(object.begin(), 3).key(), "k3");
    EXPECT_EQ(object["k99"], "last");
    EXPECT_EQ(std::prev(object.end()).key(), "k99");
}

// The value and the kind of every number (signed or unsigned), member by member, so that two
// values that compare equal but were read differently still differ here.
std::string shape_of(const Json& value) {
    std::string shape;
    // An explicit stack replaces recursion. Children are pushed in reverse so that they are popped
    // in document order: [1,[2]] is written as the outer array, 1, the inner array, 2. The member
    // count written for each container shows where it ends, without a closing mark.
    std::vector<const Json*> open{&value};
    while (!open.empty()) {
        const Json* current = open.back();
        open.pop_back();
        shape += std::to_string(static_cast<int>(current->type())) + ":";
        if (current->is_structured()) {
            shape += std::to_string(current->size()) + "(";
            for (auto it = current->rbegin(); it != current->rend(); ++it) {
                open.push_back(&*it);
            }
            // Keys are written with their object, ahead of its members' values, because the stack
            // holds bare values without their keys.
            if (current->is_object()) {
                for (auto it = current->begin(); it != current->end(); ++it) {
                    shape += it.key() + ";";
                }
            }
        } else {
            shape += current->dump() + " ";
        }
    }
    return shape;
}

TEST(JsonTest, EveryTextIsReadAsTheLibraryReadsIt) {
    // Texts the quick reader takes whole, texts it hands to the library's reader part way, and
    // malformed texts, which only the library answers. Each must come out as the library makes
    // it, down to the kind of each number.
    std::string bytes = "[";
    for (int i = 0; i < 256; ++i) {
        bytes += std::to_string(i) + (i == 255 ? "]" : ",");
    }
    const std::string valid[] = {
        "[]",
        "{}",
        " \t\r\n[ 0 , 255 ,\n 7 ] \n",
        bytes,
        R"({"cmd":"plugin:app|version","callback":1,"error":2,"payload":)" + bytes +
            R"(,"options":{"customProtocolIpcBlocked":true},"k":"01234567890123456789"})",
        "0",
        "-0",
        "-1",
        "123456789012345678",
        "-123456789012345678",
        "1234567890123456789",
        "18446744073709551615",
        "18446744073709551616",
        "-9223372036854775808",
        "-9223372036854775809",
        "1.5",
        "-0.0",
        "1e3",
        "[1E-2,2.5e+1]",
        "[-1,-2,3]",
        "true",
        "[true,false,null]",
        R"("")",
        R"("a\n\t\"\\\/b\b\f\r")",
        R"("\u00e9\ud83d\ude00")",
        "\"\xc3\xa6\xc3\xb8\xc3\xa5 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf\"",
        R"({"a":[{"b":[1,{}]},[[]]],"c":{"d":"e"}})",
        R"({"a":1,"b":2,"a":3})",
        "\xef\xbb\xbf[1]",
        "[1,2,\"x\"]",
        "[[1,2],[3]]",
        "[[1],2,[3,4],{\"a\":[5]}]",
        "[-0,0,-9]",
        "[1,1234567890123456789]",
    };
    for (const std::string& text : valid) {
        auto parsed = parse_json(text);
        ASSERT_TRUE(std::holds_alternative<Json>(parsed)) << text;
        Json expected = Json::parse(text);
        EXPECT_EQ(shape_of(std::get<Json>(parsed)), shape_of(expected)) << text;
        EXPECT_EQ(std::get<Json>(parsed).dump(), expected.dump()) << text;
    }

    const std::string malformed[] = {
        "",
        "  ",
        "[1,]",
        "[1 2]",
        "[01]",
        "[1,2,03]",
        "[1,-]",
        "[-]",
        "[--1]",
        "[1,2]]",
        "[1] x",
        "{,}",
        R"({"a" 1})",
        R"({"a":})",
        R"({"a":1,})",
        "nul",
        "tru",
        "[1.]",
        "\"\x01\"",
        "\"\xc0\xaf\"",
        "\"\xed\xa0\x80\"",
        "\"\xf4\x90\x80\x80\"",
        "\"\xe2\x82\"",
        R"("\x")",
        R"("\ud800")",
        "\"abc",
        "[\"a\\",
    };
    for (const std::string& text : malformed) {
        std::string expected;
        try {
            Json ignored = Json::parse(text);
        } catch (const Json::parse_error& error) {
            expected = json_error_text(error);
        }
        // An empty expected text would mean that the library accepted the row. error_of answers
        // the same empty string for an accepted text, so the comparison below could then pass
        // without any error to compare.
        ASSERT_FALSE(expected.empty()) << text;
        EXPECT_EQ(error_of(text), expected) << text;
    }
}

TEST(JsonTest, ReleasingAValueFreesEveryLevelAndLeavesNull) {
    auto deep = parse_json(nested(kJsonMaxDepth));
    ASSERT_TRUE(std::holds_alternative<Json>(deep));
    // Works on the value inside the variant, which goes on holding a Json, now null.
    release_json(std::get<Json>(deep));
    EXPECT_TRUE(std::get<Json>(deep).is_null());

    Json mixed = Json::parse(R"({"a":[1,"two",[3,{"b":[4]}],{}],"c":"d","e":{"f":[[]]}})");
    release_json(mixed);
    EXPECT_TRUE(mixed.is_null());

    Json scalar = "text";
    release_json(scalar);
    EXPECT_TRUE(scalar.is_null());
}

}  // namespace
}  // namespace veltrum
