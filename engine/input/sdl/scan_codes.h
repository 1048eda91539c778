// The one fixed table between SDL scancodes and the DirectInput scan codes
// that the keyboard device, the action maps and the unmapped-key constants
// use (right control 157, keypad Enter 156, arrows 200-208).
#pragma once
#include "engine/core/types.h"

namespace orm {

// The DirectInput scan code of an SDL scancode, 0 when the key has none.
i32 SdlScancodeToScanCode(i32 sdlScancode);
// The SDL scancode of a DirectInput scan code, 0 (unknown) when none.
i32 ScanCodeToSdlScancode(i32 scanCode);

}  // namespace orm
