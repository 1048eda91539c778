// The input system on SDL: the keyboard and mouse follow the events the
// window pump hands its listeners (so injected events act as real ones), and
// the pad slots hold the first four SDL game controllers. A device event
// (the engine's device-change event) makes the next update rescan the pads.
#pragma once
#include "engine/input/input_system.h"

union SDL_Event;

namespace orm {

class ChangeWindowsDeviceEvent_c;
class SdlKeyboard_c;
class SdlMouse_c;

class SdlInputSystem_c : public InputSystem_c {
public:
    SdlInputSystem_c();
    ~SdlInputSystem_c() override;

    // False when SDL's event layer cannot start.
    bool Init();
    // The devices' update, then a pad rescan when a device came or went.
    void Update(float dt) override;

    void OnDeviceChange(ChangeWindowsDeviceEvent_c* event);
    // One event as the window pump hands it over.
    void HandleEvent(const SDL_Event& event);

    u8 devicesChanged = 1;

private:
    static void OnSdlEvent(const SDL_Event& event, void* user);
    void RescanPads();

    SdlKeyboard_c* m_keyboard = nullptr;
    SdlMouse_c* m_mouse = nullptr;
    bool m_eventsStarted = false;
    bool m_padsStarted = false;
    bool m_listening = false;
};

}  // namespace orm
