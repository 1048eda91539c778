// orm::Keyboard_c: the keyboard device's state, indexed by DirectInput scan
// code (DIK_*). The platform back end fills `down` when it is polled; Update
// derives the edges and the modifier bytes. A back end that receives the
// layout's text appends what the polled presses typed to `text`, which the
// keyboard reader takes once a frame.
#pragma once
#include <string>

#include "engine/core/types.h"

namespace orm {

// Scan codes of the modifier keys.
enum KeyboardScanCode_e : i32 {
    kScanEscape = 1,
    kScanBackspace = 14,
    kScanReturn = 28,
    kScanLControl = 29,
    kScanLShift = 42,
    kScanRShift = 54,
    kScanLAlt = 56,
    kScanKeypadEnter = 156,
    kScanRControl = 157,
    kScanRAlt = 184,
};

class Keyboard_c {
public:
    static constexpr i32 kKeys = 256;
    // Typed text waiting for the reader is not kept beyond this (bytes).
    static constexpr size_t kMaxTypedText = 4096;

    Keyboard_c();
    virtual ~Keyboard_c() = default;

    // The character the key types under the current layout and modifiers, or 0.
    virtual u16 CharForScanCode(i32 scan) {
        (void)scan;
        return 0;
    }
    // The virtual-key code of the key that types the character, or 0.
    virtual i32 ScanForChar(i32 character) {
        (void)character;
        return 0;
    }
    virtual void Update(f32 dt);
    virtual void ReleaseDevice() {}
    // Reads the device's keys into `down`; false when the read failed.
    virtual bool PollDevice() { return true; }
    virtual void SetAcquired(bool acquired) { (void)acquired; }

    // Every byte of state back to zero.
    void ClearState();
    bool AnyPressed(i32 first = 1) const;

    u8 down[kKeys];
    u8 prev[kKeys];
    u8 pressed[kKeys];
    u8 released[kKeys];
    u8 shift = 0, lshift = 0, rshift = 0;
    u8 ctrl = 0, lctrl = 0, rctrl = 0;
    u8 alt = 0, lalt = 0, ralt = 0;
    // UTF-8 text typed by the presses polled since the reader last took it.
    std::string text;
};

}  // namespace orm
