// The default key, mouse and pad layouts and the built-in action set every
// action block holds.
#pragma once
#include "engine/input/action_map.h"

namespace orm {
class InputActionState_c;
}

namespace framework {

// Action ids without a name of their own.
enum : i32 {
    kActionLeftClick = 22,
    kActionRightStickUp = 39,
    kActionRightStickDown = 40,
    kActionRightStickLeft = 41,
    kActionRightStickRight = 42,
    kActionLeftAlt = 70,
};

const orm::InputToActionMap_c& DefaultKeyboardMap();
const orm::InputToActionMap_c& DefaultMouseMap();
const orm::InputToActionMap_c& FixedGamepadMap();
// Empty, with the configurable-pad id.
const orm::InputToActionMap_c& ConfigurableGamepadMap();
// Empty, with the empty-map id.
const orm::InputToActionMap_c& EmptyActionMap();

// Digital actions 4-11, 16-38, 43-82, 84 and 85 (no repeat), analog 35-42.
void AddBuiltInActions(orm::InputActionState_c* block);

}  // namespace framework
