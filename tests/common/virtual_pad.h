// A virtual SDL game controller for tests and benchmarks: attached through
// SDL's virtual joystick driver (game-controller type), with its buttons and
// axes set directly and the rumble it receives recorded.
#pragma once
#include <SDL.h>

#include <utility>
#include <vector>

namespace testpad {

struct VirtualPad {
    SDL_Joystick* joystick = nullptr;
    std::vector<std::pair<Uint16, Uint16>> rumbles;

    static int SDLCALL OnRumble(void* user, Uint16 low, Uint16 high) {
        static_cast<VirtualPad*>(user)->rumbles.emplace_back(low, high);
        return 0;
    }
    // False (with SDL's error set) when the pad could not be made.
    bool Attach() {
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.userdata = this;
        desc.Rumble = &OnRumble;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        joystick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
        return joystick != nullptr;
    }
    void Detach() {
        if (!joystick) return;
        const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
        SDL_JoystickClose(joystick);
        joystick = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }
    void Axis(SDL_GameControllerAxis axis, Sint16 value) { SDL_JoystickSetVirtualAxis(joystick, axis, value); }
    void Press(SDL_GameControllerButton button, bool down) {
        SDL_JoystickSetVirtualButton(joystick, button, down ? 1 : 0);
    }
};

}  // namespace testpad
