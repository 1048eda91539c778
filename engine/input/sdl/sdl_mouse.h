// The mouse on SDL: the window pump's motion, button and wheel events keep a
// live state and the motion and wheel since the last poll; each poll takes
// them into the device state. The wheel counts 120 a notch. A button pressed
// and let go between two polls (a click quicker than a frame) reads down for
// one poll, so that no click is lost.
#pragma once
#include "engine/input/mouse.h"

namespace orm {

class SdlMouse_c : public Mouse_c {
public:
    SdlMouse_c() = default;

    void ClipCursor(i32 left, i32 top, i32 right, i32 bottom) override;
    bool PollDevice() override;
    void SetAcquired(bool acquired) override;

    void OnMotion(i32 cx, i32 cy, i32 relX, i32 relY);
    // button: 0 left, 1 right, 2 middle.
    void OnButton(i32 button, bool isDown);
    void OnWheel(f32 notches);
    void SetPosition(i32 cx, i32 cy) {
        liveX = cx;
        liveY = cy;
    }
    // Focus went away: every button is up.
    void ReleaseAll();

    u8 liveButtons[3] = {0, 0, 0};
    u8 clicked[3] = {0, 0, 0};  // went down since the last poll
    i32 liveX = 0, liveY = 0;
    f32 motionX = 0.0f, motionY = 0.0f, wheelSum = 0.0f;
};

}  // namespace orm
