/*
 * Drives one SDL game controller as a pad slot. The constructor opens it by device index, Poll
 * copies the sticks, buttons and triggers into the pad's axes and buttons, and SetRumble turns the
 * 0..1 motor strengths into 16-bit speeds that it sends at once. Poll sends a lasting rumble again
 * before SDL's duration runs out. Release stops a running rumble before closing the controller,
 * and the destructor calls it.
 */
#include "engine/input/sdl/sdl_gamepad.h"

#include <SDL.h>

#include <cmath>

#include "engine/core/float_to_int.h"
#include "engine/input/input_system.h"

namespace orm {
namespace {

struct ButtonCode_s {
    SDL_GameControllerButton button;
    i32 code;
};
// Poll walks this table, so a button left out of it is never read.
constexpr ButtonCode_s kButtons[] = {
    {SDL_CONTROLLER_BUTTON_A, kPadA},
    {SDL_CONTROLLER_BUTTON_B, kPadB},
    {SDL_CONTROLLER_BUTTON_X, kPadX},
    {SDL_CONTROLLER_BUTTON_Y, kPadY},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kPadDpadLeft},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kPadDpadRight},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, kPadDpadUp},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kPadDpadDown},
    {SDL_CONTROLLER_BUTTON_START, kPadStart},
    {SDL_CONTROLLER_BUTTON_BACK, kPadBack},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kPadLeftShoulder},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kPadRightShoulder},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, kPadLeftStick},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, kPadRightStick},
};

// SDL keeps a rumble for at most 0xFFFF ms; a lasting one is sent again
// well before that.
constexpr u32 kRumbleDurationMs = 0xFFFF;
constexpr u32 kRumbleRefreshMs = 30000;

// Scales 0..1 to 0..65535 and truncates: 0.5 gives 32767.5, which becomes 32767. NaN or a negative
// value gives 0, and anything above 1 is capped at 65535.
u16 MotorSpeed(f32 value) {
    const f64 v = std::trunc(static_cast<f64>(value) * 65535.0);
    return static_cast<u16>(std::isnan(v) || v < 0.0 ? 0.0 : v > 65535.0 ? 65535.0 : v);
}

}  // namespace

SdlGamepad_c::SdlGamepad_c(InputSystem_c* system, i32 deviceIndex) : m_system(system) {
    isXInput = 1;
    m_controller = SDL_GameControllerOpen(deviceIndex);
    // If the open failed, the instance id stays -1; RescanPads compares the id to tell whether a
    // controller already has a slot.
    if (m_controller) m_instanceId = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(m_controller));
}

SdlGamepad_c::~SdlGamepad_c() { Release(); }

void SdlGamepad_c::Release() {
    if (m_controller) {
        // Sends a stop only when a non-zero speed was last sent.
        if (m_low || m_high) SDL_GameControllerRumble(m_controller, 0, 0, 0);
        SDL_GameControllerClose(m_controller);
    }
    m_controller = nullptr;
    m_low = m_high = 0;
}

void SdlGamepad_c::SendRumble() {
    if (!m_controller) return;
    SDL_GameControllerRumble(m_controller, m_low, m_high, kRumbleDurationMs);
    // Poll measures its resend interval from this time.
    m_rumbleSentAt = SDL_GetTicks();
}

void SdlGamepad_c::SetRumble(f32 low, f32 high, f32 seconds) {
    Gamepad_c::SetRumble(low, high, seconds);
    m_low = MotorSpeed(low);
    m_high = MotorSpeed(high);
    SendRumble();
}

void SdlGamepad_c::Poll() {
    if (!m_controller || (m_system && (m_system->flags & InputSystem_c::kNoPads))) return;
    if (!SDL_GameControllerGetAttached(m_controller)) return;
    connected = 1;
    const f64 deadZone = m_system ? static_cast<f64>(m_system->deadZone) : 0.1;
    // With the fallback dead zone of 0.1, this gives 0.1 * 32767 = 3276.7, truncated to 3276.
    const i32 threshold = TruncateToInt(deadZone * 32767.0);
    auto stick = [&](SDL_GameControllerAxis axis, bool upIsPositive) {
        i32 v = SDL_GameControllerGetAxis(m_controller, axis);
        // The y axes are negated so that up reads positive; negating -32768 gives 32768, which the
        // clamp below brings back to the symmetric ±32767.
        if (upIsPositive) v = -v;
        if (v > 32767) v = 32767;
        if (v < -32767) v = -32767;
        // A reading counts only when its size is strictly above the threshold. At 3276, a reading
        // of 3277 gives about 0.1, while 3276 gives 0.
        return (v > threshold || -v > threshold) ? static_cast<f32>(v / 32767.0) : 0.0f;
    };
    axes[kAxisLeftX] = stick(SDL_CONTROLLER_AXIS_LEFTX, false);
    axes[kAxisLeftY] = stick(SDL_CONTROLLER_AXIS_LEFTY, true);
    axes[kAxisRightX] = stick(SDL_CONTROLLER_AXIS_RIGHTX, false);
    axes[kAxisRightY] = stick(SDL_CONTROLLER_AXIS_RIGHTY, true);
    for (const ButtonCode_s& b : kButtons)
        buttons[b.code] = SDL_GameControllerGetButton(m_controller, b.button) ? 1 : 0;
    // The triggers act as digital buttons: any non-zero reading is a press.
    buttons[kPadLeftTrigger] = SDL_GameControllerGetAxis(m_controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT) != 0 ? 1 : 0;
    buttons[kPadRightTrigger] = SDL_GameControllerGetAxis(m_controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) != 0 ? 1 : 0;
    // The unsigned subtraction still gives the elapsed time after SDL's tick counter wraps.
    // Resending every 30000 ms keeps the rumble well inside its 0xFFFF ms duration.
    if ((m_low || m_high) && SDL_GetTicks() - m_rumbleSentAt >= kRumbleRefreshMs) SendRumble();
}

}  // namespace orm
