// orm::InputSystem_c: the engine's one input system. It owns every input
// device (keyboard, mouse, four pad slots, the touch surface and the text
// entry) and updates them once per engine update; the platform back end
// (sdl/) fills the devices. Devices expose plain state arrays that the
// readers and the action maps index directly.
#pragma once
#include <string>

#include "engine/core/array.h"
#include "engine/core/engine_system.h"
#include "engine/core/types.h"
#include "engine/input/gamepad.h"
#include "engine/input/keyboard.h"
#include "engine/input/mouse.h"
#include "engine/input/touchpad.h"
#include "engine/input/virtual_keyboard.h"

namespace orm {

class InputSystem_c : public TEngineSystem_c<InputSystem_c> {
public:
    static constexpr i32 kPadSlots = 4;
    // flags
    static constexpr u32 kNoJoystickList = 1;  // do not list other game controllers
    static constexpr u32 kNoPads = 2;          // do not use pads

    InputSystem_c();
    ~InputSystem_c() override;

    // Keyboard, mouse, pads, touch surface, text entry, override pad, touch
    // gesture readers, in this order.
    void Update(float dt) override;

    Keyboard_c* GetKeyboard() const { return keyboard; }
    Mouse_c* GetMouse() const { return mouse; }
    // The override pad answers for slot 0 when set; other slots outside 0..3
    // have no pad.
    Gamepad_c* GetGamepad(i32 slot) const;
    i32 CountConnectedGamepads() const;
    // The platform touch device when there is one, else the virtual touchpad.
    Touchpad_c* GetTouchpad() const { return platformTouchpad ? platformTouchpad : virtualTouchpad; }
    VirtualKeyboard_c* GetVirtualKeyboard() const { return virtualKeyboard; }

    // Text the window received as typed characters (UTF-8), until a reader
    // empties it.
    std::string& GetTypedText() { return m_typedText; }

    // True: action-map rows read their primary code; false: their alternate
    // code where one is given.
    bool GetPrimaryKey() const { return confirmOnPrimary != 0; }
    void SetPrimaryKey(bool primary) { confirmOnPrimary = primary ? 1 : 0; }

    // The millisecond clock of action repeats (the platform's tick count).
    using TickSource_t = u32 (*)();
    static u32 GetTicks();
    // Null restores the default (a steady clock, until a back end sets its own).
    static void SetTickSource(TickSource_t source);

    void AddTouchGestureReader(TouchGestureReader_i* reader) { touchReaders.PushBack(reader); }
    void RemoveTouchGestureReader(TouchGestureReader_i* reader);

    Array<TouchGestureReader_i*> touchReaders;
    Keyboard_c* keyboard = nullptr;
    Mouse_c* mouse = nullptr;
    Gamepad_c* pads[kPadSlots] = {nullptr, nullptr, nullptr, nullptr};
    VirtualTouchpad_c* virtualTouchpad = nullptr;
    VirtualKeyboard_c* virtualKeyboard = nullptr;
    Gamepad_c* overridePad = nullptr;
    Touchpad_c* platformTouchpad = nullptr;
    u8 confirmOnPrimary = 1;
    f32 deadZone = 0.1f;  // fraction of the stick's range that reads 0
    u32 flags = 0;

protected:
    std::string m_typedText;
};

inline InputSystem_c* GetInputSystem() { return InputSystem_c::GetInstance(); }

// Creates the platform's input system (or returns the one that exists) and
// registers it per-frame; null when the platform has no input.
InputSystem_c* CreatePlatformInputSystem();

}  // namespace orm
