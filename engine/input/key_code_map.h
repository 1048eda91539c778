// framework::KeyCodeMap: the one way from Windows virtual-key codes (what the
// keyboard reader, key names and shortcuts use) and from the values of the
// script's unmapped-key constants to DirectInput scan codes. Only the 61 keys
// of the map have a scan code; every other key reads scan code 0, which is
// never down. The unmapped map (60 keys, all but Scroll Lock) is keyed by the
// current values of the script globals "g_UNMAPPED_KEYBOARD_<name>", read when
// the map is built.
#pragma once
#include "engine/core/types.h"

namespace framework {

class KeyCodeMap {
public:
    static i32 VirtualKeyToScanCode(i32 virtualKey);
    static i32 UnmappedToScanCode(i32 constantValue);
    // The keys of the virtual-key map, by index 0..VirtualKeyCount()-1.
    static i32 VirtualKeyCount();
    static void GetVirtualKey(i32 index, i32* virtualKey, i32* scanCode);

    // Reads a script global's int value by name; false when it has none.
    using GlobalReader_t = bool (*)(void* user, const char* name, i32* value);
    // The script input library installs its machine's reader (null removes
    // it). Without one, each constant is taken at its registered value, the
    // key's scan code. The unmapped map is built again at the next lookup.
    static void SetGlobalReader(GlobalReader_t reader, void* user);
};

// The character the keyboard device gives for the virtual key's scan code.
u16 VirtualKeyToChar(i32 virtualKey);
// The keyboard device's state of an unmapped-key constant's scan code, read
// directly from the device: no lock, no frame snapshot.
bool IsUnmappedKeyDown(i32 constantValue);
bool IsUnmappedKeyPressed(i32 constantValue);

}  // namespace framework
