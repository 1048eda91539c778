#include "engine/input/gamepad.h"

#include <cmath>
#include <cstring>

namespace orm {

Gamepad_c::Gamepad_c() {
    std::memset(axes, 0, sizeof(axes));
    std::memset(prevAxes, 0, sizeof(prevAxes));
    std::memset(buttons, 0, sizeof(buttons));
    std::memset(pressed, 0, sizeof(pressed));
    std::memset(released, 0, sizeof(released));
    std::memset(prevButtons, 0, sizeof(prevButtons));
}

void Gamepad_c::SetRumble(f32 low, f32 high, f32 seconds) {
    (void)low, (void)high;
    rumbleTimeLeft = seconds > 0.0f ? seconds : 0.0f;
    // Counted in whole updates, so one second is exactly 60 of them; any
    // positive time lasts at least one.
    if (!(seconds > 0.0f)) {
        rumbleUpdatesLeft = 0;
    } else {
        const f64 updates = std::nearbyint(static_cast<f64>(seconds) * kUpdatesPerSecond);
        rumbleUpdatesLeft = updates < 1.0 ? 1 : updates > 2147483647.0 ? 2147483647 : static_cast<i32>(updates);
    }
}

void Gamepad_c::Update() {
    std::memcpy(prevAxes, axes, sizeof(axes));
    std::memcpy(prevButtons, buttons, sizeof(buttons));
    std::memset(buttons, 0, sizeof(buttons));
    std::memset(axes, 0, sizeof(axes));
    connected = anyPressed = anyHeld = anyAxis = 0;
    Poll();
    if (rumbleUpdatesLeft > 0) {
        --rumbleUpdatesLeft;
        rumbleTimeLeft = static_cast<f32>(rumbleUpdatesLeft) / kUpdatesPerSecond;
        if (rumbleUpdatesLeft == 0) StopRumble();
    }
    for (f32 a : axes)
        if (a != 0.0f) anyAxis = 1;
    for (i32 i = 0; i < kPadCodes; ++i) {
        pressed[i] = (buttons[i] && !prevButtons[i]) ? 1 : 0;
        released[i] = (prevButtons[i] && !buttons[i]) ? 1 : 0;
        anyPressed |= pressed[i];
        anyHeld |= buttons[i] ? 1 : 0;
    }
}

f32 Gamepad_c::AxisHalf(i32 code) const {
    const i32 half = code - kPadFirstAxisCode;
    const f32 v = axes[half / 2];
    // X axes: the even code is the negative half. Y axes (1, 3, 5 counted from
    // left x): the even code is up, the positive half.
    const bool negativeHalf = ((half / 2) % 2 == 0) ? (half % 2 == 0) : (half % 2 == 1);
    if (negativeHalf) return v < 0.0f ? -v : 0.0f;
    return v > 0.0f ? v : 0.0f;
}

}  // namespace orm
