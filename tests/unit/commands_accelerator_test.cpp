#include "commands/accelerator.h"

#include <gtest/gtest.h>

namespace veltrum::commands {
namespace {

using platform::kModAlt;
using platform::kModCtrl;
using platform::kModShift;
using platform::kModSuper;

TEST(Accelerator, ReadsModifiersAndOneMainKey) {
    struct Case {
        const char* text;
        uint8_t modifiers;
        const char* code;
        const char* keysym;
        const char* label;
    };
    const Case cases[] = {
        {"Ctrl+Shift+S", kModCtrl | kModShift, "KeyS", "s", "Shift+Ctrl+S"},
        {" cmdorctrl + f5 ", kModCtrl, "F5", "F5", "Ctrl+F5"},
        {"CommandOrControl+Alt+KeyA", kModCtrl | kModAlt, "KeyA", "a", "Ctrl+Alt+A"},
        {"Option+Super+Digit1", kModAlt | kModSuper, "Digit1", "1", "Alt+Super+1"},
        {"cmd+0", kModSuper, "Digit0", "0", "Super+0"},
        {"Control+NumpadAdd", kModCtrl, "NumpadAdd", "KP_Add", "Ctrl+Num +"},
        {"Ctrl+numplus", kModCtrl, "NumpadAdd", "KP_Add", "Ctrl+Num +"},
        {"Ctrl+NUMADD", kModCtrl, "NumpadAdd", "KP_Add", "Ctrl+Num +"},
        {"Ctrl+NumPadPlus", kModCtrl, "NumpadAdd", "KP_Add", "Ctrl+Num +"},
        {"Shift+Num7", kModShift, "Numpad7", "KP_7", "Shift+Num 7"},
        {"Ctrl+;", kModCtrl, "Semicolon", "semicolon", "Ctrl+;"},
        {"Ctrl+slash", kModCtrl, "Slash", "slash", "Ctrl+/"},
        {"Ctrl+`", kModCtrl, "Backquote", "grave", "Ctrl+`"},
        {"Ctrl+=", kModCtrl, "Equal", "equal", "Ctrl+="},
        {"Ctrl+-", kModCtrl, "Minus", "minus", "Ctrl+-"},
        {"Alt+Enter", kModAlt, "Enter", "Return", "Alt+Return"},
        {"Esc", 0, "Escape", "Escape", "Escape"},
        {"PageUp", 0, "PageUp", "Page_Up", "Page Up"},
        {"ArrowLeft", 0, "ArrowLeft", "Left", "Left"},
        {"AudioVolumeUp", 0, "AudioVolumeUp", "XF86AudioRaiseVolume", "Volume Up"},
        {"F24", 0, "F24", "F24", "F24"},
        {"Q", 0, "KeyQ", "q", "Q"},
    };
    for (const auto& c : cases) {
        auto parsed = parse_accelerator(c.text);
        ASSERT_TRUE(std::holds_alternative<platform::Accelerator>(parsed))
            << c.text << ": " << std::get<std::string>(parsed);
        const auto& accelerator = std::get<platform::Accelerator>(parsed);
        EXPECT_EQ(accelerator.modifiers, c.modifiers) << c.text;
        EXPECT_EQ(accelerator.code, c.code) << c.text;
        EXPECT_EQ(accelerator.keysym, c.keysym) << c.text;
        EXPECT_EQ(accelerator.label, c.label) << c.text;
    }
}

TEST(Accelerator, RefusesWithTheReason) {
    const std::string format_tail =
        "\", an accelerator should have the modifiers first and only one main key, for example: "
        "\"Shift + Alt + K\"";
    const std::pair<const char*, std::string> cases[] = {
        {"S+Ctrl", "Invalid accelerator format: \"S+Ctrl" + format_tail},
        {"Ctrl+A+B", "Invalid accelerator format: \"Ctrl+A+B" + format_tail},
        {"Ctrl+Shift", "Invalid accelerator format: \"Ctrl+Shift" + format_tail},
        {"Ctrl++", "Found empty token while parsing accelerator: Ctrl++"},
        {"", "Found empty token while parsing accelerator: "},
        {"Ctrl+ +S", "Found empty token while parsing accelerator: Ctrl+ +S"},
        {"Ctrl+Banana", "Couldn't identify \"Banana\": it is not a valid key for an accelerator"},
        {"F25", "Couldn't identify \"F25\": it is not a valid key for an accelerator"},
        {"F0", "Couldn't identify \"F0\": it is not a valid key for an accelerator"},
        {"KeyAB", "Couldn't identify \"KeyAB\": it is not a valid key for an accelerator"},
    };
    for (const auto& [text, reason] : cases) {
        auto parsed = parse_accelerator(text);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << text;
        EXPECT_EQ(std::get<std::string>(parsed), reason) << text;
    }
}

}  // namespace
}  // namespace veltrum::commands
