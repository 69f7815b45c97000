// Every main key that an accelerator may name is bound by the backend through its keysym: the
// toolkit must know each one, or the item's accelerator would never fire.
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "commands/accelerator.h"

namespace veltrum::commands {
namespace {

TEST(AcceleratorKeysyms, EveryKeyThatIsReadHasAKeysymTheToolkitKnows) {
    std::vector<std::string> keys;
    for (std::string_view name : named_main_keys()) {
        keys.emplace_back(name);
    }
    for (char c = 'A'; c <= 'Z'; ++c) {
        keys.emplace_back(1, c);
    }
    for (int i = 0; i <= 9; ++i) {
        keys.push_back(std::to_string(i));
        keys.push_back("NUM" + std::to_string(i));
    }
    for (int i = 1; i <= 24; ++i) {
        keys.push_back("F" + std::to_string(i));
    }
    int bound = 0;
    for (const std::string& key : keys) {
        auto parsed = parse_accelerator("Ctrl+" + key);
        if (!std::holds_alternative<platform::Accelerator>(parsed)) {
            continue;  // refused by name: a key that no keysym stands for
        }
        const auto& keysym = std::get<platform::Accelerator>(parsed).keysym;
        EXPECT_NE(gdk_keyval_from_name(keysym.c_str()), static_cast<guint>(GDK_KEY_VoidSymbol))
            << key << " -> " << keysym;
        ++bound;
    }
    EXPECT_GT(bound, 100);  // the table was read at all
}

}  // namespace
}  // namespace veltrum::commands
