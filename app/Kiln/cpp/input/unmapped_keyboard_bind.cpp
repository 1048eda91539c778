/*
 * Lets scripts ask about physical keys directly. Two KInput functions test one key code, held or
 * pressed this frame, through the framework. A third gathers the printable characters of every key
 * pressed this frame from the keyboard device. Registration adds the three functions, then one
 * integer global per table entry, and then gives the key-code map a callback that reads those
 * globals back by name from the same machine. ReleaseUnmappedKeyboardLib clears that callback, so
 * it must run while the machine still exists. The doc rows feed the script reference and list
 * which keys are actually read.
 */
#include "app/Kiln/cpp/input/unmapped_keyboard_bind.h"

#include <string>

#include "engine/input/input_system.h"
#include "engine/input/key_code_map.h"
#include "script/gmDoc.h"
#include "script/gmMachine.h"

namespace {

// One script constant: the text appended to g_UNMAPPED_KEYBOARD_ and the key code stored in that
// global.
struct KeyConstant_s {
    const char* name;
    i32 scanCode;
};

// In registration order; the names are part of the script API as written.
constexpr KeyConstant_s kKeyConstants[] = {
    {"ESCAPE", 1},      {"RETURN", 28},     {"SPACE", 57},      {"BACKSPACE", 14},   {"TAB", 15},
    {"CAPSLOCK", 58},   {"LCONTROL", 29},   {"RCONTROL", 157},  {"LSHIFT", 42},      {"RSHIFT", 54},
    {"LALT", 56},       {"RALT", 184},      {"LEFT", 203},      {"UP", 200},         {"RIGHT", 205},
    {"DOWN", 208},      {"1", 2},           {"2", 3},           {"3", 4},            {"4", 5},
    {"5", 6},           {"6", 7},           {"7", 8},           {"8", 9},            {"9", 10},
    {"0", 11},          {"Q", 16},          {"W", 17},          {"E", 18},           {"R", 19},
    {"T", 20},          {"Y", 21},          {"U", 22},          {"I", 23},           {"O", 24},
    {"P", 25},          {"A", 30},          {"S", 31},          {"D", 32},           {"F", 33},
    {"G", 34},          {"H", 35},          {"J", 36},          {"K", 37},           {"L", 38},
    {"Z", 44},          {"X", 45},          {"C", 46},          {"V", 47},           {"B", 48},
    {"N", 49},          {"M", 50},          {"F1", 59},         {"F2", 60},          {"F3", 61},
    {"F4", 62},         {"F5", 63},         {"F6", 64},         {"F7", 65},          {"F8", 66},
    {"F9", 67},         {"F10", 68},        {"F11", 87},        {"F12", 88},         {"NUMPAD0", 82},
    {"NUMPAD1", 79},    {"NUMPAD2", 80},    {"NUMPAD3", 81},    {"NUMPAD4", 75},     {"NUMPAD5", 76},
    {"NUMPAD6", 77},    {"NUMPAD7", 71},    {"NUMPAD8", 72},    {"NUMPAD9", 73},     {"NUMPADENTER", 156},
    {"NUMLOCK", 69},    {"ADD", 78},        {"SUBSTRACT", 74},  {"MULTIPLY", 55},    {"DIVIDE", 181},
    {"PERIOD", 83},     {"HOME", 199},      {"INSERT", 210},    {"END", 207},        {"PAGE_UP", 201},
    {"PAGE_DOWN", 209}, {"PAUSE", 197},     {"SCROLL_LOCK", 70}, {"DELETE", 211},
};
// Holds the table to the count that the header and the reference text state, so adding or removing
// a key means updating those too.
static_assert(sizeof(kKeyConstants) / sizeof(kKeyConstants[0]) == 89, "89 key constants");

// The argument's 32-bit value, as it stands (0 when absent).
i32 ArgWord(gmThread* thread, int i) { return i < thread->GetNumParams() ? thread->Param(i)->m_int : 0; }

// The framework's answer is pushed as int 1 or 0. A call with no argument asks about code 0.
int gmUnmappedKeyboardDown(gmThread* thread) {
    thread->PushInt(framework::IsUnmappedKeyDown(ArgWord(thread, 0)) ? 1 : 0);
    return GM_OK;
}

// Same as UnmappedKeyboardDown, but for keys that went down this frame according to the
// framework's pressed test.
int gmUnmappedKeyboardPressed(gmThread* thread) {
    thread->PushInt(framework::IsUnmappedKeyPressed(ArgWord(thread, 0)) ? 1 : 0);
    return GM_OK;
}

// The printable characters of the keys that went down this frame, by the
// layout with shift and caps lock (Control and Alt never change them).
int gmUnmappedKeyboardPressedPrintableAscii(gmThread* thread) {
    // One byte per possible code plus one. The loop below adds at most one character for each of
    // the 256 codes, so length never exceeds 256.
    char text[257];
    int length = 0;
    orm::InputSystem_c* input = orm::GetInputSystem();
    // Without an input system or a keyboard, the loop condition fails at once and an empty string
    // is pushed.
    orm::Keyboard_c* keyboard = input ? input->GetKeyboard() : nullptr;
    // Characters come out in scan-code order, not press order: with keys of codes 16 and 30
    // pressed in one frame, the code-16 key's character comes first whichever went down first.
    for (i32 code = 0; keyboard && code < 256; ++code) {
        if (!framework::IsUnmappedKeyPressed(code)) continue;
        const u16 c = keyboard->CharForScanCode(code);
        // Only 32 to 126 are kept, so a key whose mapped character is zero, a control value or
        // outside ASCII adds nothing to the string.
        if (c >= 32 && c <= 126) text[length++] = static_cast<char>(c);
    }
    // Pushed with an explicit length, so the buffer is never terminated.
    thread->PushNewString(text, length);
    return GM_OK;
}

// Callback for the key-code map: user is the machine given at registration, and name is the
// global's full name. A global that is not an int returns false and leaves *value untouched.
bool ReadGlobalInt(void* user, const char* name, i32* value) {
    auto* machine = static_cast<gmMachine*>(user);
    const gmVariable v = machine->GetGlobals()->FindByKeyText(name);
    if (v.m_type != GM_INT) return false;
    *value = v.m_int;
    return true;
}


// The reference (script/gmDoc.h).
// The keys these functions read are those of the key-code map; the lists
// below are checked against it (tests/game/unmapped_keys_page_test.cpp).
#define UNMAPPED_KEYS_READ                                                                                       \
    " Keys read: `ESCAPE`, `RETURN`, `SPACE`, `BACKSPACE`, `LEFT`, `UP`, `RIGHT`, `DOWN`, `LSHIFT`, `RSHIFT`, "  \
    "`LCONTROL`, `RCONTROL`, `LALT`, `RALT`, `0`..`9`, `A`..`Z`, `F5`, `F9`, `F10`, `F11`, `F12`, `HOME`, "      \
    "`DELETE`, `PAGE_UP`, `PAGE_DOWN`, `PAUSE`. Never read: `TAB`, `CAPSLOCK`, `F1`..`F4`, `F6`..`F8`, "         \
    "`INSERT`, `END`, `SCROLL_LOCK`, `NUMLOCK`, `NUMPAD0`..`NUMPAD9`, `NUMPADENTER`, `ADD`, `SUBSTRACT`, "       \
    "`MULTIPLY`, `DIVIDE`, `PERIOD`. A controller's `IsKeyPressed` reads every constant's key, and so do the "   \
    "actions a key is mapped to (see the Input guide)."
// Reference rows for the three KInput functions; the counts 60 and 89 in this text are literals,
// not derived from the table above.
const gmDocRow kKeyboardDocs[] = {
    {"UnmappedKeyboardDown", "key: int -- g_UNMAPPED_KEYBOARD_*, read without a type check", "int -- 1 or 0",
     "Whether the key is held, whatever the action maps say; only 60 of the 89 constants' keys ever read."
     UNMAPPED_KEYS_READ},
    {"UnmappedKeyboardPressed", "key: int -- g_UNMAPPED_KEYBOARD_*, read without a type check", "int -- 1 or 0",
     "Whether the key went down this frame; only 60 of the 89 constants' keys ever read." UNMAPPED_KEYS_READ},
    {"UnmappedKeyboardPressedPrintableAscii", "", "string -- printable ASCII",
     "The characters of the keys that went down this frame, by the keyboard layout with shift and caps lock."},
};
GM_DOC_TABLE("KInput", kKeyboardDocs);

const gmDocRow kKeyConstantDocs[] = {
    {"g_UNMAPPED_KEYBOARD_*", "", "int",
     "Key codes (keyboard scan codes) for the UnmappedKeyboard functions, which read only 60 of them (listed at "
     "KInput.UnmappedKeyboardDown), and for a controller's IsKeyPressed and MapAction, which read them all."},
};
GM_DOC_TABLE("globals", kKeyConstantDocs);

}  // namespace

// Order matters: the globals must exist before the key-code map receives the reader that looks
// them up.
void gmRegisterUnmappedKeyboardLib(gmMachine* machine) {
    static const gmFunctionEntry kFunctions[] = {
        {"UnmappedKeyboardDown", &gmUnmappedKeyboardDown, nullptr},
        {"UnmappedKeyboardPressed", &gmUnmappedKeyboardPressed, nullptr},
        {"UnmappedKeyboardPressedPrintableAscii", &gmUnmappedKeyboardPressedPrintableAscii, nullptr},
    };
    // The count 3 must match the number of entries in kFunctions.
    machine->AddFunctionTable(kFunctions, 3, "KInput");
    // Each entry becomes a global named from the prefix and its name, so the first entry gives
    // g_UNMAPPED_KEYBOARD_ESCAPE holding 1.
    for (const KeyConstant_s& k : kKeyConstants)
        machine->GetGlobals()->SetByName(machine, (std::string("g_UNMAPPED_KEYBOARD_") + k.name).c_str(),
                                         gmVariable::Int(k.scanCode));
    // From here the map reads this machine's globals until ReleaseUnmappedKeyboardLib clears the
    // reader.
    framework::KeyCodeMap::SetGlobalReader(&ReadGlobalInt, machine);
}

void ReleaseUnmappedKeyboardLib(gmMachine* machine) {
    (void)machine;
    // Clears both the callback and its user pointer, so the map no longer calls into this machine;
    // the machine argument plays no part.
    framework::KeyCodeMap::SetGlobalReader(nullptr, nullptr);
}
