/*
 * Runs the image commands, together with closing resources and asking for the default icon,
 * through a fake dispatcher and compares the answer texts a page would receive. Creating an image
 * stores it in a table and answers its id; reading, measuring and closing go by that id. Ids are
 * predictable only while the calls of a test keep their order: adding a call that creates
 * something shifts the numbers after it. The call site decides which tables are searched, its
 * first label naming the web view and its second the window.
 */
#include "commands/image_group.h"

#include <gtest/gtest.h>

#include "commands/app_group.h"
#include "commands/resources_group.h"
#include "tests/fake/fake_bridge.h"

namespace veltrum::commands {
namespace {

// The image, resources and app groups over one set of tables, with ids counting up from 1000.
struct ImageRig {
    ImageRig() {
        // 2 x 2 pixels at 4 bytes each make the 16 bytes, all of them 0x7f, which reads back as
        // 127.
        auto icon = std::make_shared<Image>(std::string(16, '\x7f'), 2, 2);
        app->set_resources(tables);
        EXPECT_FALSE(rig.store->register_group(make_image_group(), app));
        EXPECT_FALSE(rig.store->register_group(make_resources_group(), app));
        EXPECT_FALSE(rig.store->register_group(make_app_group({"n", "v"}, icon), app));
        rig.policy->granted = {"plugin:image|new",
                               "plugin:image|rgba",
                               "plugin:image|size",
                               "plugin:image|from_bytes",
                               "plugin:image|from_path",
                               "plugin:resources|close",
                               "plugin:app|default_window_icon"};
    }

    // As the page would see it: the JSON text, or "!" and the rejection's text.
    std::string call(const std::string& command, Json payload,
                     bridge::CallSite site = {"main", "main", {}, {}}) {
        auto answer = std::make_shared<std::optional<bridge::InvokeAnswer>>();
        rig.dispatcher.dispatch(
            rig.request(command, std::move(payload)), std::move(site),
            [answer](bridge::InvokeAnswer given) { *answer = std::move(given); });
        // The answer may come later, from work posted to the loop. The callback holds the second
        // reference to `answer`; when the count falls to 1 the callback has been dropped and
        // nothing can answer any more, so the wait ends instead of blocking for good.
        while (!*answer && answer.use_count() > 1) {
            rig.loop.wait_for_posted();
            rig.loop.run_posted();
        }
        if (!*answer) {
            return "(no answer)";
        }
        std::string text = fake::answer_text(**answer);
        return (*answer)->kind() == bridge::InvokeAnswer::Kind::Failure ? "!" + text : text;
    }

    // Every table draws from the one counter, as they all draw from the one system source.
    std::shared_ptr<ResourceTables> tables = std::make_shared<ResourceTables>(
        [n = std::make_shared<ResourceId>(999)]() { return ++*n; });
    std::shared_ptr<bridge::AppHandle> app = std::make_shared<bridge::AppHandle>();
    fake::BridgeRig rig;
};

TEST(ImageGroup, MakesReadsAndClosesAnImage) {
    ImageRig rig;
    // The byte count is not compared with the size here.
    EXPECT_EQ(rig.call("plugin:image|new", {{"rgba", {1, 2, 255}}, {"width", 7}, {"height", 9}}),
              "1000");
    // Json::array() is spelled out because an empty pair of braces would make a null, not an empty
    // array. An image without bytes or extent is accepted and gets an id like any other.
    EXPECT_EQ(rig.call("plugin:image|new", {{"rgba", Json::array()}, {"width", 0}, {"height", 0}}),
              "1001");
    EXPECT_EQ(rig.call("plugin:image|rgba", {{"rid", 1000}}), "[1,2,255]");
    EXPECT_EQ(rig.call("plugin:image|rgba", {{"rid", 1001}}), "[]");
    EXPECT_EQ(rig.call("plugin:image|size", {{"rid", 1000}}), "{\"width\":7,\"height\":9}");
    EXPECT_EQ(rig.call("plugin:resources|close", {{"rid", 1000}}), "null");
    // Closing twice is a failure, and its text is the same as for an id that was never given out.
    EXPECT_EQ(rig.call("plugin:resources|close", {{"rid", 1000}}),
              "!The resource id 1000 is invalid.");
    EXPECT_EQ(rig.call("plugin:image|size", {{"rid", 1000}}), "!The resource id 1000 is invalid.");
    EXPECT_EQ(rig.call("plugin:image|rgba", {{"rid", 4294967295u}}),
              "!The resource id 4294967295 is invalid.");
}

TEST(ImageGroup, KeepsSizesThatOverflowThirtyTwoBits) {
    ImageRig rig;
    EXPECT_EQ(
        rig.call("plugin:image|new",
                 {{"rgba", Json::array({0})}, {"width", 4294967295u}, {"height", 4294967295u}}),
        "1000");
    EXPECT_EQ(rig.call("plugin:image|size", {{"rid", 1000}}),
              "{\"width\":4294967295,\"height\":4294967295}");
    auto image = rig.tables->web_view("main")->get<Image>(1000);
    ASSERT_TRUE(image);
    // The expected product is computed in unsigned 64-bit arithmetic and wraps there: 4 times
    // (2^32 - 1) squared leaves 2^64 - 2^35 + 4. A count computed in 32 bits would not match it.
    EXPECT_EQ(image->expected_byte_count(), 4ull * 4294967295ull * 4294967295ull);
}

TEST(ImageGroup, DecodesByteArraysStrictly) {
    ImageRig rig;
    const std::string rgba = "!invalid args `rgba` for command `new`: ";
    // An element that does not fit is reported with its zero-based index, as in {0, 256}, where 0
    // passes and 256 fails at index 1. Arrays of one element are written with Json::array(), since
    // a single value in braces may be taken as the value itself.
    const std::pair<Json, std::string> cases[] = {
        {{{"rgba", {0, 256}}, {"width", 1}, {"height", 1}},
         rgba + "invalid value: 256, expected an integer from 0 to 255 at index 1"},
        {{{"rgba", Json::array({-1})}, {"width", 1}, {"height", 1}},
         rgba + "invalid value: -1, expected an integer from 0 to 255 at index 0"},
        {{{"rgba", Json::array({1.5})}, {"width", 1}, {"height", 1}},
         rgba + "invalid value: 1.5, expected an integer from 0 to 255 at index 0"},
        {{{"rgba", {1, "2"}}, {"width", 1}, {"height", 1}},
         rgba + "type must be number, but is string at index 1"},
        {{{"rgba", "AAAA"}, {"width", 1}, {"height", 1}},
         rgba + "type must be array, but is string"},
        {{{"rgba", Json::array({1})}, {"width", -1}, {"height", 1}},
         "!invalid args `width` for command `new`: invalid value: -1, expected an integer from 0 "
         "to 4294967295"},
        {{{"rgba", Json::array({1})}, {"width", 1}, {"height", 4294967296ull}},
         "!invalid args `height` for command `new`: invalid value: 4294967296, expected an "
         "integer from 0 to 4294967295"},
        {{{"width", 1}, {"height", 1}},
         "!invalid args `rgba` for command `new`: command new missing required key rgba"},
    };
    for (const auto& [payload, text] : cases) {
        EXPECT_EQ(rig.call("plugin:image|new", payload), text) << payload.dump();
    }
    // A failed command changes no table.
    EXPECT_EQ(rig.tables->web_view("main")->size(), 0u);
}

TEST(ImageGroup, FindsImagesOnlyInTheCallingWebViewsTable) {
    ImageRig rig;
    // Same window label as the default site but another web view, so the two sites have the
    // window's and the application's tables in common and differ in the web view's.
    const bridge::CallSite other = {"other", "main", {}, {}};
    EXPECT_EQ(rig.call("plugin:image|new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}}),
              "1000");
    EXPECT_EQ(rig.call("plugin:image|size", {{"rid", 1000}}, other),
              "!The resource id 1000 is invalid.");
    EXPECT_EQ(rig.call("plugin:image|rgba", {{"rid", 1000}}, other),
              "!The resource id 1000 is invalid.");
    EXPECT_EQ(rig.call("plugin:resources|close", {{"rid", 1000}}, other),
              "!The resource id 1000 is invalid.");
    // Closing releases the image; the window's and the application's tables are searched too.
    rig.tables->window("main")->add(std::make_shared<Image>("", 1, 1));  // 1001
    rig.tables->application().add(std::make_shared<Image>("", 1, 1));    // 1002
    EXPECT_EQ(rig.call("plugin:resources|close", {{"rid", 1001}}, other), "null");
    EXPECT_EQ(rig.call("plugin:resources|close", {{"rid", 1002}}, other), "null");
    // The refused close from `other` left the image in place, so its own web view can still close
    // it.
    EXPECT_EQ(rig.call("plugin:resources|close", {{"rid", 1000}}), "null");
    // Only images answer the image commands.
    struct NotAnImage : Resource {};
    rig.tables->web_view("main")->add(std::make_shared<NotAnImage>());  // 1003
    // A resource of another type gets the same answer as an id that does not exist.
    EXPECT_EQ(rig.call("plugin:image|size", {{"rid", 1003}}), "!The resource id 1003 is invalid.");
}

TEST(ImageGroup, AnswersTheUnsupportedDecodersWithTheirTexts) {
    ImageRig rig;
    EXPECT_EQ(rig.call("plugin:image|from_bytes", {{"bytes", {1, 2}}}),
              std::string("!") + kFromBytesUnsupported);
    // The payload is an array without any named argument, and the answer is still the unsupported
    // text, not one about a missing key.
    EXPECT_EQ(rig.call("plugin:image|from_path", Json::array()),
              std::string("!") + kFromPathUnsupported);
}

TEST(ImageGroup, HandsOutTheDefaultIconAsAnImageOfTheCaller) {
    ImageRig rig;
    EXPECT_EQ(rig.call("plugin:app|default_window_icon", Json::object()), "1000");
    EXPECT_EQ(rig.call("plugin:app|default_window_icon", Json::object()), "1001");
    // The default icon goes through the ordinary image commands once it has an id in the caller's
    // table.
    EXPECT_EQ(rig.call("plugin:image|size", {{"rid", 1000}}), "{\"width\":2,\"height\":2}");
    // Closing one id leaves the icon behind the other.
    EXPECT_EQ(rig.call("plugin:resources|close", {{"rid", 1000}}), "null");
    EXPECT_EQ(rig.call("plugin:image|rgba", {{"rid", 1001}}),
              "[127,127,127,127,127,127,127,127,127,127,127,127,127,127,127,127]");
}

TEST(ImageGroup, ReadsBackLargeImagesAsTheyWereSent) {
    ImageRig rig;
    Json bytes = Json::array();
    // 500 x 50 pixels at 4 bytes are exactly these 100,000 bytes, and `i % 256` runs through every
    // byte value. The comparison is on the whole JSON text, so a byte lost, added or changed
    // anywhere shows.
    for (int i = 0; i < 100000; ++i) {
        bytes.push_back(i % 256);
    }
    ASSERT_EQ(rig.call("plugin:image|new", {{"rgba", bytes}, {"width", 500}, {"height", 50}}),
              "1000");
    EXPECT_EQ(rig.call("plugin:image|rgba", {{"rid", 1000}}), bytes.dump());
}

}  // namespace
}  // namespace veltrum::commands
