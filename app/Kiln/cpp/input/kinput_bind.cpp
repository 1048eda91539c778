/*
 * Adds the input functions of script table K. They answer queries about the framework mouse
 * reader's buttons and the keyboard reader's keys and their characters, and lock the keyboard for
 * a countdown. Mouse and Keyboard remain as calls that answer zeros. StickResponse shapes analog
 * stick values through two cubic Hermite segments and is also callable from C++. Every function is
 * registered into K one entry at a time.
 */
#include "app/Kiln/cpp/input/kinput_bind.h"

#include <cmath>
#include <cstring>

#include "engine/input/key_code_map.h"
#include "engine/input/keyboard_reader.h"
#include "engine/input/mouse_reader.h"
#include "lib/varrow_misc/script_input_args.h"
#include "script/gmBind.h"
#include "script/gmDoc.h"

namespace {

// Cubic Hermite segment in u from 0 to 1: it gives p0 at u 0 and p1 at u 1, with m0 and m1 as
// slopes in u. Halfway, the weights are 0.5 for each point, 0.125 for m0 and -0.125 for m1.
f32 Hermite(f32 p0, f32 p1, f32 m0, f32 m1, f32 u) {
    const f32 u2 = u * u;
    const f32 u3 = u2 * u;
    return (2.0f * u3 - 3.0f * u2 + 1.0f) * p0 + (-2.0f * u3 + 3.0f * u2) * p1 + (u3 - 2.0f * u2 + u) * m0 +
           (u3 - u2) * m1;
}

// K.Mouse(command, [argument]): what old scripts asked of the mouse; zeros.
int KMouse(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("Mouse( command, [argument] )"));
    const gmVariable command = args.Arg(0);
    if (!command.IsString()) {
        char buffer[256];
        thread->LogFormat("K.Mouse(): Invalid command string \"%s\"",
                          command.GetTextOrFormat(thread->GetMachine(), buffer, sizeof(buffer)));
        return GM_EXCEPTION;
    }
    const char* c = command.m_string->GetString();
    auto is = [c](const char* name) { return std::strcmp(c, name) == 0; };
    // Every recognised command answers a zero of its kind. speed still demands a number as
    // argument 1 and fails without one.
    if (is("press") || is("release") || is("down") || is("downCounter")) {
        thread->PushInt(0);
    } else if (is("dx") || is("dy") || is("x") || is("y")) {
        thread->PushFloat(0.0f);
    } else if (is("xy")) {
        thread->PushVector3(0.0f, 0.0f, 0.0f);
    } else if (is("speed")) {
        f32 speed;
        if (!args.FloatOrInt(1, "speed", speed)) return GM_EXCEPTION;
        thread->PushInt(0);
    } else {
        thread->LogFormat("K.Mouse(): Invalid command string \"%s\"", c);
        return GM_EXCEPTION;
    }
    return GM_OK;
}

int KMouseAnyPressed(gmThread* thread) {
    const framework::MouseInputReader& reader = framework::GetFrameworkMouseReader();
    // Only the left, middle and right buttons are asked, so wheel steps never count.
    const bool any = reader.IsButtonPressed(framework::kReaderLeft) || reader.IsButtonPressed(framework::kReaderMiddle) ||
                     reader.IsButtonPressed(framework::kReaderRight);
    thread->PushInt(any ? 1 : 0);
    return GM_OK;
}

int KKeyboard(gmThread* thread) {
    thread->PushInt(0);
    return GM_OK;
}

int KKeyboardAnyPressed(gmThread* thread) {
    bool any = false;
    // Key codes 0 to 255 are scanned, stopping at the first key pressed.
    for (i32 vk = 0; vk < 256 && !any; ++vk) any = framework::KeyboardReader.IsKeyPressed(vk);
    thread->PushInt(any ? 1 : 0);
    return GM_OK;
}

int KSResponse(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("SResponse( x )"));
    f32 x;
    if (!args.FloatOrInt(0, "x", x)) return GM_EXCEPTION;
    thread->PushFloat(StickResponse(x));
    return GM_OK;
}

int KLockKeyboard(gmThread* thread) {
    framework::KeyboardReader.SetLocked(varrow_misc::ArgWord(thread, 0) != 0);
    // Each call restarts the unlock countdown at 2, so a lock set once lapses after the countdown
    // runs out unless it is renewed.
    framework::SetKeyboardUnlockCountdown(2);
    return GM_OK;
}

// The characters of the keys down; keys without one are left out.
int KDownAscii(gmThread* thread) {
    // One character at most per key code, so 256 codes fill at most 256 bytes. The string is
    // pushed with its length n, without a terminator.
    char text[257];
    i32 n = 0;
    for (i32 vk = 0; vk < 256; ++vk) {
        if (!framework::KeyboardReader.IsKeyDown(vk)) continue;
        // Only the low byte of the mapped character is kept; a zero byte means the key has no
        // character, and that key is skipped.
        const char c = static_cast<char>(framework::VirtualKeyToChar(vk) & 0xFF);
        if (c) text[n++] = c;
    }
    thread->PushNewString(text, n);
    return GM_OK;
}

int KOrmKeyToAscii(gmThread* thread) {
    const char c = static_cast<char>(framework::VirtualKeyToChar(varrow_misc::ArgWord(thread, 0)) & 0xFF);
    // A zero character gives length 0, so the script receives an empty string instead of a
    // one-byte "\0".
    thread->PushNewString(&c, c ? 1 : 0);
    return GM_OK;
}

const gmDocRow kKInputDocs[] = {
    {"Mouse",
     "command: string -- press, release, down, downCounter, dx, dy, x, y, xy or speed; "
     "speed: any = null -- the button name of the button commands (not used), or a float or int for speed",
     "int, float or vector -- always zero: 0, 0.0 or (0, 0, 0)",
     "Kept for old scripts: answers zero for every known command (use KInput for the mouse). An unknown or "
     "non-string command logs \"K.Mouse(): Invalid command string\" and the call fails, as does speed without a number."},
    {"MouseAnyPressed", "", "int -- 1 or 0",
     "1 when the left, middle or right button went down this frame on the framework mouse reader; wheel steps do "
     "not count."},
    {"Keyboard", "", "int -- always 0", "Kept for old scripts; answers 0."},
    {"KeyboardAnyPressed", "", "int -- 1 or 0",
     "1 when any key went down this frame; always 0 while the keyboard is locked."},
    {"SResponse", "x: float or int -- stick deflection, -1 to 1", "float -- -1 to 1",
     "Shapes a stick value along a soft response curve (0 gives 0, 0.6 gives 0.3, 1 and beyond give 1), keeping "
     "its sign. A non-number is an error and the call fails."},
    {"LockKeyboard", "flag: int -- non-zero locks, 0 unlocks", "nothing",
     "Locks (or unlocks) the keyboard reader so no key reads as down or pressed. A lock lasts until two debug-GUI "
     "frames have ended after the last call, so call it every frame to keep the keyboard locked."},
    {"DownAscii", "", "string -- up to 256 characters",
     "The characters of all keys down now, in key-code order; keys without a character are left out. Empty while "
     "the keyboard is locked."},
    {"OrmKeyToAscii", "key: int -- virtual-key code, 0-255", "string -- one character, or empty",
     "The character of one key; the empty string when the key has none."},
};
GM_DOC_TABLE("K", kKInputDocs);

}  // namespace

// Works on the size of x and restores the sign at the end. For x = -0.3: a = 0.3, u = 0.5, and the
// first segment gives 0.15 + 0.1625 - 0.025 = 0.2875, so the result is -0.2875. At a = 0.6 the
// second segment starts at u 0, giving 0.3; x = 0 gives 0 with sign +1.
f32 StickResponse(f32 x) {
    const f32 s = x < 0.0f ? -1.0f : 1.0f;
    const f32 a = std::fabs(x);
    f32 r;
    if (a < 0.6f)
        r = Hermite(0.0f, 0.3f, 1.3f, 0.2f, a / 0.6f);
    else if (a < 1.0f)
        r = Hermite(0.3f, 1.0f, 0.2f, 1.8f, (a - 0.6f) / (1.0f - 0.6f));
    else
        r = 1.0f;
    return r * s;
}

void gmRegisterKInputLib(gmMachine* machine) {
    static const gmFunctionEntry kFunctions[] = {
        {"Mouse", &KMouse, nullptr},
        {"MouseAnyPressed", &KMouseAnyPressed, nullptr},
        {"Keyboard", &KKeyboard, nullptr},
        {"KeyboardAnyPressed", &KKeyboardAnyPressed, nullptr},
        {"SResponse", &KSResponse, nullptr},
        {"LockKeyboard", &KLockKeyboard, nullptr},
        {"DownAscii", &KDownAscii, nullptr},
        {"OrmKeyToAscii", &KOrmKeyToAscii, nullptr},
    };
    // One function per call, as the set-up registers them.
    for (const gmFunctionEntry& f : kFunctions) machine->AddFunctionTable(&f, 1, "K");
}
