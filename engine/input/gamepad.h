// orm::Gamepad_c: one pad slot's state. Codes 0..19 are buttons (below), 164..175
// the halves of the six axes; GetInputValue reads any code as 0..1.
#pragma once
#include "engine/core/types.h"

namespace orm {

enum GamepadCode_e : i32 {
    kPadA = 0,
    kPadB = 1,
    kPadX = 2,
    kPadY = 3,
    kPadDpadLeft = 8,
    kPadDpadRight = 9,
    kPadDpadUp = 10,
    kPadDpadDown = 11,
    kPadStart = 12,
    kPadBack = 13,
    kPadLeftShoulder = 14,
    kPadRightShoulder = 15,
    kPadLeftTrigger = 16,
    kPadRightTrigger = 17,
    kPadLeftStick = 18,
    kPadRightStick = 19,
    kPadFirstAxisCode = 164,  // 164/165 left x below/above 0, 166/167 left y above/below 0,
                              // 168/169 right x, 170/171 right y, 172/173 fifth, 174/175 sixth
    kPadCodes = 176,
};

enum GamepadAxis_e : i32 { kAxisLeftX = 0, kAxisLeftY = 1, kAxisRightX = 2, kAxisRightY = 3, kAxes = 6 };

class Gamepad_c {
public:
    static constexpr i32 kUpdatesPerSecond = 60;

    Gamepad_c();
    virtual ~Gamepad_c() = default;

    virtual bool IsConfigurable() { return false; }
    // 0 a plain pad, 1 a game controller of the platform.
    virtual i32 GetKind() { return 0; }
    // Motor speeds 0..1; after `seconds` worth of updates (0: none) the rumble
    // stops. The base keeps the timeout.
    virtual void SetRumble(f32 low, f32 high, f32 seconds);
    virtual void StopRumble() { SetRumble(0.0f, 0.0f, 0.0f); }
    virtual void ResetColour() {}
    virtual void SetColour(i32 r, i32 g, i32 b) { (void)r, (void)g, (void)b; }
    virtual void Release() {}
    // Fills buttons, axes and `connected` from the device.
    virtual void Poll() {}

    // Once per input update: edges, the rumble countdown and the any-flags.
    void Update();
    // 0..1: a button's state, or the size of an axis half.
    f32 GetInputValue(i32 code) const {
        if (code < 0 || code >= kPadCodes) return 0.0f;
        if (code < kPadFirstAxisCode) return buttons[code] ? 1.0f : 0.0f;
        return AxisHalf(code);
    }
    // Release, then delete.
    void Destroy() {
        Release();
        delete this;
    }

    f32 AxisHalf(i32 code) const;

    f32 rumbleTimeLeft = 0.0f;  // seconds, 0 = no timeout
    i32 rumbleUpdatesLeft = 0;  // the same in whole updates, which the countdown counts
    f32 axes[kAxes];
    f32 prevAxes[kAxes];
    u8 buttons[kPadCodes];
    u8 pressed[kPadCodes];
    u8 released[kPadCodes];
    u8 prevButtons[kPadCodes];
    u8 connected = 0;
    u8 anyPressed = 0;
    u8 anyHeld = 0;
    u8 anyAxis = 0;
    u8 reserved = 0;
    u8 isXInput = 0;
};

}  // namespace orm
