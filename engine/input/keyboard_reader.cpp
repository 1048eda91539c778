/*
 * Builds the per-frame keyboard snapshot in virtual-key codes, and the lock that hides it. Each
 * Update turns the bit set stored last time into Key_s records and hands out the text typed with
 * it. It then stores a new set, read from the device through KeyCodeMap, the tool keys and the
 * modifier bytes.
 */
#include "engine/input/keyboard_reader.h"

#include "engine/input/input_system.h"
#include "engine/input/key_code_map.h"

namespace framework {

KeyboardState KeyboardReader;

namespace {
i32 g_unlockCountdown = 0;

// Bit v lives in word v >> 5 at position v & 31; virtual key 65 is word 2, bit 1.
bool Bit(const u32 set[8], i32 v) { return (set[v >> 5] >> (v & 31)) & 1u; }

// The debug GUI's keys outside the virtual-key map (which stays the 61 keys
// the scan-code functions know): Tab, End and F4, by their scan codes.
struct ToolKey_s {
    i32 virtualKey;
    i32 scanCode;
};
constexpr ToolKey_s kToolKeys[] = {{9, 15}, {35, 207}, {115, 62}};
}  // namespace

void KeyboardState::Update() {
    orm::InputSystem_c* input = orm::GetInputSystem();
    orm::Keyboard_c* kb = input ? input->GetKeyboard() : nullptr;
    if (!kb) return;
    ++m_updates;
    for (i32 v = 0; v < 256; ++v) {
        const bool down = Bit(m_current, v);
        const bool before = Bit(m_previous, v);
        Key_s& key = m_keys[v];
        // framesDown counts up while the bit stays set and restarts at 0 on the first update that
        // finds it clear.
        key.framesDown = down ? key.framesDown + 1 : 0;
        key.down = down ? 1 : 0;
        key.pressed = (down && !before) ? 1 : 0;
        key.released = (before && !down) ? 1 : 0;
    }
    for (i32 i = 0; i < 8; ++i) m_previous[i] = m_current[i];
    m_stored = 0;
    // The frame's typed text goes with the keys of the same set.
    input->GetTypedText().swap(m_storedText);
    m_storedText.clear();
    m_storedText.swap(kb->text);

    for (i32 scan = 0; scan < 256; ++scan)
        m_heldUnderLock[scan] = (kb->down[scan] && (m_locked || m_heldUnderLock[scan])) ? 1 : 0;

    u32 set[8] = {};
    const i32 keys = KeyCodeMap::VirtualKeyCount();
    for (i32 i = 0; i < keys; ++i) {
        i32 v, scan;
        KeyCodeMap::GetVirtualKey(i, &v, &scan);
        if (kb->down[scan]) set[v >> 5] |= 1u << (v & 31);
    }
    // Keys the debug tools read that the virtual-key map leaves out.
    for (const ToolKey_s& k : kToolKeys)
        if (kb->down[k.scanCode]) set[k.virtualKey >> 5] |= 1u << (k.virtualKey & 31);
    if (kb->shift) set[kVirtualKeyShift >> 5] |= 1u << (kVirtualKeyShift & 31);
    if (kb->ctrl) set[kVirtualKeyControl >> 5] |= 1u << (kVirtualKeyControl & 31);
    if (kb->alt) set[kVirtualKeyMenu >> 5] |= 1u << (kVirtualKeyMenu & 31);
    Store(set);
}

void KeyboardState::Store(const u32 set[8]) {
    // With m_stored clear, the set replaces the stored one; Update clears m_stored just before its
    // own Store.
    for (i32 i = 0; i < 8; ++i) m_current[i] = m_stored ? (m_current[i] | set[i]) : set[i];
    m_stored = 1;
}

bool KeyboardState::IsKeyDown(i32 v) const { return !m_locked && v >= 0 && v < 256 && m_keys[v].down; }
bool KeyboardState::IsKeyPressed(i32 v) const { return !m_locked && v >= 0 && v < 256 && m_keys[v].pressed; }
bool KeyboardState::IsKeyReleased(i32 v) const { return !m_locked && v >= 0 && v < 256 && m_keys[v].released; }
i32 KeyboardState::GetKeyDownFrames(i32 v) const { return v >= 0 && v < 256 ? m_keys[v].framesDown : 0; }

bool KeyboardState::SetLocked(bool locked) {
    const bool was = m_locked != 0;
    m_locked = locked ? 1 : 0;
    return was;
}

void SetKeyboardUnlockCountdown(i32 frames) { g_unlockCountdown = frames; }
i32 GetKeyboardUnlockCountdown() { return g_unlockCountdown; }

void StepKeyboardUnlockCountdown() {
    if (g_unlockCountdown <= 0) return;
    // Starting from 2, the first step leaves 1 and the second reaches 0 and unlocks; a countdown
    // already at 0 or below does nothing.
    if (--g_unlockCountdown == 0) KeyboardReader.SetLocked(false);
}

}  // namespace framework
