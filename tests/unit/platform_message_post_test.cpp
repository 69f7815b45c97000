// Splitting the message channel's posts into the document's address and the page's texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/message_post.h"

namespace veltrum::platform {
namespace {

struct Case {
    const char* post;
    bool ok;
    const char* document;
    std::vector<std::string> texts;
};

TEST(SplitPostTest, SplitsAddressAndTextsOrRefusesWhole) {
    const Case cases[] = {
        {"https://h/app\n1\n{\"cmd\":1}", true, "https://h/app", {"{\"cmd\":1}"}},
        // A lone text keeps its line breaks, an empty text included.
        {"https://h/\n1\na\nb\n", true, "https://h/", {"a\nb\n"}},
        {"https://h/\n1\n", true, "https://h/", {""}},
        {"https://h/\n3\nx\n\nz", true, "https://h/", {"x", "", "z"}},
        {"\n2\na\nb", true, "", {"a", "b"}},
        // Fewer or more texts than counted, or no count at all.
        {"https://h/\n3\nx\ny", false, "", {}},
        {"https://h/\n2\nx\ny\nz", false, "", {}},
        {"https://h/\n0\n", false, "", {}},
        {"https://h/\n\nx", false, "", {}},
        {"https://h/\n+1\nx", false, "", {}},
        {"https://h/\n1x\nx", false, "", {}},
        {"https://h/\n99999999999999999999999\nx", false, "", {}},
        // A count far beyond the texts that follow is refused before anything is made of it.
        {"https://h/\n1000000000000000\nx\ny", false, "", {}},
        {"https://h/\n1", false, "", {}},
        {"no line break", false, "", {}},
    };
    for (const auto& c : cases) {
        std::string document = "before";
        std::vector<std::string> texts = {"before"};
        EXPECT_EQ(split_post(c.post, document, texts), c.ok) << c.post;
        if (c.ok) {
            EXPECT_EQ(document, c.document) << c.post;
            EXPECT_EQ(texts, c.texts) << c.post;
        } else {
            EXPECT_EQ(document, "before") << c.post;
            EXPECT_EQ(texts, std::vector<std::string>{"before"}) << c.post;
        }
    }
}

}  // namespace
}  // namespace veltrum::platform
