// Accelerators as the Win32 backend binds and shows them (Windows build only; run under Wine):
// every key the reader accepts either has a virtual key or is left unbound, the texts a menu
// shows, and the texts the reader refuses.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <variant>

#include "commands/accelerator.h"
#include "platform/win32/win32_menu.h"

namespace veltrum::platform::win32 {
namespace {

// A refused text leaves the reader's message in the variant. It is recorded with ADD_FAILURE,
// which does not return, because the ASSERT macros need a void function; the caller then goes on
// with a default Accelerator.
Accelerator parsed(const std::string& text) {
    auto result = commands::parse_accelerator(text);
    if (auto* error = std::get_if<std::string>(&result)) {
        ADD_FAILURE() << text << ": " << *error;
        return {};
    }
    return std::get<Accelerator>(result);
}

// Each text is parsed once and the result goes to both key_binding and accelerator_text, so the
// bound key and the menu text are checked from the same value. The shown text has its own order:
// "Shift+Alt+Super+Ctrl+Enter" comes back as "Ctrl+Shift+Alt+Windows+Return".
TEST(Win32Accelerator, BindsTheVirtualKeyWithItsModifiersAndShowsTheWindowsText) {
    struct Case {
        std::string text;
        WORD key;
        BYTE flags;
        // Win32 accelerator flags have no bit for the Windows key, so it is carried beside them:
        // "Super+Digit1" gives plain FVIRTKEY with this set to true.
        bool windows_key;
        std::string shown;
    };
    const Case cases[] = {
        {"Ctrl+Shift+S", 'S', FVIRTKEY | FCONTROL | FSHIFT, false, "Ctrl+Shift+S"},
        {"CmdOrCtrl+KeyQ", 'Q', FVIRTKEY | FCONTROL, false, "Ctrl+Q"},
        {"alt + f4", VK_F4, FVIRTKEY | FALT, false, "Alt+F4"},
        {"Super+Digit1", '1', FVIRTKEY, true, "Windows+1"},
        {"Shift+Alt+Super+Ctrl+Enter", VK_RETURN, FVIRTKEY | FCONTROL | FSHIFT | FALT, true,
         "Ctrl+Shift+Alt+Windows+Return"},
        {"Num5", VK_NUMPAD5, FVIRTKEY, false, "Num 5"},
        {"NumpadAdd", VK_ADD, FVIRTKEY, false, "Num +"},
        {"Ctrl+;", VK_OEM_1, FVIRTKEY | FCONTROL, false, "Ctrl+;"},
        {"Ctrl+/", VK_OEM_2, FVIRTKEY | FCONTROL, false, "Ctrl+/"},
        {"F24", VK_F24, FVIRTKEY, false, "F24"},
        {"PageUp", VK_PRIOR, FVIRTKEY, false, "Page Up"},
        {"Escape", VK_ESCAPE, FVIRTKEY, false, "Escape"},
        {"VolumeUp", VK_VOLUME_UP, FVIRTKEY, false, "Volume Up"},
    };
    for (const auto& c : cases) {
        const Accelerator accelerator = parsed(c.text);
        auto binding = key_binding(accelerator);
        // Fatal, since the lines below dereference the binding.
        ASSERT_TRUE(binding) << c.text;
        EXPECT_EQ(binding->key, c.key) << c.text;
        EXPECT_EQ(binding->flags, c.flags) << c.text;
        EXPECT_EQ(binding->windows_key, c.windows_key) << c.text;
        EXPECT_EQ(accelerator_text(accelerator), c.shown) << c.text;
    }
}

TEST(Win32Accelerator, EveryNamedKeyEitherBindsOrIsShownOnly) {
    // A key without a virtual key on Windows (Props, Again, ...) is shown and not bound; none
    // may bind to nothing.
    for (auto name : commands::named_main_keys()) {
        auto result = commands::parse_accelerator(std::string(name));
        // A name the reader refuses is passed over here without a failure, so this loop says
        // nothing about which names parse.
        if (auto* accelerator = std::get_if<Accelerator>(&result)) {
            if (auto binding = key_binding(*accelerator)) {
                EXPECT_NE(binding->key, 0) << name;
            }
            EXPECT_FALSE(accelerator_text(*accelerator).empty()) << name;
        }
    }
}

// The variant must hold the error text, not an Accelerator, and that text must begin with
// error_start.
TEST(Win32Accelerator, TextsTheGrammarRefusesAreTheReadersErrors) {
    struct Case {
        std::string text;
        std::string error_start;
    };
    // The case with an embedded NUL gives its length, 7, because a plain literal would end at the
    // NUL and become the valid "Ctrl+A".
    const Case cases[] = {
        {"Ctrl++", "Found empty token while parsing accelerator: Ctrl++"},
        {"", "Found empty token while parsing accelerator: "},
        {"S+Ctrl", "Invalid accelerator format: \"S+Ctrl\""},
        {"Ctrl+A+B", "Invalid accelerator format: \"Ctrl+A+B\""},
        {"Ctrl", "Invalid accelerator format: \"Ctrl\""},
        {"Ctrl+Nope", "Couldn't identify \"Nope\""},
        {"Ctrl+\xF0\x9F\x98\x80", "Couldn't identify \"\xF0\x9F\x98\x80\""},
        {std::string("Ctrl+A\0", 7), "Couldn't identify"},
        {"F25", "Couldn't identify \"F25\""},
    };
    for (const auto& c : cases) {
        auto result = commands::parse_accelerator(c.text);
        auto* error = std::get_if<std::string>(&result);
        ASSERT_TRUE(error) << c.text;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; what follows the prefix may vary.
        EXPECT_EQ(error->rfind(c.error_start, 0), 0u) << *error;
    }
}

}  // namespace
}  // namespace veltrum::platform::win32
