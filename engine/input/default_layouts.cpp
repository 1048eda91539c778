#include "engine/input/default_layouts.h"

#include "engine/input/action_state.h"

namespace framework {
namespace {

enum Device_e : u8 { kKeys, kMouse, kPad };
enum : u8 { kConfigurable = 0, kFixed = 1 };
constexpr u32 kModAll = orm::kModAll;
constexpr u32 kModAlt = orm::kModAlt;
constexpr u32 kAllButShift = orm::kModAll & ~orm::kModShift;
constexpr u32 kAllButAlt = orm::kModAll & ~orm::kModAlt;
constexpr u32 kAllButCtrl = orm::kModAll & ~orm::kModCtrl;

struct LayoutRow_s {
    Device_e device;
    i32 action;
    i32 code;
    i32 alternate;
    u32 required;
    u32 excluded;
    u8 fixed;
};

// Every default row, each device's rows in the order its map is built
// (keyboard: the movement rows first; pad: the stick rows of 35-42 first).
// Codes: scan codes, mouse codes, pad codes; "A / B": code / alternate code.
constexpr LayoutRow_s kLayout[] = {
    {kKeys, 35, 17, -1, 0, 0, kConfigurable},  // MOVE_UD_NEG: W 17
    {kKeys, 36, 31, -1, 0, 0, kConfigurable},  // MOVE_UD_POS: S 31
    {kKeys, 37, 30, -1, 0, 0, kConfigurable},  // MOVE_LR_NEG: A 30
    {kKeys, 38, 32, -1, 0, 0, kConfigurable},  // MOVE_LR_POS: D 32
    {kKeys, 16, 200, -1, 0, 0, kFixed},  // MENU_UP: Up 200
    {kKeys, 17, 208, -1, 0, 0, kFixed},  // MENU_DOWN: Down 208
    {kKeys, 18, 203, -1, 0, 0, kFixed},  // MENU_LEFT: Left 203
    {kKeys, 19, 205, -1, 0, 0, kFixed},  // MENU_RIGHT: Right 205
    {kKeys, 20, 28, -1, 0, 0, kFixed},  // MENU_SELECT: Return 28
    {kKeys, 20, 18, 1, 0, 0, kConfigurable},  // MENU_SELECT: E 18 / Escape 1
    {kKeys, 21, 1, -1, 0, 0, kFixed},  // MENU_CANCEL: Escape 1
    {kKeys, 25, 19, -1, 0, 0, kConfigurable},  // MENU_DELETE: R 19
    {kKeys, 26, 2, -1, 0, 0, kConfigurable},  // MENU_PAGE_LEFT: 1 2
    {kKeys, 27, 3, -1, 0, 0, kConfigurable},  // MENU_PAGE_RIGHT: 2 3
    {kKeys, 28, 30, -1, 0, 0, kConfigurable},  // MENU_CYCLE_L: A 30
    {kKeys, 29, 32, -1, 0, 0, kConfigurable},  // MENU_CYCLE_R: D 32
    {kKeys, 30, 42, -1, 0, kAllButShift, kConfigurable},  // MENU_SELECT_SHIFT: LShift 42
    {kKeys, 31, 23, -1, 0, 0, kConfigurable},  // MENU_INSPECT: I 23
    {kKeys, 32, 49, -1, 0, 0, kConfigurable},  // MENU_START_NEXT: N 49
    {kKeys, 43, 57, -1, 0, kAllButShift, kConfigurable},  // JUMP: Space 57
    {kKeys, 44, 18, -1, 0, 0, kConfigurable},  // INTERACT: E 18
    {kKeys, 45, 15, -1, 0, 0, kConfigurable},  // BUILDING_MENU: Tab 15
    {kKeys, 48, 19, -1, 0, 0, kConfigurable},  // VACUUM_RELEASE: R 19
    {kKeys, 49, 2, -1, 0, kAllButCtrl, kConfigurable},  // TOGGLE_TOOL: 1 2
    {kKeys, 50, 3, -1, 0, kAllButCtrl, kConfigurable},  // TOGGLE_WEAPON: 2 3
    {kKeys, 51, 18, -1, 0, 0, kConfigurable},  // JOIN_VEHICLE: E 18
    {kKeys, 52, 47, -1, 0, 0, kConfigurable},  // CONSUME: V 47
    {kKeys, 53, 47, -1, 0, 0, kConfigurable},  // EQUIP: V 47
    {kKeys, 54, 46, -1, 0, 0, kConfigurable},  // PLANT: C 46
    {kKeys, 55, 18, -1, 0, 0, kConfigurable},  // THROW: E 18
    {kKeys, 56, 29, -1, 0, kAllButCtrl, kConfigurable},  // DELETE_BUILDING: LCtrl 29
    {kKeys, 58, 17, -1, kModAlt, kModAll, kConfigurable},  // SUMMON_LADDER_UP: alt+W 17
    {kKeys, 59, 31, -1, kModAlt, kModAll, kConfigurable},  // SUMMON_LADDER_DOWN: alt+S 31
    {kKeys, 60, 30, -1, 0, kModAll, kConfigurable},  // POPUP_MENU_L: A 30
    {kKeys, 61, 32, -1, 0, kModAll, kConfigurable},  // POPUP_MENU_R: D 32
    {kKeys, 62, 17, -1, 0, kModAll, kConfigurable},  // POPUP_MENU_U: W 17
    {kKeys, 63, 31, -1, 0, kModAll, kConfigurable},  // POPUP_MENU_D: S 31
    {kKeys, 65, 1, -1, 0, 0, kFixed},  // PAUSE_UNPAUSE: Escape 1
    {kKeys, 65, 59, -1, 0, 0, kFixed},  // PAUSE_UNPAUSE: F1 59
    {kKeys, 66, 60, -1, 0, 0, kConfigurable},  // PAUSE_INFO: F2 60
    {kKeys, 67, 28, -1, 0, 0, kFixed},  // P2_DROPIN: Return 28
    {kKeys, 69, 42, -1, 0, kAllButShift, kConfigurable},  // SPRINT: LShift 42
    {kKeys, 70, 56, -1, 0, kAllButAlt, kFixed},  // LAlt 56
    {kKeys, 71, 59, -1, 0, 0, kFixed},  // PLANET_PREFERENCES: F1 59
    {kKeys, 72, 50, -1, 0, 0, kConfigurable},  // TOGGLE_VOIP_DISPLAY: M 50
    {kKeys, 73, 18, -1, 0, 0, kFixed},  // UI_BP_X: E 18
    {kKeys, 73, 28, -1, 0, 0, kFixed},  // UI_BP_X: Return 28
    {kKeys, 74, 20, -1, 0, 0, kFixed},  // UI_BP_S: T 20
    {kKeys, 75, 1, -1, 0, 0, kFixed},  // UI_BP_O: Escape 1
    {kKeys, 76, 19, -1, 0, 0, kFixed},  // UI_BP_T: R 19
    {kKeys, 77, 57, -1, 0, 0, kFixed},  // UI_BP_START: Space 57
    {kKeys, 78, 57, -1, 0, 0, kFixed},  // UI_BP_OPTION: Space 57
    {kKeys, 79, 2, -1, 0, 0, kFixed},  // UI_BP_L1: 1 2
    {kKeys, 80, 3, -1, 0, 0, kFixed},  // UI_BP_R1: 2 3
    {kKeys, 81, 4, -1, 0, 0, kFixed},  // UI_BP_L2: 3 4
    {kKeys, 82, 5, -1, 0, 0, kFixed},  // UI_BP_R2: 4 5
    {kKeys, 84, 42, -1, 0, kAllButShift, kConfigurable},  // BLUEPRINT_STAMP: LShift 42
    {kKeys, 85, 24, -1, 0, 0, kFixed},  // UI_BP_MENU_OPEN_FOLDER: O 24
    {kMouse, 20, 0, -1, 0, kAllButShift, kFixed},  // MENU_SELECT: left 0
    {kMouse, 21, 1, -1, 0, 0, kFixed},  // MENU_CANCEL: right 1
    {kMouse, 22, 0, -1, 0, 0, kFixed},  // left 0
    {kMouse, 23, 3, -1, 0, 0, kFixed},  // MENU_WHEEL_UP: wheel up 3
    {kMouse, 24, 4, -1, 0, 0, kFixed},  // MENU_WHEEL_DOWN: wheel down 4
    {kMouse, 41, 1, -1, 0, 0, kConfigurable},  // right 1
    {kMouse, 46, 0, -1, 0, 0, kConfigurable},  // WEAPON_TRIGGER: left 0
    {kMouse, 47, 0, -1, 0, 0, kConfigurable},  // VACUUM_ACTIVATE: left 0
    {kMouse, 55, 0, -1, 0, 0, kFixed},  // THROW: left 0
    {kMouse, 57, 0, -1, 0, 0, kConfigurable},  // MELEE: left 0
    {kPad, 35, 166, -1, 0, 0, kFixed},  // MOVE_UD_NEG: LY+ 166
    {kPad, 36, 167, -1, 0, 0, kFixed},  // MOVE_UD_POS: LY- 167
    {kPad, 37, 164, -1, 0, 0, kFixed},  // MOVE_LR_NEG: LX- 164
    {kPad, 38, 165, -1, 0, 0, kFixed},  // MOVE_LR_POS: LX+ 165
    {kPad, 39, 170, -1, 0, 0, kFixed},  // RY+ 170
    {kPad, 40, 171, -1, 0, 0, kFixed},  // RY- 171
    {kPad, 41, 168, -1, 0, 0, kFixed},  // RX- 168
    {kPad, 42, 169, -1, 0, 0, kFixed},  // RX+ 169
    {kPad, 8, 14, -1, 0, 0, kFixed},  // L1: LB 14
    {kPad, 9, 15, -1, 0, 0, kFixed},  // R1: RB 15
    {kPad, 10, 16, -1, 0, 0, kFixed},  // L2: LT 16
    {kPad, 11, 17, -1, 0, 0, kFixed},  // R2: RT 17
    {kPad, 16, 10, -1, 0, 0, kFixed},  // MENU_UP: d-pad up 10
    {kPad, 16, 166, -1, 0, 0, kFixed},  // MENU_UP: LY+ 166
    {kPad, 17, 11, -1, 0, 0, kFixed},  // MENU_DOWN: d-pad down 11
    {kPad, 17, 167, -1, 0, 0, kFixed},  // MENU_DOWN: LY- 167
    {kPad, 18, 8, -1, 0, 0, kFixed},  // MENU_LEFT: d-pad left 8
    {kPad, 18, 164, -1, 0, 0, kFixed},  // MENU_LEFT: LX- 164
    {kPad, 19, 9, -1, 0, 0, kFixed},  // MENU_RIGHT: d-pad right 9
    {kPad, 19, 165, -1, 0, 0, kFixed},  // MENU_RIGHT: LX+ 165
    {kPad, 20, 0, 1, 0, 0, kConfigurable},  // MENU_SELECT: A 0 / B 1
    {kPad, 21, 1, 0, 0, 0, kConfigurable},  // MENU_CANCEL: B 1 / A 0
    {kPad, 25, 3, -1, 0, 0, kFixed},  // MENU_DELETE: Y 3
    {kPad, 26, 14, -1, 0, 0, kFixed},  // MENU_PAGE_LEFT: LB 14
    {kPad, 27, 15, -1, 0, 0, kFixed},  // MENU_PAGE_RIGHT: RB 15
    {kPad, 28, 14, -1, 0, 0, kFixed},  // MENU_CYCLE_L: LB 14
    {kPad, 29, 15, -1, 0, 0, kFixed},  // MENU_CYCLE_R: RB 15
    {kPad, 30, 16, -1, 0, 0, kFixed},  // MENU_SELECT_SHIFT: LT 16
    {kPad, 31, 2, -1, 0, 0, kFixed},  // MENU_INSPECT: X 2
    {kPad, 32, 2, -1, 0, 0, kFixed},  // MENU_START_NEXT: X 2
    {kPad, 33, 13, -1, 0, 0, kFixed},  // MENU_CHEAT: Back 13
    {kPad, 34, 17, -1, 0, 0, kFixed},  // BLUEPRINT_SNAP_MODE: RT 17
    {kPad, 43, 0, -1, 0, 0, kFixed},  // JUMP: A 0
    {kPad, 44, 1, -1, 0, 0, kFixed},  // INTERACT: B 1
    {kPad, 45, 3, -1, 0, 0, kFixed},  // BUILDING_MENU: Y 3
    {kPad, 46, 17, -1, 0, 0, kFixed},  // WEAPON_TRIGGER: RT 17
    {kPad, 47, 2, -1, 0, 0, kFixed},  // VACUUM_ACTIVATE: X 2
    {kPad, 48, 17, -1, 0, 0, kFixed},  // VACUUM_RELEASE: RT 17
    {kPad, 49, 14, -1, 0, 0, kFixed},  // TOGGLE_TOOL: LB 14
    {kPad, 50, 15, -1, 0, 0, kFixed},  // TOGGLE_WEAPON: RB 15
    {kPad, 51, 1, -1, 0, 0, kFixed},  // JOIN_VEHICLE: B 1
    {kPad, 52, 9, -1, 0, 0, kFixed},  // CONSUME: d-pad right 9
    {kPad, 53, 9, -1, 0, 0, kFixed},  // EQUIP: d-pad right 9
    {kPad, 54, 8, -1, 0, 0, kFixed},  // PLANT: d-pad left 8
    {kPad, 54, 2, -1, 0, 0, kFixed},  // PLANT: X 2
    {kPad, 55, 1, -1, 0, 0, kFixed},  // THROW: B 1
    {kPad, 56, 3, -1, 0, 0, kFixed},  // DELETE_BUILDING: Y 3
    {kPad, 57, 2, -1, 0, 0, kFixed},  // MELEE: X 2
    {kPad, 58, 10, -1, 0, 0, kFixed},  // SUMMON_LADDER_UP: d-pad up 10
    {kPad, 59, 11, -1, 0, 0, kFixed},  // SUMMON_LADDER_DOWN: d-pad down 11
    {kPad, 60, 8, -1, 0, 0, kFixed},  // POPUP_MENU_L: d-pad left 8
    {kPad, 61, 9, -1, 0, 0, kFixed},  // POPUP_MENU_R: d-pad right 9
    {kPad, 62, 10, -1, 0, 0, kFixed},  // POPUP_MENU_U: d-pad up 10
    {kPad, 63, 11, -1, 0, 0, kFixed},  // POPUP_MENU_D: d-pad down 11
    {kPad, 64, 19, -1, 0, 0, kFixed},  // WEAPON_LOCK: right stick click 19
    {kPad, 65, 12, -1, 0, 0, kFixed},  // PAUSE_UNPAUSE: Start 12
    {kPad, 66, 13, -1, 0, 0, kFixed},  // PAUSE_INFO: Back 13
    {kPad, 67, 12, -1, 0, 0, kFixed},  // P2_DROPIN: Start 12
    {kPad, 68, 18, -1, 0, 0, kFixed},  // TOGGLE_GHOST: left stick click 18
    {kPad, 69, 16, -1, 0, 0, kFixed},  // SPRINT: LT 16
    {kPad, 71, 2, -1, 0, 0, kFixed},  // PLANET_PREFERENCES: X 2
    {kPad, 72, 18, -1, 0, 0, kFixed},  // TOGGLE_VOIP_DISPLAY: left stick click 18
    {kPad, 73, 0, 1, 0, 0, kConfigurable},  // UI_BP_X: A 0 / B 1
    {kPad, 74, 2, -1, 0, 0, kFixed},  // UI_BP_S: X 2
    {kPad, 75, 1, 0, 0, 0, kConfigurable},  // UI_BP_O: B 1 / A 0
    {kPad, 76, 3, -1, 0, 0, kFixed},  // UI_BP_T: Y 3
    {kPad, 77, 12, -1, 0, 0, kFixed},  // UI_BP_START: Start 12
    {kPad, 78, 12, -1, 0, 0, kFixed},  // UI_BP_OPTION: Start 12
    {kPad, 79, 14, -1, 0, 0, kFixed},  // UI_BP_L1: LB 14
    {kPad, 80, 15, -1, 0, 0, kFixed},  // UI_BP_R1: RB 15
    {kPad, 81, 16, -1, 0, 0, kFixed},  // UI_BP_L2: LT 16
    {kPad, 82, 17, -1, 0, 0, kFixed},  // UI_BP_R2: RT 17
    {kPad, 84, 16, -1, 0, 0, kFixed},  // BLUEPRINT_STAMP: LT 16
    {kPad, 85, 2, -1, 0, 0, kFixed},  // UI_BP_MENU_OPEN_FOLDER: X 2
};

orm::InputToActionMap_c BuildMap(u32 id, Device_e device) {
    orm::InputToActionMap_c map(id);
    for (const LayoutRow_s& r : kLayout) {
        if (r.device != device) continue;
        if (r.required || r.excluded)
            map.AddRowWithModifiers(r.action, r.code, r.alternate, r.required, r.excluded, r.fixed);
        else
            map.AddRow(r.action, r.code, r.alternate, r.fixed, 0.0f);
    }
    return map;
}

}  // namespace

const orm::InputToActionMap_c& DefaultKeyboardMap() {
    static const orm::InputToActionMap_c map = BuildMap(orm::kMapDefaultKeyboard, kKeys);
    return map;
}

const orm::InputToActionMap_c& DefaultMouseMap() {
    static const orm::InputToActionMap_c map = BuildMap(orm::kMapDefaultMouse, kMouse);
    return map;
}

const orm::InputToActionMap_c& FixedGamepadMap() {
    static const orm::InputToActionMap_c map = BuildMap(orm::kMapFixedGamepad, kPad);
    return map;
}

const orm::InputToActionMap_c& ConfigurableGamepadMap() {
    static const orm::InputToActionMap_c map(orm::kMapConfigurableGamepad);
    return map;
}

const orm::InputToActionMap_c& EmptyActionMap() {
    static const orm::InputToActionMap_c map(orm::kMapEmpty);
    return map;
}

void AddBuiltInActions(orm::InputActionState_c* block) {
    for (i32 id = 4; id <= 85; ++id) {
        if ((id >= 12 && id <= 15) || (id >= 39 && id <= 42) || id == 83) continue;
        block->AddDigitalAction(id);
    }
    for (i32 id = 35; id <= 42; ++id) block->AddAnalogAction(id);
}

}  // namespace framework
