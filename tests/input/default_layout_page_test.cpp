// The table of default keys in docs/input.md is the engine's own layout: the
// test writes the table from the default keyboard, mouse and pad maps (keys
// named as SDL names the key at that scan code, pad inputs as on an Xbox pad)
// and compares it with the page's, line by line. When the layout changes, the
// failure prints the table to put in the page.
#include <SDL.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/input/action_map.h"
#include "engine/input/default_layouts.h"
#include "engine/input/input_names.h"
#include "engine/input/sdl/scan_codes.h"

namespace {

// Every action name, first the one the page shows for its id; each is checked
// against the engine's name lookup.
const char* const kActionNames[] = {
    "L1", "R1", "L2", "R2", "MENU_UP", "MENU_DOWN", "MENU_LEFT", "MENU_RIGHT", "MENU_SELECT", "MENU_CANCEL",
    "MENU_WHEEL_UP", "MENU_WHEEL_DOWN", "MENU_DELETE", "MENU_PAGE_LEFT", "MENU_PAGE_RIGHT", "MENU_CYCLE_L",
    "MENU_CYCLE_R", "MENU_SELECT_SHIFT", "MENU_INSPECT", "MENU_START_NEXT", "MENU_CHEAT", "BLUEPRINT_SNAP_MODE",
    "MOVE_UD_NEG", "MOVE_UD_POS", "MOVE_LR_NEG", "MOVE_LR_POS", "JUMP", "INTERACT", "BUILDING_MENU",
    "WEAPON_TRIGGER", "VACUUM_ACTIVATE", "VACUUM_RELEASE", "TOGGLE_TOOL", "TOGGLE_WEAPON", "JOIN_VEHICLE", "CONSUME",
    "EQUIP", "PLANT", "THROW", "DELETE_BUILDING", "MELEE", "SUMMON_LADDER_UP", "SUMMON_LADDER_DOWN", "POPUP_MENU_L",
    "POPUP_MENU_R", "POPUP_MENU_U", "POPUP_MENU_D", "WEAPON_LOCK", "PAUSE_UNPAUSE", "PAUSE_INFO", "P2_DROPIN",
    "TOGGLE_GHOST", "SPRINT", "PLANET_PREFERENCES", "TOGGLE_VOIP_DISPLAY", "UI_BP_X", "UI_BP_S", "UI_BP_O",
    "UI_BP_T", "UI_BP_START", "UI_BP_OPTION", "UI_BP_L1", "UI_BP_R1", "UI_BP_L2", "UI_BP_R2", "BLUEPRINT_STAMP",
    "UI_BP_MENU_OPEN_FOLDER",
};

// The ids the layouts use that no name reaches.
const std::map<i32, std::string> kUnnamed = {
    {framework::kActionLeftClick, "(left click)"},
    {framework::kActionRightStickUp, "(right stick up)"},
    {framework::kActionRightStickDown, "(right stick down)"},
    {framework::kActionRightStickLeft, "(right stick left)"},
    {framework::kActionRightStickRight, "(right stick right)"},
    {framework::kActionLeftAlt, "(left Alt)"},
};

std::string ModifierList(u32 mask) {
    std::vector<std::string> names;
    if (mask & orm::kModShift) names.push_back("Shift");
    if (mask & orm::kModCtrl) names.push_back("Ctrl");
    if (mask & orm::kModAlt) names.push_back("Alt");
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) out += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    return out;
}

std::string KeyName(i32 scanCode) {
    const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(orm::ScanCodeToSdlScancode(scanCode)));
    return name && *name ? name : "scan code " + std::to_string(scanCode);
}

std::string MouseName(i32 code) {
    static const char* const kNames[] = {"Left button", "Right button", "Middle button", "Wheel up", "Wheel down"};
    return code >= 0 && code < 5 ? kNames[code] : "mouse code " + std::to_string(code);
}

std::string PadName(i32 code) {
    static const std::map<i32, std::string> kNames = {
        {0, "A"}, {1, "B"}, {2, "X"}, {3, "Y"}, {8, "D-pad left"}, {9, "D-pad right"}, {10, "D-pad up"},
        {11, "D-pad down"}, {12, "Start"}, {13, "Back"}, {14, "LB"}, {15, "RB"}, {16, "LT"}, {17, "RT"},
        {18, "Left stick click"}, {19, "Right stick click"}, {164, "Left stick left"}, {165, "Left stick right"},
        {166, "Left stick up"}, {167, "Left stick down"}, {168, "Right stick left"}, {169, "Right stick right"},
        {170, "Right stick up"}, {171, "Right stick down"},
    };
    const auto it = kNames.find(code);
    return it != kNames.end() ? it->second : "pad code " + std::to_string(code);
}

// One row of a map as the page shows it: modifiers held, the input, * when
// remapping replaces it, modifiers that keep it from firing, the alternate.
std::string Cell(const orm::ActionMapRow_s& row, std::string (*name)(i32)) {
    std::string text;
    if (row.required & orm::kModCtrl) text += "Ctrl+";
    if (row.required & orm::kModAlt) text += "Alt+";
    if (row.required & orm::kModShift) text += "Shift+";
    text += name(row.code);
    if (!row.fixed) text += "*";
    const u32 excluded = row.excluded & ~row.required & orm::kModAll;
    if (excluded) text += " (not with " + ModifierList(excluded) + ")";
    if (row.alternate != -1) text += " (" + name(row.alternate) + " after `SetCrossIsEnter(0)`)";
    return text;
}

std::string Cells(const orm::InputToActionMap_c& map, i32 action, std::string (*name)(i32)) {
    std::string out;
    for (const orm::ActionMapRow_s& row : map.rows)
        if (row.action == action) out += (out.empty() ? "" : ", ") + Cell(row, name);
    return out;
}

std::vector<std::string> ExpectedTable() {
    std::map<i32, std::string> names = kUnnamed;
    for (const char* name : kActionNames) {
        const i32 id = framework::GetActionId(name);
        EXPECT_NE(id, 0) << name << " is no action name";
        names.emplace(id, std::string("`") + name + "`");
    }
    const orm::InputToActionMap_c& keys = framework::DefaultKeyboardMap();
    const orm::InputToActionMap_c& mouse = framework::DefaultMouseMap();
    const orm::InputToActionMap_c& pad = framework::FixedGamepadMap();
    std::map<i32, bool> ids;
    for (const orm::InputToActionMap_c* map : {&keys, &mouse, &pad})
        for (const orm::ActionMapRow_s& row : map->rows) ids[row.action] = true;
    std::vector<std::string> lines = {"| Action | Id | Keyboard | Mouse | Pad |", "|---|---|---|---|---|"};
    for (const auto& [id, unused] : ids) {
        const auto name = names.find(id);
        EXPECT_NE(name, names.end()) << "action " << id << " has default rows but no name in the test";
        lines.push_back("| " + (name != names.end() ? name->second : "?") + " | " + std::to_string(id) + " | " +
                        Cells(keys, id, KeyName) + " | " + Cells(mouse, id, MouseName) + " | " +
                        Cells(pad, id, PadName) + " |");
    }
    return lines;
}

// The page's table: the lines from its header row to the first line that is
// no table row.
std::vector<std::string> PageTable(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!inside && line.rfind("| Action | Id | Keyboard |", 0) == 0) inside = true;
        if (!inside) continue;
        if (line.empty() || line[0] != '|') break;
        lines.push_back(line);
    }
    return lines;
}

TEST(DefaultLayoutPage, InputPageListsEveryDefaultMapping) {
    const std::vector<std::string> expected = ExpectedTable();
    const std::string page = std::string(TEST_SOURCE_DIR) + "/docs/input.md";
    const std::vector<std::string> shown = PageTable(page);
    std::ostringstream table;
    for (const std::string& line : expected) table << line << "\n";
    ASSERT_FALSE(shown.empty()) << page << " has no table of default keys; it should be:\n" << table.str();
    for (size_t i = 0; i < std::max(expected.size(), shown.size()); ++i) {
        const std::string want = i < expected.size() ? expected[i] : "(no line)";
        const std::string got = i < shown.size() ? shown[i] : "(no line)";
        ASSERT_EQ(got, want) << "line " << i + 1 << " of the table in " << page
                             << " differs from the engine's layout; the table should be:\n"
                             << table.str();
    }
}

}  // namespace
