/*
 * Holds the input system's construction, teardown and per-update step, plus the process-wide
 * millisecond clock for action repeats. The constructor creates the virtual touchpad and text
 * entry, the back end supplies the real devices, and Update advances each device that is present.
 * The clock is a replaceable function pointer that every GetTicks call goes through.
 */
#include "engine/input/input_system.h"

#include <chrono>

namespace orm {
namespace {

u32 SteadyTicks() {
    using namespace std::chrono;
    // Milliseconds of the steady clock, cut to 32 bits, so the count wraps about every 49.7 days.
    return static_cast<u32>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

InputSystem_c::TickSource_t g_tickSource = &SteadyTicks;

}  // namespace

u32 InputSystem_c::GetTicks() { return g_tickSource(); }

// Null falls back to SteadyTicks, so GetTicks never calls through a null pointer.
void InputSystem_c::SetTickSource(TickSource_t source) { g_tickSource = source ? source : &SteadyTicks; }

InputSystem_c::InputSystem_c() {
    // The virtual devices get the address of the mouse and keyboard fields, which are still null
    // here, rather than a device.
    virtualTouchpad = new VirtualTouchpad_c(&mouse);
    virtualTouchpad->SetGestureReaders(&touchReaders);
    virtualKeyboard = new KeyboardTextEntry_c(&keyboard);
}

InputSystem_c::~InputSystem_c() {
    if (keyboard) keyboard->ReleaseDevice();
    delete keyboard;
    keyboard = nullptr;
    if (mouse) mouse->ReleaseDevice();
    delete mouse;
    mouse = nullptr;
    delete virtualTouchpad;
    virtualTouchpad = nullptr;
    delete virtualKeyboard;
    virtualKeyboard = nullptr;
    touchReaders.Clear();
    for (Gamepad_c*& pad : pads) {
        if (pad) pad->Destroy();
        pad = nullptr;
    }
}

Gamepad_c* InputSystem_c::GetGamepad(i32 slot) const {
    if (slot == 0 && overridePad) return overridePad;
    return slot >= 0 && slot < kPadSlots ? pads[slot] : nullptr;
}

i32 InputSystem_c::CountConnectedGamepads() const {
    i32 n = 0;
    for (i32 slot = 0; slot < kPadSlots; ++slot) {
        // Goes through GetGamepad, so a set override pad is counted in place of slot 0's pad.
        const Gamepad_c* pad = GetGamepad(slot);
        if (pad && pad->connected) ++n;
    }
    return n;
}

void InputSystem_c::RemoveTouchGestureReader(TouchGestureReader_i* reader) {
    const i32 i = touchReaders.Find(reader);
    if (i >= 0) touchReaders.EraseAt(i);
}

void InputSystem_c::Update(float dt) {
    if (keyboard) keyboard->Update(dt);
    if (mouse) mouse->Update();
    for (Gamepad_c* pad : pads)
        if (pad) pad->Update();
    if (platformTouchpad) {
        // The reader list is handed over on every update, because the public platformTouchpad
        // field can be set after construction.
        platformTouchpad->SetGestureReaders(&touchReaders);
        platformTouchpad->Update(dt);
    } else if (virtualTouchpad) {
        virtualTouchpad->Update(dt);
    }
    if (virtualKeyboard) virtualKeyboard->Update();
    if (overridePad) overridePad->Update();
}

}  // namespace orm
