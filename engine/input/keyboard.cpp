/*
 * Derives per-key edges and modifier bytes from the keyboard device's polled state. Update shifts
 * down into prev, lets PollDevice refill down, then compares the two arrays.
 */
#include "engine/input/keyboard.h"

#include <cstring>

namespace orm {

Keyboard_c::Keyboard_c() { ClearState(); }

void Keyboard_c::ClearState() {
    std::memset(down, 0, sizeof(down));
    std::memset(prev, 0, sizeof(prev));
    std::memset(pressed, 0, sizeof(pressed));
    std::memset(released, 0, sizeof(released));
    shift = lshift = rshift = ctrl = lctrl = rctrl = alt = lalt = ralt = 0;
    text.clear();
}

bool Keyboard_c::AnyPressed(i32 first) const {
    // A negative start is clamped to 0; the default start of 1 skips scan code 0.
    for (i32 i = first < 0 ? 0 : first; i < kKeys; ++i)
        if (pressed[i]) return true;
    return false;
}

void Keyboard_c::Update(f32 dt) {
    (void)dt;
    // These copies are taken before prev is overwritten, so a failed poll can put both arrays
    // back.
    u8 keptDown[kKeys], keptPrev[kKeys];
    std::memcpy(keptDown, down, sizeof(down));
    std::memcpy(keptPrev, prev, sizeof(prev));
    std::memcpy(prev, down, sizeof(down));
    // Cleared so that PollDevice only needs to set the keys that are down.
    std::memset(down, 0, sizeof(down));
    if (!PollDevice()) {
        // A failed read keeps the last state and reports no edges.
        std::memcpy(down, keptDown, sizeof(down));
        std::memcpy(prev, keptPrev, sizeof(prev));
        std::memset(pressed, 0, sizeof(pressed));
        std::memset(released, 0, sizeof(released));
        return;
    }
    for (i32 i = 0; i < kKeys; ++i) {
        pressed[i] = (down[i] && !prev[i]) ? 1 : 0;
        released[i] = (prev[i] && !down[i]) ? 1 : 0;
    }
    // The modifier bytes read the new down array, so they follow the same poll as the edges.
    lshift = down[kScanLShift] ? 1 : 0;
    rshift = down[kScanRShift] ? 1 : 0;
    shift = (lshift || rshift) ? 1 : 0;
    lctrl = down[kScanLControl] ? 1 : 0;
    rctrl = down[kScanRControl] ? 1 : 0;
    ctrl = (lctrl || rctrl) ? 1 : 0;
    lalt = down[kScanLAlt] ? 1 : 0;
    ralt = down[kScanRAlt] ? 1 : 0;
    alt = (lalt || ralt) ? 1 : 0;
}

}  // namespace orm
