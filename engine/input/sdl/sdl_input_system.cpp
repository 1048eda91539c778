/*
 * Runs input on SDL. Init starts SDL's event and game controller layers, creates the keyboard and
 * mouse, and subscribes to the window pump's events. HandleEvent routes each event to the keyboard
 * or mouse. Update refreshes the pads when there is no window, runs the base update, and then
 * rescans the pads if a device-change event raised devicesChanged. CreatePlatformInputSystem
 * returns the existing instance if there is one, and otherwise builds and initialises a new one.
 */
#include "engine/input/sdl/sdl_input_system.h"

#include <SDL.h>

#include "engine/core/event_system.h"
#include "engine/input/sdl/sdl_gamepad.h"
#include "engine/input/sdl/sdl_keyboard.h"
#include "engine/input/sdl/sdl_mouse.h"
#include "engine/window/gfx_window.h"
#include "engine/window/sdl/sdl_window.h"

namespace orm {
namespace {
u32 SdlTicks() { return SDL_GetTicks(); }
}  // namespace

SdlInputSystem_c::SdlInputSystem_c() {
    // The listener is added only when the manager exists; m_listening records this so the
    // destructor removes only what was added.
    if (ChangeWindowsDeviceEventManager_c* manager = ChangeWindowsDeviceEventManager_c::GetInstance()) {
        manager->AddListener(this, &SdlInputSystem_c::OnDeviceChange);
        m_listening = true;
    }
}

SdlInputSystem_c::~SdlInputSystem_c() {
    if (m_listening)
        if (ChangeWindowsDeviceEventManager_c* manager = ChangeWindowsDeviceEventManager_c::GetInstance())
            manager->RemoveListener(this);
    RemoveSdlEventListener(&SdlInputSystem_c::OnSdlEvent, this);
    // The pads close their controllers before the subsystem goes.
    for (Gamepad_c*& pad : pads) {
        // Each pad is destroyed before the controller subsystem is shut down below.
        if (pad) pad->Destroy();
        pad = nullptr;
    }
    // Only the subsystems this instance started are shut down.
    if (m_padsStarted) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    if (m_eventsStarted) SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

bool SdlInputSystem_c::Init() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Pads are read whether or not the window has the focus, as the game's
    // pads always were.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // Without the event layer, Init fails and CreatePlatformInputSystem deletes the object.
    m_eventsStarted = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
    if (!m_eventsStarted) return false;
    m_padsStarted = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    // When the controller layer fails, the keyboard and mouse still work; kNoPads makes Poll and
    // RescanPads skip the pads.
    if (!m_padsStarted) flags |= kNoPads;
    m_keyboard = new SdlKeyboard_c();
    keyboard = m_keyboard;
    m_mouse = new SdlMouse_c();
    mouse = m_mouse;
    AddSdlEventListener(&SdlInputSystem_c::OnSdlEvent, this);
    SetTickSource(&SdlTicks);
    Register(true);
    return true;
}

// devicesChanged starts at 1, so the first Update scans for pads even before any device event
// arrives.
void SdlInputSystem_c::OnDeviceChange(ChangeWindowsDeviceEvent_c*) { devicesChanged = 1; }

void SdlInputSystem_c::OnSdlEvent(const SDL_Event& event, void* user) {
    static_cast<SdlInputSystem_c*>(user)->HandleEvent(event);
}

void SdlInputSystem_c::HandleEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            m_keyboard->OnKey(event.key.keysym.scancode, event.type == SDL_KEYDOWN, event.key.keysym.mod);
            break;
        case SDL_TEXTINPUT:
            m_keyboard->OnText(event.text.text);
            break;
        case SDL_MOUSEMOTION:
            m_mouse->OnMotion(event.motion.x, event.motion.y, event.motion.xrel, event.motion.yrel);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // Any button other than left, right or middle is passed to the mouse as -1.
            const i32 button = event.button.button == SDL_BUTTON_LEFT    ? kMouseLeft
                               : event.button.button == SDL_BUTTON_RIGHT ? kMouseRight
                               : event.button.button == SDL_BUTTON_MIDDLE ? kMouseMiddle
                                                                          : -1;
            m_mouse->OnButton(button, event.type == SDL_MOUSEBUTTONDOWN, event.button.x, event.button.y);
            break;
        }
        case SDL_MOUSEWHEEL: {
            // preciseY carries fractional notches. A flipped wheel is negated so that one
            // direction of motion gives one sign on both kinds of wheel.
            f32 notches = event.wheel.preciseY;
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
            m_mouse->OnWheel(notches);
            break;
        }
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                // Keys and buttons released while another window has the focus
                // are never reported: losing the focus releases them all.
                m_keyboard->ReleaseAll();
                m_mouse->ReleaseAll();
            } else if (event.window.event == SDL_WINDOWEVENT_LEAVE) {
                // Where the pointer went, in the window's client coordinates.
                SDL_Window* window = SDL_GetWindowFromID(event.window.windowID);
                if (window) {
                    // The global cursor position minus the window position gives client
                    // coordinates, which may be negative or beyond the window's size, since the
                    // pointer has left.
                    i32 gx = 0, gy = 0, wx = 0, wy = 0;
                    SDL_GetGlobalMouseState(&gx, &gy);
                    SDL_GetWindowPosition(window, &wx, &wy);
                    m_mouse->SetPosition(gx - wx, gy - wy);
                }
            }
            break;
        default:
            break;
    }
}

void SdlInputSystem_c::Update(float dt) {
    // Pads read what SDL last heard from them: the window's pump updates them;
    // without a window nothing else would.
    if (m_padsStarted && !(flags & kNoPads) && !GfxWindow_c::Get()) SDL_GameControllerUpdate();
    // The base update runs before the rescan; RescanPads updates each pad it adds on its own.
    InputSystem_c::Update(dt);
    if (devicesChanged) {
        devicesChanged = 0;
        RescanPads();
    }
}

void SdlInputSystem_c::RescanPads() {
    // A pad that was found disconnected gives up its slot.
    for (Gamepad_c*& pad : pads) {
        // Pads found disconnected are freed first, so their slots are free for the scan below.
        if (pad && !pad->connected) {
            pad->Destroy();
            pad = nullptr;
        }
    }
    if (!m_padsStarted || (flags & kNoPads)) return;
    const i32 count = SDL_NumJoysticks();
    for (i32 index = 0; index < count; ++index) {
        if (!SDL_IsGameController(index)) continue;
        const i32 instance = SDL_JoystickGetDeviceInstanceID(index);
        bool held = false;
        for (Gamepad_c* pad : pads)
            if (pad && pad->GetKind() == 1 && static_cast<SdlGamepad_c*>(pad)->GetInstanceId() == instance) held = true;
        if (held) continue;
        i32 slot = 0;
        while (slot < kPadSlots && pads[slot]) ++slot;
        if (slot == kPadSlots) return;
        auto* pad = new SdlGamepad_c(this, index);
        // A controller that would not open is dropped, and the scan moves on to the next index.
        if (!pad->IsOpen()) {
            pad->Destroy();
            continue;
        }
        pads[slot] = pad;
        // The new pad is updated at once, so it reads this frame's state.
        pad->Update();
    }
}

InputSystem_c* CreatePlatformInputSystem() {
    // Only one input system exists; later calls return the first.
    if (InputSystem_c* existing = InputSystem_c::GetInstance()) return existing;
    auto* system = new SdlInputSystem_c();
    if (!system->Init()) {
        delete system;
        return nullptr;
    }
    return system;
}

}  // namespace orm
