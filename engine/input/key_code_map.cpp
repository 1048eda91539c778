/*
 * Translates Windows virtual-key codes and script unmapped-key constants to scan codes, and reads
 * the keyboard device by those codes. A compile-time 256-entry table answers virtual keys. The
 * unmapped map is built on the first lookup and again after SetGlobalReader, and it asks the
 * installed reader for each constant's current value. The free functions fetch the keyboard
 * through the input system on each call and return 0 or false when there is none.
 */
#include "engine/input/key_code_map.h"

#include <map>
#include <string>

#include "engine/input/input_system.h"

namespace framework {
namespace {

struct KeyEntry_s {
    i32 virtualKey;
    i32 scanCode;
    const char* name;  // of the unmapped-key constant; null: not in that map
};

constexpr KeyEntry_s kKeys[] = {
    {116, 63, "F5"},        {120, 67, "F9"},          {121, 68, "F10"},        {122, 87, "F11"},
    {123, 88, "F12"},       {161, 54, "RSHIFT"},      {160, 42, "LSHIFT"},     {164, 56, "LALT"},
    {165, 184, "RALT"},     {162, 29, "LCONTROL"},    {163, 157, "RCONTROL"},  {33, 201, "PAGE_UP"},
    {34, 209, "PAGE_DOWN"}, {36, 199, "HOME"},        {19, 197, "PAUSE"},      {46, 211, "DELETE"},
    {8, 14, "BACKSPACE"},   {27, 1, "ESCAPE"},        {13, 28, "RETURN"},      {38, 200, "UP"},
    {40, 208, "DOWN"},      {37, 203, "LEFT"},        {39, 205, "RIGHT"},      {32, 57, "SPACE"},
    {49, 2, "1"},           {50, 3, "2"},             {51, 4, "3"},            {52, 5, "4"},
    {53, 6, "5"},           {54, 7, "6"},             {55, 8, "7"},            {56, 9, "8"},
    {57, 10, "9"},          {48, 11, "0"},            {65, 30, "A"},           {66, 48, "B"},
    {67, 46, "C"},          {68, 32, "D"},            {69, 18, "E"},           {70, 33, "F"},
    {71, 34, "G"},          {72, 35, "H"},            {73, 23, "I"},           {74, 36, "J"},
    {75, 37, "K"},          {76, 38, "L"},            {77, 50, "M"},           {78, 49, "N"},
    {79, 24, "O"},          {80, 25, "P"},            {81, 16, "Q"},           {82, 19, "R"},
    {83, 31, "S"},          {84, 20, "T"},            {85, 22, "U"},           {86, 47, "V"},
    {87, 17, "W"},          {88, 45, "X"},            {89, 21, "Y"},           {90, 44, "Z"},
    {145, 70, nullptr},
};
// Guards the entry count that VirtualKeyCount reports and the keyboard reader loops over.
static_assert(sizeof(kKeys) / sizeof(kKeys[0]) == 61, "61 virtual keys");

struct VirtualKeyTable_s {
    u8 scan[256] = {};
};

constexpr VirtualKeyTable_s MakeVirtualKeyTable() {
    VirtualKeyTable_s t;
    // Virtual keys absent from kKeys keep scan code 0 from the zeroed array.
    for (const KeyEntry_s& k : kKeys) t.scan[k.virtualKey] = static_cast<u8>(k.scanCode);
    return t;
}

constexpr VirtualKeyTable_s kVirtualKeys = MakeVirtualKeyTable();

KeyCodeMap::GlobalReader_t g_reader = nullptr;
void* g_readerUser = nullptr;
bool g_unmappedBuilt = false;

std::map<i32, i32>& UnmappedMap() {
    static std::map<i32, i32> map;
    if (!g_unmappedBuilt) {
        g_unmappedBuilt = true;
        // Cleared first, so a rebuild after a new reader drops the values read from the old one.
        map.clear();
        for (const KeyEntry_s& k : kKeys) {
            if (!k.name) continue;
            i32 value = k.scanCode;
            // A reader that returns false leaves the key out; one that returns true replaces value
            // with the global's current number.
            if (g_reader && !g_reader(g_readerUser, (std::string("g_UNMAPPED_KEYBOARD_") + k.name).c_str(), &value))
                continue;
            map.emplace(value, k.scanCode);  // the first key of a value keeps it
        }
    }
    return map;
}

orm::Keyboard_c* Keyboard() {
    orm::InputSystem_c* input = orm::GetInputSystem();
    return input ? input->GetKeyboard() : nullptr;
}

}  // namespace

i32 KeyCodeMap::VirtualKeyToScanCode(i32 virtualKey) {
    // Out-of-range codes such as 300 or -1 give 0, as do in-range keys that are not in kKeys.
    return virtualKey >= 0 && virtualKey < 256 ? kVirtualKeys.scan[virtualKey] : 0;
}

i32 KeyCodeMap::VirtualKeyCount() { return static_cast<i32>(sizeof(kKeys) / sizeof(kKeys[0])); }

void KeyCodeMap::GetVirtualKey(i32 i, i32* virtualKey, i32* scanCode) {
    *virtualKey = kKeys[i].virtualKey;
    *scanCode = kKeys[i].scanCode;
}

i32 KeyCodeMap::UnmappedToScanCode(i32 constantValue) {
    const std::map<i32, i32>& map = UnmappedMap();
    const auto it = map.find(constantValue);
    return it == map.end() ? 0 : it->second;
}

void KeyCodeMap::SetGlobalReader(GlobalReader_t reader, void* user) {
    g_reader = reader;
    g_readerUser = user;
    // Clearing the flag defers the rebuild to the next UnmappedToScanCode call.
    g_unmappedBuilt = false;
}

u16 VirtualKeyToChar(i32 virtualKey) {
    orm::Keyboard_c* kb = Keyboard();
    // Returns 0 without a keyboard; keys outside the map ask the device about scan code 0.
    return kb ? kb->CharForScanCode(KeyCodeMap::VirtualKeyToScanCode(virtualKey)) : 0;
}

bool IsUnmappedKeyDown(i32 constantValue) {
    const orm::Keyboard_c* kb = Keyboard();
    const i32 scan = KeyCodeMap::UnmappedToScanCode(constantValue);
    // A constant with no entry maps to 0 and reads as up; the upper bound keeps the index inside
    // the device arrays.
    return kb && scan > 0 && scan < orm::Keyboard_c::kKeys && kb->down[scan];
}

bool IsUnmappedKeyPressed(i32 constantValue) {
    const orm::Keyboard_c* kb = Keyboard();
    const i32 scan = KeyCodeMap::UnmappedToScanCode(constantValue);
    return kb && scan > 0 && scan < orm::Keyboard_c::kKeys && kb->pressed[scan];
}

}  // namespace framework
