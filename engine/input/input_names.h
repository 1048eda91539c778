// The names scripts and key bindings use for keys, mouse buttons, pad buttons
// and actions. Each lookup compares the name's first 15 characters, exactly
// and case-sensitively; the first match in table order wins, and an unknown
// name gives 0.
#pragma once
#include "engine/core/types.h"

namespace framework {

// A Windows virtual-key code: a single digit or letter (either case) is its
// own code, other names come from the key-name table ("F5", "DELETE_KEY").
i32 KeyNameToVirtualKey(const char* name);
// "LEFT" 0, "MIDDLE" 1, "RIGHT" 2, "WHEEL_UP" 3, "WHEEL_DOWN" 4.
i32 MouseButtonNameToIndex(const char* name);
// Action ids (pad buttons, menu and game actions) and the four stick-axis
// names, which give the axis numbers 0..3.
i32 GetActionId(const char* name);
i32 GetSensorAxisId(const char* name);
i32 GetSensorFilterId(const char* name);

}  // namespace framework
