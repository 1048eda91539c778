#include "engine/input/sdl/sdl_mouse.h"

#include "engine/core/float_to_int.h"
#include "engine/window/gfx_window.h"

namespace orm {

void SdlMouse_c::ClipCursor(i32 left, i32 top, i32 right, i32 bottom) {
    (void)left, (void)top;
    if (GfxWindow_c* window = GfxWindow_c::Get()) window->SetClipCursor(right != 0 && bottom != 0);
}

void SdlMouse_c::OnMotion(i32 cx, i32 cy, i32 relX, i32 relY) {
    liveX = cx;
    liveY = cy;
    motionX += static_cast<f32>(relX);
    motionY += static_cast<f32>(relY);
}

void SdlMouse_c::OnButton(i32 button, bool isDown) {
    if (button < 0 || button >= 3) return;
    liveButtons[button] = isDown ? 1 : 0;
    if (isDown) clicked[button] = 1;
}

void SdlMouse_c::OnWheel(f32 notches) { wheelSum += notches * static_cast<f32>(kWheelNotch); }

void SdlMouse_c::ReleaseAll() {
    for (i32 i = 0; i < 3; ++i) liveButtons[i] = clicked[i] = 0;
}

bool SdlMouse_c::PollDevice() {
    for (i32 i = 0; i < 3; ++i) {
        down[i] = (liveButtons[i] || clicked[i]) ? 1 : 0;
        clicked[i] = 0;
    }
    dx = motionX;
    dy = motionY;
    wheel = wheelSum;
    motionX = motionY = wheelSum = 0.0f;
    down[kMouseWheelUp] = wheel > 0.0f ? 1 : 0;
    down[kMouseWheelDown] = wheel < 0.0f ? 1 : 0;
    wheelSteps = TruncateToInt(wheel / static_cast<f32>(kWheelStep));
    x = liveX;
    y = liveY;
    return true;
}

void SdlMouse_c::SetAcquired(bool acquired) {
    if (!acquired) return;
    ClearState();
    ReleaseAll();
    motionX = motionY = wheelSum = 0.0f;
}

}  // namespace orm
