// The keyboard on SDL: the window pump's key events keep a live set of keys
// down (by DirectInput scan code), which each poll copies into the device
// state; characters come from SDL's key map of the current layout.
#pragma once
#include "engine/input/keyboard.h"

namespace orm {

class SdlKeyboard_c : public Keyboard_c {
public:
    SdlKeyboard_c();

    // Letters follow shift and caps lock, the keypad digits num lock; there
    // are no dead keys and no characters that need AltGr, and shifted
    // symbols are not produced (the unshifted character is).
    u16 CharForScanCode(i32 scan) override;
    i32 ScanForChar(i32 character) override;
    bool PollDevice() override;
    void SetAcquired(bool acquired) override;

    // From the window pump: an SDL scancode went down or up; `mods` is the
    // event's modifier state.
    void OnKey(i32 sdlScancode, bool isDown, u32 mods);
    // Focus went away: every key is up.
    void ReleaseAll();

    u8 live[kKeys];
    bool capsLock = false;
    bool numLock = false;
};

}  // namespace orm
