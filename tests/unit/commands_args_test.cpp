/*
 * Checks how command arguments are decoded from an invoke payload and what error text a failure
 * leaves. One test runs a required string and an optional unsigned number through a table of
 * payloads; the other passes in a decoder of its own and expects its reason behind the same
 * prefix. A failure stays in the Args object, so a command can read its arguments in a row and ask
 * once at the end whether they all fitted.
 */
#include "commands/args.h"

#include <gtest/gtest.h>

namespace veltrum::commands {
namespace {

TEST(ArgsTest, ErrorTexts) {
    struct Case {
        const char* what;
        bridge::InvokeBody payload;
        std::string error;  // empty: decodes
    };
    const Case cases[] = {
        {"all present", Json{{"path", "a"}, {"depth", 3}}, ""},
        {"optional null", Json{{"path", "a"}, {"depth", nullptr}}, ""},
        {"missing required", Json{{"depth", 3}},
         "invalid args `path` for command `basename`: command basename missing required key path"},
        {"payload not an object", Json::array({1}),
         "invalid args `path` for command `basename`: command basename missing required key path"},
        {"raw payload", bridge::RawBytes{"x"},
         "invalid args `path` for command `basename`: command basename missing required key path"},
        {"wrong type", Json{{"path", 5}},
         "invalid args `path` for command `basename`: type must be string, but is number"},
        {"wrong optional type", Json{{"path", "a"}, {"depth", "deep"}},
         "invalid args `depth` for command `basename`: type must be number, but is string"},
        {"negative unsigned", Json{{"path", "a"}, {"depth", -1}},
         "invalid args `depth` for command `basename`: invalid value: -1, expected an integer "
         "from 0 to 4294967295"},
        {"fraction", Json{{"path", "a"}, {"depth", 1.5}},
         "invalid args `depth` for command `basename`: invalid value: 1.5, expected an integer "
         "from 0 to 4294967295"},
        {"first failure wins", Json{{"path", 1}, {"depth", "x"}},
         "invalid args `path` for command `basename`: type must be string, but is number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Args args(c.payload, "basename");
        // Both arguments are read before the failure is looked at. That is what the `first failure
        // wins` row needs: path is 1 and depth is "x", and the text has to be about path.
        auto path = args.required<std::string>("path");
        auto depth = args.optional<uint32_t>("depth");
        EXPECT_EQ(args.failed() ? args.error() : "", c.error);
        if (!args.failed()) {
            EXPECT_EQ(path, "a");
        }
        (void)depth;
    }
}

TEST(ArgsTest, CustomDecodersGiveTheirReason) {
    // The type check stands first because get<std::string>() throws on a value that is not a
    // string.
    auto event_name = [](const Json& value) -> Decoded<std::string> {
        if (!value.is_string() || value.get<std::string>().find(' ') != std::string::npos) {
            return DecodeFailure{"bad name"};
        }
        return value.get<std::string>();
    };
    bridge::InvokeBody bad = Json{{"event", "a b"}};
    Args args(bad, "listen");
    args.required_with<std::string>("event", event_name);
    EXPECT_EQ(args.error(), "invalid args `event` for command `listen`: bad name");

    bridge::InvokeBody good = Json{{"event", "ab"}};
    Args fine(good, "listen");
    EXPECT_EQ(fine.required_with<std::string>("event", event_name), "ab");
    // A key that is absent gives an empty optional and does not count as a failure, so the decoder
    // has nothing to refuse.
    EXPECT_FALSE(fine.optional_with<std::string>("other", event_name));
    EXPECT_FALSE(fine.failed());
}

}  // namespace
}  // namespace veltrum::commands
