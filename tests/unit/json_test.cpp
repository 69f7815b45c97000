#include "base/json.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace veltrum {
namespace {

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
    EXPECT_EQ(error_of(mixed),
              "parse error at line 2, column 384: syntax error while parsing value - nesting is "
              "deeper than 128 levels of arrays and objects");
}

TEST(JsonTest, TheHundredThousandLevelBodyIsRefusedLikeAnyMalformedBody) {
    // The members before the deep one make the object grow, which copied the deep member.
    std::string body = R"({"a":0,"b":0,"c":0,"d":)" + nested(100'000) + R"(,"e":0})";
    EXPECT_EQ(error_of(body),
              "parse error at line 1, column 151: syntax error while parsing value - nesting is "
              "deeper than 128 levels of arrays and objects");
}

TEST(JsonTest, SyntaxErrorsBeforeTheLimitKeepTheParsersOwnText) {
    struct Case {
        std::string text;
        std::string error;
    };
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
    auto parsed = parse_json(R"({"z":1,"a":[true,null,"x",1.5,-2,18446744073709551615],"z":3})");
    ASSERT_TRUE(std::holds_alternative<Json>(parsed));
    EXPECT_EQ(std::get<Json>(parsed).dump(),
              R"({"z":3,"a":[true,null,"x",1.5,-2,18446744073709551615]})");

    // Large objects find their duplicates through the index.
    std::string text = "{";
    for (int i = 0; i < 100; ++i) {
        text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    }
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

}  // namespace
}  // namespace veltrum
