/*
 * Maps script and binding names to numeric codes through five fixed name tables: keyboard keys,
 * mouse buttons, actions, sensor axes and sensor filters. Every public lookup except the key one
 * is a plain linear search of its table. KeyNameToVirtualKey first handles single digits and
 * letters itself and only then searches the key table. No table changes after start-up, and a name
 * absent from its table yields 0.
 */
#include "engine/input/input_names.h"

#include "engine/core/fixed_string.h"

namespace framework {
namespace {

// A table row; the name is held as a FixedString16 so Lookup compares stored forms, not raw C
// strings.
struct NameCode_s {
    FixedString16 name;
    i32 code;
};

template <size_t N>
i32 Lookup(const NameCode_s (&table)[N], const char* name) {
    // The search key goes through the same FixedString16 conversion as the table names, so both
    // sides are cut alike; a null name becomes an empty key, which matches no row. An unknown name
    // and a row whose code is 0 (mouse "LEFT", action "DPAD_UP") both return 0, so a 0 result
    // cannot tell them apart.
    const FixedString16 key(name ? name : "");
    for (const NameCode_s& e : table)
        if (e.name == key) return e.code;
    return 0;
}

// Several names share a code ("DECIMAL2" and "PERIOD" are both 190), so the table maps name to
// code only, never back.
const NameCode_s kKeyNames[] = {
    {"BACKSPACE", 8},  {"TAB", 9},         {"RETURN", 13},    {"SHIFT", 16},      {"LSHIFT", 160},
    {"RSHIFT", 161},   {"CONTROL", 17},    {"LCONTROL", 162}, {"RCONTROL", 163},  {"MENU", 18},
    {"LMENU", 164},    {"RMENU", 165},     {"PAUSE", 19},     {"SPACE", 32},      {"PAGE_UP", 33},
    {"PAGE_DOWN", 34}, {"END", 35},        {"HOME", 36},      {"LEFT", 37},       {"UP", 38},
    {"RIGHT", 39},     {"DOWN", 40},       {"SNAPSHOT", 44},  {"INSERT", 45},     {"DELETE_KEY", 46},
    {"ESCAPE", 27},    {"F1", 112},        {"F2", 113},       {"F3", 114},        {"F4", 115},
    {"F5", 116},       {"F6", 117},        {"F7", 118},       {"F8", 119},        {"F9", 120},
    {"F10", 121},      {"F11", 122},       {"F12", 123},      {"F13", 124},       {"F14", 125},
    {"F15", 126},      {"F16", 127},       {"F17", 128},      {"F18", 129},       {"F19", 130},
    {"F20", 131},      {"F21", 132},       {"F22", 133},      {"F23", 134},       {"F24", 135},
    {"NUMPAD0", 96},   {"NUMPAD1", 97},    {"NUMPAD2", 98},   {"NUMPAD3", 99},    {"NUMPAD4", 100},
    {"NUMPAD5", 101},  {"NUMPAD6", 102},   {"NUMPAD7", 103},  {"NUMPAD8", 104},   {"NUMPAD9", 105},
    {"MULTIPLY", 106}, {"ADD", 107},       {"SEPARATO", 108}, {"SUBTRACT", 109},  {"SUBTRACT2", 189},
    {"DECIMAL", 110},  {"DECIMAL2", 190},  {"SCRLOCK", 145},  {"COMMA", 188},     {"PERIOD", 190},
    {"DIVIDE", 111},
};

const NameCode_s kMouseButtons[] = {
    {"LEFT", 0}, {"MIDDLE", 1}, {"RIGHT", 2}, {"WHEEL_UP", 3}, {"WHEEL_DOWN", 4},
};

// Aliases share ids, e.g. "DPAD_UP", "UP" and "LEFT_UD" all give 0; ids with no row here, such as
// 22 or 70, cannot be reached by name.
const NameCode_s kActions[] = {
    {"DPAD_UP", 0},
    {"UP", 0},
    {"LEFT_UD", 0},
    {"DPAD_DOWN", 1},
    {"DOWN", 1},
    {"LEFT_LR", 1},
    {"DPAD_LEFT", 2},
    {"LEFT", 2},
    {"RIGHT_UD", 2},
    {"DPAD_RIGHT", 3},
    {"RIGHT", 3},
    {"RIGHT_LR", 3},
    {"TRIANGLE", 4},
    {"CIRCLE", 5},
    {"CONFIRM", 5},
    {"CROSS", 6},
    {"BACK", 6},
    {"SQUARE", 7},
    {"L1", 8},
    {"R1", 9},
    {"L2", 10},
    {"R2", 11},
    {"L3", 12},
    {"R3", 13},
    {"SELECT", 14},
    {"START", 15},
    {"MENU_UP", 16},
    {"MENU_DOWN", 17},
    {"MENU_LEFT", 18},
    {"MENU_RIGHT", 19},
    {"DECIDE", 20},
    {"MENU_SELECT", 20},
    {"CANCEL", 21},
    {"MENU_CANCEL", 21},
    {"MENU_WHEEL_UP", 23},
    {"MENU_WHEEL_DOWN", 24},
    {"MENU_DELETE", 25},
    {"MENU_PAGE_LEFT", 26},
    {"MENU_PAGE_RIGHT", 27},
    {"MENU_CYCLE_L", 28},
    {"MENU_CYCLE_R", 29},
    {"MENU_SELECT_SHIFT", 30},
    {"MENU_INSPECT", 31},
    {"MENU_START_NEXT", 32},
    {"MENU_CHEAT", 33},
    {"BLUEPRINT_SNAP_MODE", 34},
    {"MOVE_UD_NEG", 35},
    {"MOVE_UD_POS", 36},
    {"MOVE_LR_NEG", 37},
    {"MOVE_LR_POS", 38},
    {"JUMP", 43},
    {"INTERACT", 44},
    {"BUILDING_MENU", 45},
    {"WEAPON_TRIGGER", 46},
    {"VACUUM_ACTIVATE", 47},
    {"VACUUM_RELEASE", 48},
    {"TOGGLE_TOOL", 49},
    {"TOGGLE_WEAPON", 50},
    {"JOIN_VEHICLE", 51},
    {"CONSUME", 52},
    {"EQUIP", 53},
    {"PLANT", 54},
    {"THROW", 55},
    {"DELETE_BUILDING", 56},
    {"MELEE", 57},
    {"SUMMON_LADDER_UP", 58},
    {"SUMMON_LADDER_DOWN", 59},
    {"POPUP_MENU_L", 60},
    {"POPUP_MENU_R", 61},
    {"POPUP_MENU_U", 62},
    {"POPUP_MENU_D", 63},
    {"WEAPON_LOCK", 64},
    {"PAUSE_UNPAUSE", 65},
    {"PAUSE_INFO", 66},
    {"P2_DROPIN", 67},
    {"TOGGLE_GHOST", 68},
    {"SPRINT", 69},
    {"PLANET_PREFERENCES", 71},
    {"TOGGLE_VOIP_DISPLAY", 72},
    {"UI_BP_X", 73},
    {"UI_BP_S", 74},
    {"UI_BP_O", 75},
    {"UI_BP_T", 76},
    {"UI_BP_START", 77},
    {"UI_BP_OPTION", 78},
    {"UI_BP_L1", 79},
    {"UI_BP_R1", 80},
    {"UI_BP_L2", 81},
    {"UI_BP_R2", 82},
    {"BLUEPRINT_STAMP", 84},
    {"UI_BP_MENU_OPEN_FOLDER", 85},
};

// The TILT_ names repeat the ids of ROLL, VERTICAL, PITCH and YAW in order, 0 to 3.
const NameCode_s kSensorAxes[] = {
    {"ROLL", 0}, {"VERTICAL", 1}, {"PITCH", 2}, {"YAW", 3}, {"TILT_X", 0}, {"TILT_Y", 1}, {"TILT_Z", 2}, {"TILT_G", 3},
};

const NameCode_s kSensorFilters[] = {
    {"CUTOFF_0", 0}, {"CUTOFF_1", 1}, {"CUTOFF_2", 2}, {"NO_FILTER", 3},
};

}  // namespace

i32 KeyNameToVirtualKey(const char* name) {
    // Only a one-character name takes this path. Digits and capital letters return their own
    // character code, and a lower-case letter is folded first, so "q" gives 'Q', 81. Any other
    // single character falls through to the table, which holds no one-character name, giving 0.
    if (name && name[0] && !name[1]) {
        const char c = name[0];
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) return c;
        if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    }
    // Multi-character names are not case-folded: "F5" gives 116 but "f5" gives 0.
    return Lookup(kKeyNames, name);
}

i32 MouseButtonNameToIndex(const char* name) { return Lookup(kMouseButtons, name); }
i32 GetActionId(const char* name) { return Lookup(kActions, name); }
i32 GetSensorAxisId(const char* name) { return Lookup(kSensorAxes, name); }
i32 GetSensorFilterId(const char* name) { return Lookup(kSensorFilters, name); }

}  // namespace framework
