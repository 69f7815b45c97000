/*
 * Checks the Z85 coding in both directions, where four bytes become five characters, and the
 * inputs that yield no result.
 */
#include <gtest/gtest.h>

#include <array>

#include "base/z85.h"

namespace veltrum::z85 {
namespace {

TEST(Z85, EncodesTheReferenceVector) {
    const std::array<std::byte, 8> bytes = {std::byte{0x86}, std::byte{0x4F}, std::byte{0xD2},
                                            std::byte{0x6F}, std::byte{0xB5}, std::byte{0x59},
                                            std::byte{0xF7}, std::byte{0x5B}};
    EXPECT_EQ(encode(bytes), "HelloWorld");
    auto decoded = decode("HelloWorld");
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(std::equal(decoded->begin(), decoded->end(), bytes.begin(), bytes.end()));
}

TEST(Z85, RefusesLengthsThatAreNotWholeGroups) {
    // Three bytes do not fill a group of four, just as the four characters of "Hell" do not fill
    // one of five.
    const std::array<std::byte, 3> bytes{};
    EXPECT_FALSE(encode(bytes));
    EXPECT_FALSE(decode("Hell"));
    EXPECT_FALSE(decode("Hell~"));  // not in the alphabet
    EXPECT_FALSE(decode("%nSc1"));  // above 2^32 - 1
}

}  // namespace
}  // namespace veltrum::z85
