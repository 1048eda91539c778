// orm::Mouse_c: the mouse device's state. Button codes: 0 left, 1 right,
// 2 middle, 3 wheel moved up this update, 4 wheel moved down this update.
#pragma once
#include "engine/core/types.h"

namespace orm {

enum MouseCode_e : i32 {
    kMouseLeft = 0,
    kMouseRight = 1,
    kMouseMiddle = 2,
    kMouseWheelUp = 3,
    kMouseWheelDown = 4,
};

class Mouse_c {
public:
    static constexpr i32 kButtons = 5;
    // Wheel units of one notch, and of one wheel step.
    static constexpr i32 kWheelNotch = 120;
    static constexpr i32 kWheelStep = 30;

    Mouse_c();
    virtual ~Mouse_c() = default;

    virtual void Update();
    // Confines the cursor to the rectangle (client pixels); right or bottom 0
    // releases it.
    virtual void ClipCursor(i32 left, i32 top, i32 right, i32 bottom) { (void)left, (void)top, (void)right, (void)bottom; }
    virtual void ReleaseDevice() {}
    // Fills down[0..4], the motion, the wheel and the position; false when the
    // device could not be read (the base has no device).
    virtual bool PollDevice() { return false; }
    virtual void SetAcquired(bool acquired) { (void)acquired; }

    void ClearState();

    u8 valid = 0;
    u8 down[kButtons];
    u8 prev[kButtons];
    u8 pressed[kButtons];
    u8 released[kButtons];
    i32 x = 0, y = 0;          // cursor in the window's client area
    i32 prevX = 0, prevY = 0;
    f32 dx = 0.0f, dy = 0.0f;  // relative motion of the update
    f32 wheel = 0.0f;          // wheel motion of the update, kWheelNotch a notch
    i32 wheelSteps = 0;        // wheel / kWheelStep, truncated
};

}  // namespace orm
