/*
 * Parses accelerator text such as "Shift + Alt + K" into modifier bits, a key code, a keysym and a
 * display label. parse_accelerator() splits the text at plus signs, upper-cases each token and
 * tries it first as a modifier, then as the main key. main_key() recognises letters, digits,
 * keypad digits and function keys by rule and looks up the rest in a table. Any number of
 * modifiers may come first, followed by exactly one main key; each failure returns a message
 * instead of an accelerator.
 */
#include "commands/accelerator.h"

#include <array>
#include <optional>
#include <vector>

namespace veltrum::commands {
namespace {

// One spelling of a key; several rows may lead to the same code. `name` is compared with an
// upper-cased token, so a row with lower-case letters in it would never match. `label` is the text
// shown after the modifiers. An empty `keysym` keeps the name known but makes parse_accelerator()
// refuse it.
struct KeyName {
    std::string_view name;  // upper case
    std::string_view code;
    std::string_view keysym;
    std::string_view label;
};

// Named main keys with their spellings; letters, digits, function keys and the numeric keypad
// digits are made by rule in main_key(). Every key code name of the UI Events keyboard code
// table has a row, under its own name in upper case; an X keysym is what the key types on the
// layouts it is made for (IntlRo and IntlYen type a backslash on Japanese layouts). Keys for
// which the toolkit knows no keysym have an empty one and are refused by name. "Super" stays the
// modifier; the MetaLeft and MetaRight codes name the logo keys as main keys.
constexpr KeyName kKeys[] = {
    {"`", "Backquote", "grave", "`"},
    {"BACKQUOTE", "Backquote", "grave", "`"},
    {"\\", "Backslash", "backslash", "Backslash"},
    {"BACKSLASH", "Backslash", "backslash", "Backslash"},
    {"[", "BracketLeft", "bracketleft", "["},
    {"BRACKETLEFT", "BracketLeft", "bracketleft", "["},
    {"]", "BracketRight", "bracketright", "]"},
    {"BRACKETRIGHT", "BracketRight", "bracketright", "]"},
    {",", "Comma", "comma", ","},
    {"COMMA", "Comma", "comma", ","},
    {"=", "Equal", "equal", "="},
    {"EQUAL", "Equal", "equal", "="},
    {"-", "Minus", "minus", "-"},
    {"MINUS", "Minus", "minus", "-"},
    {".", "Period", "period", "."},
    {"PERIOD", "Period", "period", "."},
    {"'", "Quote", "apostrophe", "'"},
    {"QUOTE", "Quote", "apostrophe", "'"},
    {";", "Semicolon", "semicolon", ";"},
    {"SEMICOLON", "Semicolon", "semicolon", ";"},
    {"/", "Slash", "slash", "/"},
    {"SLASH", "Slash", "slash", "/"},
    {"BACKSPACE", "Backspace", "BackSpace", "Backspace"},
    {"CAPSLOCK", "CapsLock", "Caps_Lock", "Caps Lock"},
    {"CONTEXTMENU", "ContextMenu", "Menu", "Menu"},
    {"ENTER", "Enter", "Return", "Return"},
    {"SPACE", "Space", "space", "Space"},
    {"TAB", "Tab", "Tab", "Tab"},
    {"DELETE", "Delete", "Delete", "Delete"},
    {"END", "End", "End", "End"},
    {"HOME", "Home", "Home", "Home"},
    {"INSERT", "Insert", "Insert", "Insert"},
    {"PAGEDOWN", "PageDown", "Page_Down", "Page Down"},
    {"PAGEUP", "PageUp", "Page_Up", "Page Up"},
    {"PRINTSCREEN", "PrintScreen", "Print", "Print"},
    {"SCROLLLOCK", "ScrollLock", "Scroll_Lock", "Scroll Lock"},
    {"PAUSE", "Pause", "Pause", "Pause"},
    {"NUMLOCK", "NumLock", "Num_Lock", "Num Lock"},
    {"UP", "ArrowUp", "Up", "Up"},
    {"ARROWUP", "ArrowUp", "Up", "Up"},
    {"DOWN", "ArrowDown", "Down", "Down"},
    {"ARROWDOWN", "ArrowDown", "Down", "Down"},
    {"LEFT", "ArrowLeft", "Left", "Left"},
    {"ARROWLEFT", "ArrowLeft", "Left", "Left"},
    {"RIGHT", "ArrowRight", "Right", "Right"},
    {"ARROWRIGHT", "ArrowRight", "Right", "Right"},
    {"NUMPADADD", "NumpadAdd", "KP_Add", "Num +"},
    {"NUMADD", "NumpadAdd", "KP_Add", "Num +"},
    {"NUMPADPLUS", "NumpadAdd", "KP_Add", "Num +"},
    {"NUMPLUS", "NumpadAdd", "KP_Add", "Num +"},
    {"NUMDECIMAL", "NumpadDecimal", "KP_Decimal", "Num ."},
    {"NUMPADDECIMAL", "NumpadDecimal", "KP_Decimal", "Num ."},
    {"NUMDIVIDE", "NumpadDivide", "KP_Divide", "Num /"},
    {"NUMPADDIVIDE", "NumpadDivide", "KP_Divide", "Num /"},
    {"NUMENTER", "NumpadEnter", "KP_Enter", "Num Enter"},
    {"NUMPADENTER", "NumpadEnter", "KP_Enter", "Num Enter"},
    {"NUMEQUAL", "NumpadEqual", "KP_Equal", "Num ="},
    {"NUMPADEQUAL", "NumpadEqual", "KP_Equal", "Num ="},
    {"NUMMULTIPLY", "NumpadMultiply", "KP_Multiply", "Num *"},
    {"NUMPADMULTIPLY", "NumpadMultiply", "KP_Multiply", "Num *"},
    {"NUMSUBTRACT", "NumpadSubtract", "KP_Subtract", "Num -"},
    {"NUMPADSUBTRACT", "NumpadSubtract", "KP_Subtract", "Num -"},
    {"ESCAPE", "Escape", "Escape", "Escape"},
    {"ESC", "Escape", "Escape", "Escape"},
    {"VOLUMEDOWN", "AudioVolumeDown", "XF86AudioLowerVolume", "Volume Down"},
    {"AUDIOVOLUMEDOWN", "AudioVolumeDown", "XF86AudioLowerVolume", "Volume Down"},
    {"VOLUMEUP", "AudioVolumeUp", "XF86AudioRaiseVolume", "Volume Up"},
    {"AUDIOVOLUMEUP", "AudioVolumeUp", "XF86AudioRaiseVolume", "Volume Up"},
    {"VOLUMEMUTE", "AudioVolumeMute", "XF86AudioMute", "Mute"},
    {"AUDIOVOLUMEMUTE", "AudioVolumeMute", "XF86AudioMute", "Mute"},
    // Writing system keys of other layouts.
    {"INTLBACKSLASH", "IntlBackslash", "less", "<"},
    {"INTLRO", "IntlRo", "backslash", "Ro"},
    {"INTLYEN", "IntlYen", "backslash", "Yen"},
    // Modifier and input method keys as main keys.
    {"ALTLEFT", "AltLeft", "Alt_L", "Alt L"},
    {"ALTRIGHT", "AltRight", "Alt_R", "Alt R"},
    {"CONTROLLEFT", "ControlLeft", "Control_L", "Ctrl L"},
    {"CONTROLRIGHT", "ControlRight", "Control_R", "Ctrl R"},
    {"METALEFT", "MetaLeft", "Super_L", "Super L"},
    {"METARIGHT", "MetaRight", "Super_R", "Super R"},
    {"SHIFTLEFT", "ShiftLeft", "Shift_L", "Shift L"},
    {"SHIFTRIGHT", "ShiftRight", "Shift_R", "Shift R"},
    {"CONVERT", "Convert", "Henkan", "Henkan"},
    {"NONCONVERT", "NonConvert", "Muhenkan", "Muhenkan"},
    {"KANAMODE", "KanaMode", "Hiragana_Katakana", "Kana"},
    {"LANG1", "Lang1", "Hangul", "Hangul"},
    {"LANG2", "Lang2", "Hangul_Hanja", "Hanja"},
    {"LANG3", "Lang3", "Katakana", "Katakana"},
    {"LANG4", "Lang4", "Hiragana", "Hiragana"},
    {"LANG5", "Lang5", "Zenkaku_Hankaku", "Zenkaku/Hankaku"},
    {"HELP", "Help", "Help", "Help"},
    // The numeric keypad beyond its digits and operators.
    {"NUMPADBACKSPACE", "NumpadBackspace", "", ""},
    {"NUMPADCLEAR", "NumpadClear", "Clear", "Clear"},
    {"NUMPADCLEARENTRY", "NumpadClearEntry", "", ""},
    {"NUMPADCOMMA", "NumpadComma", "KP_Separator", "Num ,"},
    {"NUMPADHASH", "NumpadHash", "numbersign", "#"},
    {"NUMPADMEMORYADD", "NumpadMemoryAdd", "", ""},
    {"NUMPADMEMORYCLEAR", "NumpadMemoryClear", "", ""},
    {"NUMPADMEMORYRECALL", "NumpadMemoryRecall", "", ""},
    {"NUMPADMEMORYSTORE", "NumpadMemoryStore", "", ""},
    {"NUMPADMEMORYSUBTRACT", "NumpadMemorySubtract", "", ""},
    {"NUMPADPARENLEFT", "NumpadParenLeft", "parenleft", "("},
    {"NUMPADPARENRIGHT", "NumpadParenRight", "parenright", ")"},
    {"NUMPADSTAR", "NumpadStar", "KP_Multiply", "Num *"},
    {"FN", "Fn", "", ""},
    {"FNLOCK", "FnLock", "", ""},
    // Media and application keys.
    {"BROWSERBACK", "BrowserBack", "XF86Back", "Back"},
    {"BROWSERFAVORITES", "BrowserFavorites", "XF86Favorites", "Favorites"},
    {"BROWSERFORWARD", "BrowserForward", "XF86Forward", "Forward"},
    {"BROWSERHOME", "BrowserHome", "XF86HomePage", "Home Page"},
    {"BROWSERREFRESH", "BrowserRefresh", "XF86Refresh", "Refresh"},
    {"BROWSERSEARCH", "BrowserSearch", "XF86Search", "Search"},
    {"BROWSERSTOP", "BrowserStop", "XF86Stop", "Stop"},
    {"EJECT", "Eject", "XF86Eject", "Eject"},
    {"LAUNCHAPP1", "LaunchApp1", "XF86MyComputer", "My Computer"},
    {"LAUNCHAPP2", "LaunchApp2", "XF86Calculator", "Calculator"},
    {"LAUNCHMAIL", "LaunchMail", "XF86Mail", "Mail"},
    {"MEDIAPLAYPAUSE", "MediaPlayPause", "XF86AudioPlay", "Play"},
    {"MEDIASELECT", "MediaSelect", "XF86AudioMedia", "Media"},
    {"MEDIASTOP", "MediaStop", "XF86AudioStop", "Stop Media"},
    {"MEDIATRACKNEXT", "MediaTrackNext", "XF86AudioNext", "Next Track"},
    {"MEDIATRACKPREVIOUS", "MediaTrackPrevious", "XF86AudioPrev", "Previous Track"},
    {"POWER", "Power", "XF86PowerOff", "Power Off"},
    {"SLEEP", "Sleep", "XF86Sleep", "Sleep"},
    {"WAKEUP", "WakeUp", "XF86WakeUp", "Wake Up"},
    // Legacy and special keys.
    {"HYPER", "Hyper", "Hyper_L", "Hyper"},
    {"TURBO", "Turbo", "", ""},
    {"ABORT", "Abort", "Cancel", "Cancel"},
    {"RESUME", "Resume", "", ""},
    {"SUSPEND", "Suspend", "XF86Suspend", "Suspend"},
    {"AGAIN", "Again", "Redo", "Redo"},
    {"COPY", "Copy", "XF86Copy", "Copy"},
    {"CUT", "Cut", "XF86Cut", "Cut"},
    {"FIND", "Find", "Find", "Find"},
    {"OPEN", "Open", "XF86Open", "Open"},
    {"PASTE", "Paste", "XF86Paste", "Paste"},
    {"PROPS", "Props", "", ""},
    {"SELECT", "Select", "Select", "Select"},
    {"UNDO", "Undo", "Undo", "Undo"},
    {"HIRAGANA", "Hiragana", "Hiragana", "Hiragana"},
    {"KATAKANA", "Katakana", "Katakana", "Katakana"},
    {"UNIDENTIFIED", "Unidentified", "", ""},
};

// Changes ASCII letters only and leaves other bytes alone, so the result does not depend on the
// locale and UTF-8 sequences survive.
std::string upper(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return result;
}

// Returns a view into the same text, without copying. A token of blanks becomes empty, which
// parse_accelerator() reports; a line break is not trimmed and so stays in the token.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// The modifier bit of a token, or 0.
uint8_t modifier(const std::string& token) {
    // Expects an upper-case token. The caller takes 0 to mean "not a modifier" and goes on to
    // main_key(), so a modifier constant must not be zero.
    if (token == "ALT" || token == "OPTION") {
        return platform::kModAlt;
    }
    // The combined spellings mean Ctrl here, while "CMD" or "COMMAND" alone means Super further
    // down.
    if (token == "CTRL" || token == "CONTROL" || token == "CMDORCTRL" || token == "CMDORCONTROL" ||
        token == "COMMANDORCTRL" || token == "COMMANDORCONTROL") {
        return platform::kModCtrl;
    }
    if (token == "SHIFT") {
        return platform::kModShift;
    }
    if (token == "SUPER" || token == "CMD" || token == "COMMAND") {
        return platform::kModSuper;
    }
    return 0;
}

// A number from 1 to `max` written in plain decimal after `prefix`, or nothing.
std::optional<int> numbered(const std::string& token, std::string_view prefix, int max) {
    // Demands one or two characters after the prefix, which also keeps the value at 99 or below,
    // so the sum cannot overflow. With prefix "F", both "F" and "F100" stop here.
    if (token.size() <= prefix.size() || token.compare(0, prefix.size(), prefix) != 0 ||
        token.size() > prefix.size() + 2) {
        return std::nullopt;
    }
    int value = 0;
    for (std::size_t i = prefix.size(); i < token.size(); ++i) {
        // Lets names that merely share the prefix fall through to the table: "FN" fails at its
        // "N".
        if (token[i] < '0' || token[i] > '9') {
            return std::nullopt;
        }
        value = value * 10 + (token[i] - '0');
    }
    // Refuses a leading zero, as in "F05". A lone "0" passes and yields 0, which main_key() turns
    // away with its own lower bound.
    if (token[prefix.size()] == '0' && token.size() > prefix.size() + 1) {
        return std::nullopt;
    }
    return value <= max ? std::optional<int>(value) : std::nullopt;
}

// Fills code, keysym and label but leaves the modifiers alone, since they were gathered earlier.
// When it returns false, `key` is unchanged.
bool main_key(const std::string& token, platform::Accelerator& key) {
    auto set = [&](std::string code, std::string keysym, std::string label) {
        key.code = std::move(code);
        key.keysym = std::move(keysym);
        key.label = std::move(label);
        return true;
    };
    // A letter: "S" or "KeyS".
    std::string_view letter = token;
    // The exact length matters: "KEYS" is cut to "S", while "KEY" or a longer word stays whole and
    // fails the one-character test below.
    if (token.size() == 4 && token.compare(0, 3, "KEY") == 0) {
        letter.remove_prefix(3);
    }
    if (letter.size() == 1 && letter[0] >= 'A' && letter[0] <= 'Z') {
        char c = letter[0];
        // The keysym is the lower-case letter although code and label use the capital: "S" gives
        // "KeyS", "s" and "S". Shift is expressed by its modifier bit alone.
        return set(std::string("Key") + c, std::string(1, static_cast<char>(c - 'A' + 'a')),
                   std::string(1, c));
    }
    // A digit: "1" or "Digit1"; a keypad digit: "Num1" or "Numpad1".
    std::string_view digit = token;
    // Works like the letter rule: "DIGIT1" is cut to "1", and both spellings give code "Digit1"
    // with keysym and label "1".
    if (token.size() == 6 && token.compare(0, 5, "DIGIT") == 0) {
        digit.remove_prefix(5);
    }
    if (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') {
        return set(std::string("Digit") + digit[0], std::string(1, digit[0]),
                   std::string(1, digit[0]));
    }
    // The length test keeps the prefixes apart, so their order does not matter: "NUMPAD1" has
    // seven characters and cannot match "NUM" plus one digit. Both "NUM1" and "NUMPAD1" give
    // "Numpad1", "KP_1" and "Num 1".
    for (std::string_view prefix : {std::string_view("NUMPAD"), std::string_view("NUM")}) {
        if (token.size() == prefix.size() + 1 && token.compare(0, prefix.size(), prefix) == 0 &&
            token.back() >= '0' && token.back() <= '9') {
            return set(std::string("Numpad") + token.back(), std::string("KP_") + token.back(),
                       std::string("Num ") + token.back());
        }
    }
    // F1 to F24, where code, keysym and label are the same text. "F0" fails the lower bound and
    // "F25" the limit inside numbered(); neither has a table row, so both end as unknown keys.
    if (auto number = numbered(token, "F", 24); number && *number >= 1) {
        std::string name = "F" + std::to_string(*number);
        return set(name, name, name);
    }
    // An exact comparison, row by row. A row with an empty keysym still counts as found, which
    // lets the caller tell a key it cannot bind from a name it does not know.
    for (const auto& entry : kKeys) {
        if (entry.name == token) {
            return set(std::string(entry.code), std::string(entry.keysym),
                       std::string(entry.label));
        }
    }
    return false;
}

// Quotes the whole accelerator, not one token, because it reports a wrong order or count of keys.
std::string format_error(std::string_view text) {
    return "Invalid accelerator format: \"" + std::string(text) +
           "\", an accelerator should have the modifiers first and only one main key, for "
           "example: \"Shift + Alt + K\"";
}

}  // namespace

// Lists table spellings only; names made by rule, such as "F5" or "KEYA", are absent. Rows without
// a keysym are included, so not every name here is accepted by parse_accelerator(). The views
// point at string literals and stay valid for the whole run.
std::vector<std::string_view> named_main_keys() {
    std::vector<std::string_view> names;
    names.reserve(std::size(kKeys));
    for (const auto& entry : kKeys) {
        names.push_back(entry.name);
    }
    return names;
}

std::variant<platform::Accelerator, std::string> parse_accelerator(std::string_view text) {
    platform::Accelerator accelerator;
    bool have_key = false;
    // The tokens are views into `text`, used only during this call; messages copy what they quote.
    std::vector<std::string_view> tokens;
    std::size_t start = 0;
    // Makes one token more than there are plus signs: "Shift + Alt + K" gives three. After a
    // trailing plus, `start` equals the text's length, which substr() allows, and the last token
    // is empty. Empty input also gives one empty token.
    while (true) {
        std::size_t plus = text.find('+', start);
        tokens.push_back(trim(text.substr(
            start, plus == std::string_view::npos ? std::string_view::npos : plus - start)));
        if (plus == std::string_view::npos) {
            break;
        }
        start = plus + 1;
    }
    // Runs over all tokens before any is interpreted, so "Foo+" is reported for its empty token
    // and not for the unknown name. It also means the plus sign itself cannot be written as a key;
    // the keypad's plus is reached by a name such as "NumpadAdd".
    for (auto token : tokens) {
        if (token.empty()) {
            return "Found empty token while parsing accelerator: " + std::string(text);
        }
    }
    for (auto token : tokens) {
        // Only the copy is upper-cased; messages quote the token in the caller's own spelling.
        std::string name = upper(token);
        if (uint8_t bit = modifier(name)) {
            // A modifier after the main key, as in "K+Shift", is a format error.
            if (have_key) {
                return format_error(text);
            }
            // Combining bits makes repeats harmless: "Ctrl+Control+K" sets the Ctrl bit once.
            accelerator.modifiers |= bit;
            continue;
        }
        // Tested before the lookup, so a second main key gives the format error even when its name
        // is unknown, as in "A+Foo".
        if (have_key) {
            return format_error(text);
        }
        if (!main_key(name, accelerator)) {
            return "Couldn't identify \"" + std::string(token) +
                   "\": it is not a valid key for an accelerator";
        }
        // Reached by table rows such as "Fn", whose name is known but which have nothing to bind.
        // Without this test an accelerator with an empty keysym would be returned as a success.
        if (accelerator.keysym.empty()) {
            return "\"" + std::string(token) +
                   "\" names a key that this system cannot bind: it is not a valid key for an "
                   "accelerator";
        }
        have_key = true;
    }
    // Catches text made of modifiers alone, such as "Ctrl+Shift".
    if (!have_key) {
        return format_error(text);
    }
    // The label as GTK writes accelerators: Shift, Ctrl, Alt, Super, then the key.
    std::string prefix;
    // The order is fixed and does not follow the input, so differently written forms of one
    // accelerator get the same label.
    if (accelerator.modifiers & platform::kModShift) {
        prefix += "Shift+";
    }
    if (accelerator.modifiers & platform::kModCtrl) {
        prefix += "Ctrl+";
    }
    if (accelerator.modifiers & platform::kModAlt) {
        prefix += "Alt+";
    }
    if (accelerator.modifiers & platform::kModSuper) {
        prefix += "Super+";
    }
    // Until here the label held only the key's own text from main_key(). For "super + shift +
    // keyk" the prefix is "Shift+Super+" and the label becomes "Shift+Super+K", with code "KeyK"
    // and keysym "k".
    accelerator.label = prefix + accelerator.label;
    return accelerator;
}

}  // namespace veltrum::commands
