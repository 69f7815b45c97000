// The backend's system services that can be checked without a display.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "app/invoke_key.h"
#include "base/z85.h"
#include "platform/platform.h"

namespace veltrum::app {
namespace {

TEST(InvokeKey, IsTwentyZ85CharactersAndNewEachTime) {
    auto system = platform::create_system();
    std::set<std::string> keys;
    for (int i = 0; i < 4; ++i) {
        auto key = make_invoke_key(*system);
        ASSERT_TRUE(key);
        EXPECT_EQ(key->size(), 20u);
        EXPECT_TRUE(std::all_of(key->begin(), key->end(), z85::is_alphabet_character)) << *key;
        keys.insert(*key);
    }
    EXPECT_EQ(keys.size(), 4u);
}

}  // namespace
}  // namespace veltrum::app
