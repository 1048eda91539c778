// A pad slot on SDL: one SDL game controller. Buttons map onto the pad codes,
// the triggers give codes 16 and 17 while non-zero, y axes read positive when
// pushed up; the dead zone is the input system's. Rumble goes through
// SDL_GameControllerRumble while the pad's own countdown decides when it stops.
#pragma once
#include "engine/input/gamepad.h"

struct _SDL_GameController;

namespace orm {

class InputSystem_c;

class SdlGamepad_c : public Gamepad_c {
public:
    // Opens the controller at the SDL device index; IsOpen tells whether it did.
    SdlGamepad_c(InputSystem_c* system, i32 deviceIndex);
    ~SdlGamepad_c() override;

    bool IsOpen() const { return m_controller != nullptr; }
    i32 GetInstanceId() const { return m_instanceId; }

    i32 GetKind() override { return 1; }
    void SetRumble(f32 low, f32 high, f32 seconds) override;
    void Release() override;
    void Poll() override;

    // Motor speeds last sent (0..65535).
    u16 GetLowMotor() const { return m_low; }
    u16 GetHighMotor() const { return m_high; }

private:
    void SendRumble();

    InputSystem_c* m_system;
    _SDL_GameController* m_controller = nullptr;
    i32 m_instanceId = -1;
    u16 m_low = 0;
    u16 m_high = 0;
    u32 m_rumbleSentAt = 0;
};

}  // namespace orm
