// KeyboardShortcut: a key combination parsed from a text such as "CTRL+F4",
// which the debug tools test against the keyboard reader. Tokens are split at
// '+': "CTRL", "SHIFT" and "ALT" (any case) require their modifier, an empty
// token makes the modifiers count at all (so "+F5" needs all three up), any
// other token is a key name. "F5" alone ignores the modifiers.
#pragma once
#include "engine/core/types.h"

class KeyboardShortcut {
public:
    // modifiers bits
    static constexpr i32 kCheckModifiers = 0x1;
    static constexpr i32 kControl = 0x2;
    static constexpr i32 kShift = 0x4;
    static constexpr i32 kAlt = 0x8;

    KeyboardShortcut() = default;
    // A null text gives the empty shortcut; a text that does not parse keeps
    // what was parsed before the bad token (its key reads as never pressed).
    explicit KeyboardShortcut(const char* text);

    // False at the first token that is neither a modifier nor a key name.
    bool Parse(const char* text);
    bool ModifiersMatch() const;
    bool IsPressed() const;

    i32 modifiers = 0;
    i32 key = 0;  // virtual-key code, 0 = none
    char text[32] = {};
};
