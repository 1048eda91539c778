// framework::KeyboardReader: the keyboard as one frame sees it, in Windows
// virtual-key codes. The run loop takes a snapshot once per frame; every query
// in the frame reads that snapshot, so the records describe the keys as the
// previous frame's snapshot stored them (the device reports a key pressed and
// released between two polls as down for one poll, so no press is lost). The
// text those presses typed is handed out with them: the input system's typed
// text holds, for the frame, what the keys of the same snapshot typed. A lock
// (text input of the debug tools) hides every key from IsKeyDown and
// IsKeyPressed, and from the action maps, which also keep ignoring a key held
// under the lock until it is let go. Its keys are those of the virtual-key map
// plus Tab, End and F4, which the debug GUI reads.
#pragma once
#include <string>

#include "engine/core/types.h"

namespace framework {

// Generic modifier virtual keys, set from either side's key.
enum : i32 { kVirtualKeyShift = 16, kVirtualKeyControl = 17, kVirtualKeyMenu = 18 };

class KeyboardState {
public:
    struct Key_s {
        i32 framesDown = 0;  // consecutive updates the key has been down
        u8 down = 0;
        u8 pressed = 0;
        u8 released = 0;
    };

    // Edges from the stored sets, then a new set from the keyboard device.
    // Nothing happens while the input system has no keyboard.
    void Update();

    bool IsKeyDown(i32 virtualKey) const;
    bool IsKeyPressed(i32 virtualKey) const;
    bool IsKeyReleased(i32 virtualKey) const;
    // Not affected by the lock.
    i32 GetKeyDownFrames(i32 virtualKey) const;
    // Returns the previous value.
    bool SetLocked(bool locked);
    bool IsLocked() const { return m_locked != 0; }
    // Whether the action maps must not see the key (a scan code): all keys
    // while locked, and a key that was down under the lock until it is up.
    bool HidesFromActions(i32 scanCode) const {
        return m_locked || (scanCode >= 0 && scanCode < 256 && m_heldUnderLock[scanCode]);
    }
    u32 GetUpdateCount() const { return m_updates; }

private:
    // Stores a set of keys (bit v = virtual key v) for the next edge update;
    // sets stored in one frame are joined.
    void Store(const u32 set[8]);

    Key_s m_keys[256];
    u8 m_heldUnderLock[256] = {};
    std::string m_storedText;  // typed with the stored set
    u32 m_current[8] = {};
    u32 m_previous[8] = {};
    u8 m_stored = 0;
    u8 m_locked = 0;
    u32 m_updates = 0;
};

// The program's keyboard reader.
extern KeyboardState KeyboardReader;

// The unlock countdown of script's LockKeyboard: set to 2 by each call, and
// stepped at the end of every frame; the step that brings it to 0 unlocks the
// reader.
void SetKeyboardUnlockCountdown(i32 frames);
i32 GetKeyboardUnlockCountdown();
void StepKeyboardUnlockCountdown();

}  // namespace framework
