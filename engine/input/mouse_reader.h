// The mouse as one frame sees it. Once per frame the run loop builds a slice
// of the mouse device's state and hands it to every registered
// framework::MouseInputReader (through the registry); each reader's owner then
// updates it once. The framework's own reader is updated by the run loop.
// Mouse reader buttons: 0 LEFT, 1 MIDDLE, 2 RIGHT, 3 WHEEL_UP, 4 WHEEL_DOWN;
// the wheel buttons are never fed (wheel motion is read through GetScroll).
#pragma once
#include <vector>

#include "engine/common/handle.h"
#include "engine/core/types.h"

namespace framework {

struct ormMouseStateSlice {
    i32 x = 0;  // cursor in the window minus the presented image's offset
    i32 y = 0;
    i32 outside = 0;  // the cursor lies outside the presented image
    i32 dx = 0;       // the device's motion of the frame, truncated
    i32 dy = 0;
    i32 wheel = 0;  // the device's wheel of the frame, truncated (120 a notch)
    u8 left = 0;
    u8 middle = 0;
    u8 right = 0;
};

enum MouseReaderButton_e : i32 { kReaderLeft = 0, kReaderMiddle = 1, kReaderRight = 2, kReaderWheelUp = 3, kReaderWheelDown = 4 };

class MouseInputReader {
public:
    struct Button_s {
        i32 framesDown = 0;
        i32 framesUp = 0;
        u8 down = 0;
        u8 pressed = 0;
        u8 released = 0;
    };

    // Takes a slice: wheel and motion are summed, buttons joined, the
    // position replaced.
    void Accumulate(const ormMouseStateSlice& slice);
    // Turns what was accumulated since the last update into this frame's state.
    void Update();
    // Clears the state, as when something else holds the mouse: every query
    // reads 0 and a button still held reads as pressed at the next update.
    void Reset();

    void SetScreenSize(i32 width, i32 height);
    i32 GetScreenWidth() const { return m_width; }
    i32 GetScreenHeight() const { return m_height; }

    bool IsButtonDown(i32 button) const;
    bool IsButtonPressed(i32 button) const;
    bool IsButtonReleased(i32 button) const;
    // Down for more than one frame.
    bool IsButtonHeld(i32 button) const;
    i32 GetButtonDownFrames(i32 button) const;
    i32 GetPosX() const { return m_x - m_originX; }
    i32 GetPosY() const { return m_y - m_originY; }
    f32 GetNormalizedX() const;
    f32 GetNormalizedY() const;
    i32 GetDeltaX() const { return m_dx; }
    i32 GetDeltaY() const { return m_dy; }
    i32 GetUnboundDeltaX() const { return m_unboundDx; }
    i32 GetUnboundDeltaY() const { return m_unboundDy; }
    i32 GetScroll() const { return m_scroll; }
    bool IsOutside() const { return m_outside != 0; }

private:
    const Button_s* ButtonRecord(i32 button) const;

    i32 m_x = 0, m_y = 0;
    i32 m_scroll = 0;
    i32 m_dx = 0, m_dy = 0;
    i32 m_unboundDx = 0, m_unboundDy = 0;
    Button_s m_buttons[3];
    u8 m_outside = 0;
    Button_s m_wheelButtons[2];
    // Accumulated since the last update, and the last update's values.
    i32 m_pendingX = 0, m_pendingY = 0;
    i32 m_wheelSum = 0;
    i32 m_unboundSumX = 0, m_unboundSumY = 0;
    u8 m_pendingButtons[3] = {0, 0, 0};
    u8 m_pendingOutside = 0;
    u8 m_accumulated = 0;
    u8 m_prevPendingButtons[3] = {0, 0, 0};
    i32 m_prevX = 0, m_prevY = 0;
    i32 m_width = 0, m_height = 0;
    i32 m_originX = 0, m_originY = 0;
};

// An entry of the mouse-reader registry.
class InputCopyReaderPlaceHolder : public common::StrongHandledObject<InputCopyReaderPlaceHolder> {
public:
    virtual bool IsAlive() { return true; }
    virtual bool IsReader(const MouseInputReader* reader) const = 0;
    virtual void Read(const ormMouseStateSlice& slice, i32 flag) = 0;
};

// The entry that feeds one reader.
class InputCopyReaderPointer final : public InputCopyReaderPlaceHolder {
public:
    explicit InputCopyReaderPointer(MouseInputReader* reader) : m_reader(reader) {}
    bool IsReader(const MouseInputReader* reader) const override { return reader == m_reader; }
    void Read(const ormMouseStateSlice& slice, i32) override { m_reader->Accumulate(slice); }

private:
    MouseInputReader* m_reader;
};

class MouseReaderRegistry {
public:
    static MouseReaderRegistry& Get();
    void Add(InputCopyReaderPlaceHolder* entry);
    // Removes every entry that recognises the reader; the others keep their order.
    void Remove(const MouseInputReader* reader);
    // Drops entries that are no longer alive, then hands the slice to the rest.
    void Broadcast(const ormMouseStateSlice& slice, i32 flag);
    // Builds this frame's slice from the input system's mouse and broadcasts it
    // (nothing while there is no mouse or it could not be read).
    void Update();
    size_t Count() const { return m_entries.size(); }

private:
    std::vector<common::StrongHandle<InputCopyReaderPlaceHolder>> m_entries;
};

void RegisterMouseInputReader(MouseInputReader* reader);
void UnregisterMouseInputReader(MouseInputReader* reader);

// The framework's own reader: registered and updated by the run loop; the
// orthographic camera and the game frame read it.
MouseInputReader& GetFrameworkMouseReader();

}  // namespace framework
