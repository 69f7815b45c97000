// Accelerators as Windows binds and shows them.
#include "platform/win32/win32_accelerator.h"

#include <string_view>

namespace veltrum::platform::win32 {
namespace {

// One row of the lookup table. Codes are compared whole and case-sensitively, and the views point
// at string literals, so they stay valid for the life of the program.
struct NamedKey {
    std::string_view code;
    WORD key;
};

// Virtual keys of the key code names that are not made by rule. Codes missing here have no
// virtual key on Windows.
constexpr NamedKey kVirtualKeys[] = {
    {"Backquote", VK_OEM_3},
    {"Backslash", VK_OEM_5},
    {"BracketLeft", VK_OEM_4},
    {"BracketRight", VK_OEM_6},
    {"Comma", VK_OEM_COMMA},
    {"Equal", VK_OEM_PLUS},
    {"Minus", VK_OEM_MINUS},
    {"Period", VK_OEM_PERIOD},
    {"Quote", VK_OEM_7},
    {"Semicolon", VK_OEM_1},
    {"Slash", VK_OEM_2},
    {"IntlBackslash", VK_OEM_102},
    {"Backspace", VK_BACK},
    {"CapsLock", VK_CAPITAL},
    {"ContextMenu", VK_APPS},
    {"Enter", VK_RETURN},
    {"NumpadEnter", VK_RETURN},
    {"Space", VK_SPACE},
    {"Tab", VK_TAB},
    {"Delete", VK_DELETE},
    {"End", VK_END},
    {"Home", VK_HOME},
    {"Insert", VK_INSERT},
    {"PageDown", VK_NEXT},
    {"PageUp", VK_PRIOR},
    {"PrintScreen", VK_SNAPSHOT},
    {"ScrollLock", VK_SCROLL},
    {"Pause", VK_PAUSE},
    {"NumLock", VK_NUMLOCK},
    {"ArrowUp", VK_UP},
    {"ArrowDown", VK_DOWN},
    {"ArrowLeft", VK_LEFT},
    {"ArrowRight", VK_RIGHT},
    {"NumpadAdd", VK_ADD},
    {"NumpadDecimal", VK_DECIMAL},
    {"NumpadDivide", VK_DIVIDE},
    {"NumpadMultiply", VK_MULTIPLY},
    {"NumpadStar", VK_MULTIPLY},
    {"NumpadSubtract", VK_SUBTRACT},
    {"NumpadComma", VK_SEPARATOR},
    {"NumpadClear", VK_CLEAR},
    {"Escape", VK_ESCAPE},
    {"AudioVolumeDown", VK_VOLUME_DOWN},
    {"AudioVolumeUp", VK_VOLUME_UP},
    {"AudioVolumeMute", VK_VOLUME_MUTE},
    {"AltLeft", VK_MENU},
    {"AltRight", VK_MENU},
    {"ControlLeft", VK_CONTROL},
    {"ControlRight", VK_CONTROL},
    {"ShiftLeft", VK_SHIFT},
    {"ShiftRight", VK_SHIFT},
    {"MetaLeft", VK_LWIN},
    {"MetaRight", VK_RWIN},
    {"Convert", VK_CONVERT},
    {"NonConvert", VK_NONCONVERT},
    {"KanaMode", VK_KANA},
    {"Lang1", VK_HANGUL},
    {"Lang2", VK_HANJA},
    {"Help", VK_HELP},
    {"Select", VK_SELECT},
    {"BrowserBack", VK_BROWSER_BACK},
    {"BrowserFavorites", VK_BROWSER_FAVORITES},
    {"BrowserForward", VK_BROWSER_FORWARD},
    {"BrowserHome", VK_BROWSER_HOME},
    {"BrowserRefresh", VK_BROWSER_REFRESH},
    {"BrowserSearch", VK_BROWSER_SEARCH},
    {"BrowserStop", VK_BROWSER_STOP},
    {"LaunchApp1", VK_LAUNCH_APP1},
    {"LaunchApp2", VK_LAUNCH_APP2},
    {"LaunchMail", VK_LAUNCH_MAIL},
    {"MediaPlayPause", VK_MEDIA_PLAY_PAUSE},
    {"MediaSelect", VK_LAUNCH_MEDIA_SELECT},
    {"MediaStop", VK_MEDIA_STOP},
    {"MediaTrackNext", VK_MEDIA_NEXT_TRACK},
    {"MediaTrackPrevious", VK_MEDIA_PREV_TRACK},
    {"Sleep", VK_SLEEP},
};

// Tries the patterned names first (letters, digits, numpad digits, function keys) and then scans
// the table, so a name that fits no pattern still gets its chance there. The mapping cannot be
// reversed: "Enter" and "NumpadEnter" both give VK_RETURN, and the left and right Shift, Ctrl and
// Alt codes each collapse into one key, so a binding cannot tell such pairs apart.
std::optional<WORD> virtual_key(std::string_view code) {
    // The virtual keys of letters and digits equal their ASCII codes, so "KeyQ" gives 'Q' (0x51)
    // and "Digit7" gives '7' (0x37). The size test comes first and keeps the index in range.
    if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z') {
        return static_cast<WORD>(code[3]);
    }
    if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9') {
        return static_cast<WORD>(code[5]);
    }
    // "Numpad7" gives VK_NUMPAD0 + 7, a different key from "Digit7". Longer names such as
    // "NumpadAdd" fail the size test and are found in the table.
    if (code.size() == 7 && code.starts_with("Numpad") && code[6] >= '0' && code[6] <= '9') {
        return static_cast<WORD>(VK_NUMPAD0 + (code[6] - '0'));
    }
    if (code.size() >= 2 && code.size() <= 3 && code[0] == 'F') {
        int number = 0;
        for (char c : code.substr(1)) {
            if (c < '0' || c > '9') {
                // Drops the digits read so far, since zero fails the range check below; "F1x" is
                // thus no function key.
                number = 0;
                break;
            }
            number = number * 10 + (c - '0');
        }
        // "F12" is read as 1, then 1 * 10 + 2 = 12, and gives VK_F1 + 11. "F0" and "F25" fall out
        // of the range, match no table row and end as nothing.
        if (number >= 1 && number <= 24) {
            return static_cast<WORD>(VK_F1 + number - 1);
        }
    }
    for (const auto& entry : kVirtualKeys) {
        if (entry.code == code) {
            return entry.key;
        }
    }
    return std::nullopt;
}

// The modifiers as the accelerator reader writes them before the key (Shift, Ctrl, Alt,
// Super), so that the key's own label can be taken from behind them.
std::string reader_prefix(uint8_t modifiers) {
    // The order here must stay that of the reader, not that of the menu text: Ctrl with Shift
    // gives "Shift+Ctrl+". With another order accelerator_text would find no match and show the
    // modifiers twice.
    std::string prefix;
    if (modifiers & kModShift) {
        prefix += "Shift+";
    }
    if (modifiers & kModCtrl) {
        prefix += "Ctrl+";
    }
    if (modifiers & kModAlt) {
        prefix += "Alt+";
    }
    if (modifiers & kModSuper) {
        prefix += "Super+";
    }
    return prefix;
}

}  // namespace

// The key decides whether there is a binding at all; modifiers alone never make it fail. The flags
// start from FVIRTKEY, and the modifiers are added to it with OR, because without that flag
// Windows would read the key as a character code.
std::optional<KeyBinding> key_binding(const Accelerator& accelerator) {
    auto key = virtual_key(accelerator.code);
    if (!key) {
        return std::nullopt;
    }
    KeyBinding binding;
    binding.key = *key;
    if (accelerator.modifiers & kModCtrl) {
        binding.flags |= FCONTROL;
    }
    if (accelerator.modifiers & kModShift) {
        binding.flags |= FSHIFT;
    }
    if (accelerator.modifiers & kModAlt) {
        binding.flags |= FALT;
    }
    // Kept outside the flags, so code that matches on key and flags alone would also accept the
    // combination without the Windows key.
    binding.windows_key = (accelerator.modifiers & kModSuper) != 0;
    return binding;
}

// Rebuilds the label in the menu's order. For Ctrl and Shift with the label "Shift+Ctrl+S", the
// prefix "Shift+Ctrl+" is cut off, "S" remains, and the result is "Ctrl+Shift+S".
std::string accelerator_text(const Accelerator& accelerator) {
    std::string key = accelerator.label;
    const std::string prefix = reader_prefix(accelerator.modifiers);
    // A label that does not begin with the prefix is kept whole and still gets the modifiers in
    // front.
    if (key.starts_with(prefix)) {
        key.erase(0, prefix.size());
    }
    std::string text;
    if (accelerator.modifiers & kModCtrl) {
        text += "Ctrl+";
    }
    if (accelerator.modifiers & kModShift) {
        text += "Shift+";
    }
    if (accelerator.modifiers & kModAlt) {
        text += "Alt+";
    }
    if (accelerator.modifiers & kModSuper) {
        text += "Windows+";
    }
    return text + key;
}

}  // namespace veltrum::platform::win32
