/*
 * Collects mouse slices into per-frame reader state, and fans the device's state out to registered
 * readers. MouseReaderRegistry::Update builds one slice from the input system's mouse and
 * broadcasts it to each live entry. A reader's Accumulate gathers slices until its Update turns
 * them into button records, position, motion and scroll. Reader button indices 0, 1 and 2 are
 * left, middle and right.
 */
#include "engine/input/mouse_reader.h"

#include "engine/core/float_to_int.h"
#include "engine/framework/app_services.h"
#include "engine/framework/render_hooks.h"
#include "engine/input/input_system.h"
#include "engine/window/gfx_window.h"

namespace framework {

void MouseInputReader::Accumulate(const ormMouseStateSlice& slice) {
    m_wheelSum += slice.wheel;
    m_unboundSumX += slice.dx;
    m_unboundSumY += slice.dy;
    const u8 buttons[3] = {slice.left, slice.middle, slice.right};
    for (i32 i = 0; i < 3; ++i)
        m_pendingButtons[i] = m_accumulated ? static_cast<u8>(m_pendingButtons[i] | (buttons[i] ? 1 : 0))
                                            : static_cast<u8>(buttons[i] ? 1 : 0);
    m_accumulated = 1;
    m_pendingX = slice.x;
    m_pendingY = slice.y;
    m_pendingOutside = slice.outside ? 1 : 0;
}

void MouseInputReader::Update() {
    for (i32 i = 0; i < 3; ++i) {
        // A button counts as up while the pointer was outside the area.
        const bool b = m_pendingButtons[i] && !m_pendingOutside;
        Button_s& r = m_buttons[i];
        r.framesDown = b ? r.framesDown + 1 : 0;
        r.framesUp = b ? 0 : r.framesUp + 1;
        r.down = b ? 1 : 0;
        r.pressed = (b && !m_prevPendingButtons[i]) ? 1 : 0;
        r.released = (!b && m_prevPendingButtons[i]) ? 1 : 0;
    }
    m_x = m_pendingX;
    m_y = m_pendingY;
    m_scroll = m_wheelSum;
    // This motion is measured against the last Update's position; the unbound motion is the sum of
    // the slices' relative deltas.
    m_dx = m_x - m_prevX;
    m_dy = m_y - m_prevY;
    m_unboundDx = m_unboundSumX;
    m_unboundDy = m_unboundSumY;
    m_outside = m_pendingOutside;
    // The wheel records are reset to up on every update; framesUp keeps counting.
    for (Button_s& r : m_wheelButtons) {
        r.framesDown = 0;
        ++r.framesUp;
        r.down = r.pressed = r.released = 0;
    }
    for (i32 i = 0; i < 3; ++i) m_prevPendingButtons[i] = m_pendingButtons[i];
    m_prevX = m_x;
    m_prevY = m_y;
    m_wheelSum = m_unboundSumX = m_unboundSumY = 0;
    // Pending buttons are not cleared: with no slice before the next Update they carry over, so a
    // held button stays down.
    m_accumulated = 0;
}

void MouseInputReader::Reset() {
    for (Button_s& r : m_buttons) r = Button_s();
    for (Button_s& r : m_wheelButtons) r = Button_s();
    m_x = m_y = m_scroll = m_dx = m_dy = m_unboundDx = m_unboundDy = 0;
    m_outside = 0;
    for (u8& b : m_prevPendingButtons) b = 0;
    m_wheelSum = m_unboundSumX = m_unboundSumY = 0;
    m_accumulated = 0;
}

void MouseInputReader::SetScreenSize(i32 width, i32 height) {
    m_width = width < 0 ? 0 : width;
    m_height = height < 0 ? 0 : height;
    m_originX = m_originY = 0;
}

const MouseInputReader::Button_s* MouseInputReader::ButtonRecord(i32 button) const {
    if (button >= 0 && button < 3) return &m_buttons[button];
    // Wheel codes index m_wheelButtons by their distance from kReaderWheelUp; other codes give
    // null, which every query reads as false or 0.
    if (button == kReaderWheelUp || button == kReaderWheelDown) return &m_wheelButtons[button - kReaderWheelUp];
    return nullptr;
}

bool MouseInputReader::IsButtonDown(i32 button) const {
    const Button_s* r = ButtonRecord(button);
    return r && r->down;
}
bool MouseInputReader::IsButtonPressed(i32 button) const {
    const Button_s* r = ButtonRecord(button);
    return r && r->pressed;
}
bool MouseInputReader::IsButtonReleased(i32 button) const {
    const Button_s* r = ButtonRecord(button);
    return r && r->released;
}
bool MouseInputReader::IsButtonHeld(i32 button) const {
    const Button_s* r = ButtonRecord(button);
    // Held means down for more than one update, so a button is not held on the update of its
    // press.
    return r && r->framesDown > 1;
}
i32 MouseInputReader::GetButtonDownFrames(i32 button) const {
    const Button_s* r = ButtonRecord(button);
    return r ? r->framesDown : 0;
}

f32 MouseInputReader::GetNormalizedX() const {
    // A width of 640 gives divisor 639, so x 639 maps to 1.0; a width below 2 divides by 1 and
    // returns the raw offset.
    const i32 divisor = m_width < 2 ? 1 : m_width - 1;
    return static_cast<f32>(m_x - m_originX) / static_cast<f32>(divisor);
}
f32 MouseInputReader::GetNormalizedY() const {
    const i32 divisor = m_height < 2 ? 1 : m_height - 1;
    return static_cast<f32>(m_y - m_originY) / static_cast<f32>(divisor);
}

MouseReaderRegistry& MouseReaderRegistry::Get() {
    static MouseReaderRegistry registry;
    return registry;
}

void MouseReaderRegistry::Add(InputCopyReaderPlaceHolder* entry) {
    if (entry) m_entries.emplace_back(entry);
}

void MouseReaderRegistry::Remove(const MouseInputReader* reader) {
    for (size_t i = 0; i < m_entries.size();) {
        if (m_entries[i]->IsReader(reader))
            m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
}

void MouseReaderRegistry::Broadcast(const ormMouseStateSlice& slice, i32 flag) {
    for (size_t i = 0; i < m_entries.size();) {
        // The first pass drops entries whose reader is gone; a StrongHandle holds each entry while
        // it is checked or read.
        common::StrongHandle<InputCopyReaderPlaceHolder> hold = m_entries[i];
        if (!hold->IsAlive())
            m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
    // A reader may register or unregister others while it reads.
    const size_t count = m_entries.size();
    // Readers registered during the loop wait for the next broadcast; the size check stops the
    // loop if entries were removed.
    for (size_t i = 0; i < count && i < m_entries.size(); ++i) {
        common::StrongHandle<InputCopyReaderPlaceHolder> hold = m_entries[i];
        hold->Read(slice, flag);
    }
}

void MouseReaderRegistry::Update() {
    orm::InputSystem_c* input = orm::GetInputSystem();
    const orm::Mouse_c* mouse = input ? input->GetMouse() : nullptr;
    // No slice is sent while there is no mouse or while its last poll failed.
    if (!mouse || !mouse->valid) return;
    if (orm::GfxWindow_c* window = orm::GfxWindow_c::Get()) window->SetClipCursor(IsFullscreen());
    RenderHooks_i* render = GetRenderHooks();
    ormMouseStateSlice slice;
    slice.x = mouse->x - render->GetWindowOffsetX();
    slice.y = mouse->y - render->GetWindowOffsetY();
    // Coordinates equal to the screen width or height still count as inside.
    slice.outside = (slice.x < 0 || slice.y < 0 || slice.x > render->GetScreenWidth() ||
                     slice.y > render->GetScreenHeight())
                        ? 1
                        : 0;
    slice.dx = orm::TruncateToInt(mouse->dx);
    slice.dy = orm::TruncateToInt(mouse->dy);
    slice.wheel = orm::TruncateToInt(mouse->wheel);
    slice.left = mouse->down[orm::kMouseLeft];
    slice.middle = mouse->down[orm::kMouseMiddle];
    slice.right = mouse->down[orm::kMouseRight];
    Broadcast(slice, 0);
}

void RegisterMouseInputReader(MouseInputReader* reader) {
    if (!reader) return;
    // The reader is wrapped in an entry that Remove can match by pointer through IsReader.
    common::StrongHandle<InputCopyReaderPlaceHolder> entry(new InputCopyReaderPointer(reader));
    MouseReaderRegistry::Get().Add(entry.Get());
}

void UnregisterMouseInputReader(MouseInputReader* reader) { MouseReaderRegistry::Get().Remove(reader); }

MouseInputReader& GetFrameworkMouseReader() {
    // Created on the first call and shared by every caller.
    static MouseInputReader reader;
    return reader;
}

}  // namespace framework
