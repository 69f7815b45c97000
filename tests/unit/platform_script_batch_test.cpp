// Joining answer scripts; what the joined script does in the engine (every part runs, every
// exception is reported) is checked end to end with calls in flight on the message road.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/script_batch.h"

namespace veltrum::platform {
namespace {

TEST(JoinStatementsTest, ALonePartIsSentAsItStands) {
    const std::string part = "\nif (a) { b(1); } else { c(); } // no line break after";
    EXPECT_EQ(join_statements({part}), part);
}

TEST(JoinStatementsTest, EachPartRunsInItsOwnBlockInOrder) {
    // A part that ends in a comment must not swallow what follows it.
    const std::vector<std::string> parts = {"first(); // one", "\nsecond();", "third();"};
    const std::string joined = join_statements(parts);
    std::size_t from = 0;
    for (const auto& part : parts) {
        const std::size_t at = joined.find("try {\n" + part + "\n} catch (error) {", from);
        ASSERT_NE(at, std::string::npos) << part;
        from = at + part.size();
    }
    EXPECT_EQ(join_statements({}), "");
}

}  // namespace
}  // namespace veltrum::platform
