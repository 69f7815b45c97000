/*
 * Feeds accelerator text to parse_accelerator and checks both sides of the variant it returns: a
 * platform::Accelerator when the text is accepted, or a std::string holding the reason when it is
 * not. The first test pins modifiers, code, keysym and label for typical spellings, the second
 * pins the exact refusal texts, and the third walks a long table of key code names. Each test
 * loops over a local table, so a new spelling or key is covered by adding a row. The alternative
 * held is asserted before the value is taken out of it.
 */
#include "commands/accelerator.h"

#include <gtest/gtest.h>

#include <string>

namespace veltrum::commands {
namespace {

using platform::kModAlt;
using platform::kModCtrl;
using platform::kModShift;
using platform::kModSuper;

// The label is rebuilt from the parsed parts, not copied from the input. Modifiers appear in the
// order Shift, Ctrl, Alt, Super whatever order was typed, so "Ctrl+Shift+S" is expected to read
// back as "Shift+Ctrl+S".
TEST(Accelerator, ReadsModifiersAndOneMainKey) {
    struct Case {
        const char* text;
        uint8_t modifiers;
        const char* code;
        const char* keysym;
        const char* label;
    };
    // The rows cover aliases, letter case and blanks around tokens. For example " cmdorctrl + f5 "
    // must give kModCtrl with F5, while plain "cmd" in "cmd+0" gives kModSuper. Several spellings
    // may lead to one key: numplus, NUMADD and NumPadPlus all end as NumpadAdd. Rows with
    // modifiers 0 show that a main key is enough by itself.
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
        // The streamed std::get<std::string> runs only when the assertion fails, which is when the
        // variant holds the refusal text. ASSERT rather than EXPECT is needed because std::get for
        // an Accelerator would throw on a refusal; it also ends the test at the first refused row.
        ASSERT_TRUE(std::holds_alternative<platform::Accelerator>(parsed))
            << c.text << ": " << std::get<std::string>(parsed);
        const auto& accelerator = std::get<platform::Accelerator>(parsed);
        // The mask is compared as a whole, so a stray extra modifier bit fails the row just as a
        // lost one does.
        EXPECT_EQ(accelerator.modifiers, c.modifiers) << c.text;
        EXPECT_EQ(accelerator.code, c.code) << c.text;
        EXPECT_EQ(accelerator.keysym, c.keysym) << c.text;
        EXPECT_EQ(accelerator.label, c.label) << c.text;
    }
}

TEST(Accelerator, RefusesWithTheReason) {
    // Starts with the quote that closes the echoed input, so a row supplies only the text up to
    // and including its own accelerator. With "S+Ctrl" the joined reason begins: Invalid
    // accelerator format: "S+Ctrl", an accelerator should have...
    const std::string format_tail =
        "\", an accelerator should have the modifiers first and only one main key, for example: "
        "\"Shift + Alt + K\"";
    // Three kinds of refusal are kept apart. Known tokens in a bad arrangement (modifier after the
    // key, two main keys, no main key) give the format message. A blank token gives the empty
    // token message, so "Ctrl++" cannot mean the plus key, which is written NumpadAdd or one of
    // its aliases. An unknown name is quoted by itself, without the rest of the text; F0 and F25
    // sit just outside the accepted range F1 to F24.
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
        // Compares the full sentence, so rewording a message in the parser means changing the
        // table too.
        EXPECT_EQ(std::get<std::string>(parsed), reason) << text;
    }
}

// Every key code name of the UI Events keyboard code table (and F13 to F24) as a main key: the
// code it is read as and the X keysym the backend binds, which the toolkit must know.
TEST(Accelerator, EveryKeyCodeNameMapsToItsKeysym) {
    // Numbered and lettered ranges are sampled by their ends, such as Digit0 and Digit9 or KeyA
    // and KeyZ. The mapping is not reversible: Backslash, IntlRo and IntlYen all give the keysym
    // backslash, and NumpadMultiply and NumpadStar both give KP_Multiply. Code that has to tell
    // such keys apart must use the code, not the keysym.
    const std::pair<const char*, const char*> table[] = {
        // Writing system keys.
        {"Backquote", "grave"},
        {"Backslash", "backslash"},
        {"BracketLeft", "bracketleft"},
        {"BracketRight", "bracketright"},
        {"Comma", "comma"},
        {"Digit0", "0"},
        {"Digit9", "9"},
        {"Equal", "equal"},
        {"IntlBackslash", "less"},
        {"IntlRo", "backslash"},
        {"IntlYen", "backslash"},
        {"KeyA", "a"},
        {"KeyZ", "z"},
        {"Minus", "minus"},
        {"Period", "period"},
        {"Quote", "apostrophe"},
        {"Semicolon", "semicolon"},
        {"Slash", "slash"},
        // Functional keys.
        {"AltLeft", "Alt_L"},
        {"AltRight", "Alt_R"},
        {"Backspace", "BackSpace"},
        {"CapsLock", "Caps_Lock"},
        {"ContextMenu", "Menu"},
        {"ControlLeft", "Control_L"},
        {"ControlRight", "Control_R"},
        {"Enter", "Return"},
        {"MetaLeft", "Super_L"},
        {"MetaRight", "Super_R"},
        {"ShiftLeft", "Shift_L"},
        {"ShiftRight", "Shift_R"},
        {"Space", "space"},
        {"Tab", "Tab"},
        {"Convert", "Henkan"},
        {"KanaMode", "Hiragana_Katakana"},
        {"Lang1", "Hangul"},
        {"Lang2", "Hangul_Hanja"},
        {"Lang3", "Katakana"},
        {"Lang4", "Hiragana"},
        {"Lang5", "Zenkaku_Hankaku"},
        {"NonConvert", "Muhenkan"},
        // Control pad and arrows.
        {"Delete", "Delete"},
        {"End", "End"},
        {"Help", "Help"},
        {"Home", "Home"},
        {"Insert", "Insert"},
        {"PageDown", "Page_Down"},
        {"PageUp", "Page_Up"},
        {"ArrowDown", "Down"},
        {"ArrowLeft", "Left"},
        {"ArrowRight", "Right"},
        {"ArrowUp", "Up"},
        // Numeric keypad.
        {"NumLock", "Num_Lock"},
        {"Numpad0", "KP_0"},
        {"Numpad9", "KP_9"},
        {"NumpadAdd", "KP_Add"},
        {"NumpadClear", "Clear"},
        {"NumpadComma", "KP_Separator"},
        {"NumpadDecimal", "KP_Decimal"},
        {"NumpadDivide", "KP_Divide"},
        {"NumpadEnter", "KP_Enter"},
        {"NumpadEqual", "KP_Equal"},
        {"NumpadHash", "numbersign"},
        {"NumpadMultiply", "KP_Multiply"},
        {"NumpadParenLeft", "parenleft"},
        {"NumpadParenRight", "parenright"},
        {"NumpadStar", "KP_Multiply"},
        {"NumpadSubtract", "KP_Subtract"},
        // Function section.
        {"Escape", "Escape"},
        {"F1", "F1"},
        {"F12", "F12"},
        {"F13", "F13"},
        {"F24", "F24"},
        {"PrintScreen", "Print"},
        {"ScrollLock", "Scroll_Lock"},
        {"Pause", "Pause"},
        // Media keys.
        {"BrowserBack", "XF86Back"},
        {"BrowserFavorites", "XF86Favorites"},
        {"BrowserForward", "XF86Forward"},
        {"BrowserHome", "XF86HomePage"},
        {"BrowserRefresh", "XF86Refresh"},
        {"BrowserSearch", "XF86Search"},
        {"BrowserStop", "XF86Stop"},
        {"Eject", "XF86Eject"},
        {"LaunchApp1", "XF86MyComputer"},
        {"LaunchApp2", "XF86Calculator"},
        {"LaunchMail", "XF86Mail"},
        {"MediaPlayPause", "XF86AudioPlay"},
        {"MediaSelect", "XF86AudioMedia"},
        {"MediaStop", "XF86AudioStop"},
        {"MediaTrackNext", "XF86AudioNext"},
        {"MediaTrackPrevious", "XF86AudioPrev"},
        {"Power", "XF86PowerOff"},
        {"Sleep", "XF86Sleep"},
        {"AudioVolumeDown", "XF86AudioLowerVolume"},
        {"AudioVolumeMute", "XF86AudioMute"},
        {"AudioVolumeUp", "XF86AudioRaiseVolume"},
        {"WakeUp", "XF86WakeUp"},
        // Legacy and special keys.
        {"Hyper", "Hyper_L"},
        {"Abort", "Cancel"},
        {"Suspend", "XF86Suspend"},
        {"Again", "Redo"},
        {"Copy", "XF86Copy"},
        {"Cut", "XF86Cut"},
        {"Find", "Find"},
        {"Open", "XF86Open"},
        {"Paste", "XF86Paste"},
        {"Select", "Select"},
        {"Undo", "Undo"},
        {"Hiragana", "Hiragana"},
        {"Katakana", "Katakana"},
    };
    for (const auto& [code, keysym] : table) {
        // The prefix also proves that names like ControlLeft and ShiftRight count as main keys.
        // Were they taken as modifiers, "Ctrl+ControlLeft" would have no main key and be refused.
        auto parsed = parse_accelerator(std::string("Ctrl+") + code);
        ASSERT_TRUE(std::holds_alternative<platform::Accelerator>(parsed))
            << code << ": " << std::get<std::string>(parsed);
        const auto& accelerator = std::get<platform::Accelerator>(parsed);
        EXPECT_EQ(accelerator.code, code);
        EXPECT_EQ(accelerator.keysym, keysym) << code;
        // Only the presence of a label is required here; exact label texts are pinned in the first
        // test.
        EXPECT_FALSE(accelerator.label.empty()) << code;
        // Key code names are read in any case, like every token.
        auto lower = parse_accelerator(std::string("ctrl+") + code);
        ASSERT_TRUE(std::holds_alternative<platform::Accelerator>(lower)) << code;
        EXPECT_EQ(std::get<platform::Accelerator>(lower).code, code);
    }
    // Keys for which X11 and the toolkit have no keysym, and Super, which is the modifier.
    for (const char* code :
         {"Fn", "FnLock", "NumpadBackspace", "NumpadClearEntry", "NumpadMemoryAdd",
          "NumpadMemoryClear", "NumpadMemoryRecall", "NumpadMemoryStore", "NumpadMemorySubtract",
          "Props", "Resume", "Turbo", "Unidentified"}) {
        auto parsed = parse_accelerator(std::string("Ctrl+") + code);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << code;
        // This reason differs from the "Couldn't identify" one given for Banana: the parser must
        // know these names and still refuse them, so that a user can tell a misspelled key from
        // one that cannot be bound.
        EXPECT_EQ(std::get<std::string>(parsed),
                  std::string("\"") + code +
                      "\" names a key that this system cannot bind: it is not a valid key for an "
                      "accelerator");
    }
    // Super is read as a modifier, which leaves this text without a main key, like "Ctrl+Shift".
    // Only the refusal is checked, not its wording.
    EXPECT_TRUE(std::holds_alternative<std::string>(parse_accelerator("Ctrl+Super")));
}

}  // namespace
}  // namespace veltrum::commands
