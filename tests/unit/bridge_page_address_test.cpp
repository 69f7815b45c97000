#include "bridge/page_address.h"

#include <gtest/gtest.h>

namespace veltrum::bridge {
namespace {

// The kept address must never answer for another text: each read answers what a fresh parse
// of its own text answers, whatever was read before it.
TEST(PageAddressTest, EveryReadAnswersForItsOwnText) {
    const char* texts[] = {
        "https://app.test", "https://app.test", "https://other.test/x?y", "not a url",
        "not a url",        "https://app.test", "https://APP.test/",      "",
        "https://app.test"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        auto read = parse_page_address(text);
        auto fresh = url::Url::parse(text);
        ASSERT_EQ(read.has_value(), fresh.has_value());
        if (read) {
            EXPECT_EQ(read->href(), fresh->href());
        }
    }
}

}  // namespace
}  // namespace veltrum::bridge
