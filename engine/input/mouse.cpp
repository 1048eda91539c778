/*
 * Turns the mouse device's polled buttons into press and release edges on each update, and keeps
 * the previous position.
 */
#include "engine/input/mouse.h"

#include <cstring>

namespace orm {

Mouse_c::Mouse_c() { ClearState(); }

void Mouse_c::ClearState() {
    valid = 0;
    std::memset(down, 0, sizeof(down));
    std::memset(prev, 0, sizeof(prev));
    std::memset(pressed, 0, sizeof(pressed));
    std::memset(released, 0, sizeof(released));
    dx = dy = wheel = 0.0f;
    wheelSteps = 0;
}

void Mouse_c::Update() {
    prevX = x;
    prevY = y;
    std::memcpy(prev, down, sizeof(down));
    std::memset(down, 0, sizeof(down));
    valid = 0;
    // After a failed poll down stays all zero, so a button still held at the next good poll
    // reports pressed again.
    if (!PollDevice()) {
        // Unread, the mouse reads as up with no edges.
        std::memset(pressed, 0, sizeof(pressed));
        std::memset(released, 0, sizeof(released));
        return;
    }
    valid = 1;
    for (i32 i = 0; i < kButtons; ++i) {
        pressed[i] = (down[i] && !prev[i]) ? 1 : 0;
        released[i] = (prev[i] && !down[i]) ? 1 : 0;
    }
}

}  // namespace orm
