#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "platform/menu.h"

namespace veltrum::platform::win32 {

// How Windows binds an accelerator: a virtual key with the flags of an ACCEL entry.
struct KeyBinding {
    WORD key = 0;
    BYTE flags = FVIRTKEY;     // with FCONTROL, FSHIFT, FALT as the modifiers ask
    bool windows_key = false;  // the Windows key is held too (no ACCEL flag names it)
};

// Nothing for a key that has no virtual-key code on Windows (such an item shows its
// accelerator but cannot be chosen by it).
std::optional<KeyBinding> key_binding(const Accelerator& accelerator);

// What a Windows menu shows at the item's right: "Ctrl+", "Shift+", "Alt+" and "Windows+" in
// that order, then the key.
std::string accelerator_text(const Accelerator& accelerator);

}  // namespace veltrum::platform::win32
