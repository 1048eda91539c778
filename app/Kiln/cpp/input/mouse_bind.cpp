/*
 * Adds the mouse functions of script table KInput in two families. The overall-screen family reads
 * a reader of its own, held in a function-local static, and scales positions and deltas from the
 * view size to a 1920 x 1080 virtual screen. It takes button numbers that the g_MOUSE_BUTTON_*
 * globals name. The plain family reads the framework's reader in pixels and takes button names.
 * gmRegisterOverallScreenMouseLib registers the private reader with the framework. The Reset,
 * Update and Unregister functions at the end drive that same reader from the game loop.
 */
#include "app/Kiln/cpp/input/mouse_bind.h"

#include <cstring>

#include "engine/framework/orm_app.h"
#include "engine/input/input_system.h"
#include "engine/input/mouse_reader.h"
#include "lib/varrow_misc/script_input_args.h"
#include "script/gmDoc.h"
#include "script/gmMachine.h"

namespace {

// Created on first use and shared by every overall-screen function and by the registration and
// loop hooks, so all of them see one state.
framework::MouseInputReader& OverallScreen() {
    static framework::MouseInputReader reader;
    return reader;
}

// The presented image's size; 0 while there is no application.
i32 ViewWidth() {
    framework::orm_App* app = framework::orm_App::GetInstance();
    return app ? app->GetViewWidth() : 0;
}
i32 ViewHeight() {
    framework::orm_App* app = framework::orm_App::GetInstance();
    return app ? app->GetViewHeight() : 0;
}

// value / size * virtual (divided first); 0 for an empty view.
f32 Scaled(i32 value, i32 size, f32 virtualSize) {
    if (size == 0) return 0.0f;
    // With a view 960 wide, a position of 480 gives 480 / 960 * 1920 = 960. Dividing first keeps
    // the ratio in 0 to 1 for positions inside the view.
    return static_cast<f32>(value) / static_cast<f32>(size) * virtualSize;
}

int PushFloat(gmThread* thread, f32 v) {
    thread->PushFloat(v);
    return GM_OK;
}
int PushInt(gmThread* thread, i32 v) {
    thread->PushInt(v);
    return GM_OK;
}

// X scales by the view width to 1920 and Y by the view height to 1080. In a 1280 x 720 view, a
// cursor at (640, 360) reads (960, 540).
int OverallScreenMousePosX(gmThread* t) { return PushFloat(t, Scaled(OverallScreen().GetPosX(), ViewWidth(), 1920.0f)); }
int OverallScreenMousePosY(gmThread* t) { return PushFloat(t, Scaled(OverallScreen().GetPosY(), ViewHeight(), 1080.0f)); }
int OverallScreenMouseUnboundDeltaX(gmThread* t) {
    return PushFloat(t, Scaled(OverallScreen().GetUnboundDeltaX(), ViewWidth(), 1920.0f));
}
int OverallScreenMouseUnboundDeltaY(gmThread* t) {
    return PushFloat(t, Scaled(OverallScreen().GetUnboundDeltaY(), ViewHeight(), 1080.0f));
}
// The raw variants return the reader's pixel counts, with no scaling and no view lookup.
int OverallScreenMouseRawUnboundDeltaX(gmThread* t) { return PushInt(t, OverallScreen().GetUnboundDeltaX()); }
int OverallScreenMouseRawUnboundDeltaY(gmThread* t) { return PushInt(t, OverallScreen().GetUnboundDeltaY()); }
int OverallScreenMouseRawScroll(gmThread* t) { return PushInt(t, OverallScreen().GetScroll()); }
int OverallScreenMouseButtonDown(gmThread* t) {
    return PushInt(t, OverallScreen().IsButtonDown(varrow_misc::ArgWord(t, 0)) ? 1 : 0);
}
int OverallScreenMouseButtonReleased(gmThread* t) {
    const i32 button = varrow_misc::ArgWord(t, 0);
    // Only buttons 0 to 2 reach the reader here, so the wheel numbers 3 and 4, or any other
    // number, answer 0. The other overall-screen functions pass the number on as given.
    return PushInt(t, button >= 0 && button < 3 && OverallScreen().IsButtonReleased(button) ? 1 : 0);
}
int OverallScreenMouseButtonDownCounter(gmThread* t) {
    return PushInt(t, OverallScreen().GetButtonDownFrames(varrow_misc::ArgWord(t, 0)));
}
int OverallScreenMouseButtonPressed(gmThread* t) {
    return PushInt(t, OverallScreen().IsButtonPressed(varrow_misc::ArgWord(t, 0)) ? 1 : 0);
}
int GetMouseCursorPos(gmThread* t) {
    orm::InputSystem_c* input = orm::GetInputSystem();
    // Either the input system or its mouse may be absent; in both cases the script gets null
    // instead of a vector.
    const orm::Mouse_c* mouse = input ? input->GetMouse() : nullptr;
    if (!mouse) {
        t->PushNull();
        return GM_OK;
    }
    // The mouse's integer coordinates become floats, with z fixed at 0.
    t->PushVector3(static_cast<f32>(mouse->x), static_cast<f32>(mouse->y), 0.0f);
    return GM_OK;
}
int MoveMouseCursorTo(gmThread* t) {
    // Ignores its arguments and answers null, so the cursor is never moved.
    t->PushNull();
    return GM_OK;
}

// The plain family: the framework's reader, buttons by name.
i32 ButtonOfName(gmThread* t) {
    // Exact, case-sensitive matches on argument 0. Any other text yields -1, which is passed to
    // the reader as the button.
    const char* name = varrow_misc::ArgText(t, 0);
    if (std::strcmp(name, "LEFT") == 0) return framework::kReaderLeft;
    if (std::strcmp(name, "MIDDLE") == 0) return framework::kReaderMiddle;
    if (std::strcmp(name, "RIGHT") == 0) return framework::kReaderRight;
    return -1;
}
// The framework's own reader, distinct from the private one above, so the two families can differ.
const framework::MouseInputReader& Framework() { return framework::GetFrameworkMouseReader(); }
// Plain values are pushed as ints in the reader's pixels, unscaled.
int MousePosX(gmThread* t) { return PushInt(t, Framework().GetPosX()); }
int MousePosY(gmThread* t) { return PushInt(t, Framework().GetPosY()); }
int MouseUnboundDeltaX(gmThread* t) { return PushInt(t, Framework().GetUnboundDeltaX()); }
int MouseUnboundDeltaY(gmThread* t) { return PushInt(t, Framework().GetUnboundDeltaY()); }
int MouseButtonDown(gmThread* t) { return PushInt(t, Framework().IsButtonDown(ButtonOfName(t)) ? 1 : 0); }
int MouseButtonDownCounter(gmThread* t) { return PushInt(t, Framework().GetButtonDownFrames(ButtonOfName(t))); }
int MouseButtonPressed(gmThread* t) { return PushInt(t, Framework().IsButtonPressed(ButtonOfName(t)) ? 1 : 0); }


// --- the reference (script/gmDoc.h) -------------------------------------------------------
// The overall-screen family reads positions on the 1920 x 1080 virtual screen
// the game is drawn on (origin top left, y down); the plain family reads the
// framework's reader in window pixels.

GM_DOC_TABLE_PAGE("KInput", "input",
                  "Mouse and unmapped keyboard input. The OverallScreen functions read the mouse on the 1920 x 1080 "
                  "virtual screen the game is drawn on (origin at the top left, y down) and read nothing while the "
                  "debug GUI holds the mouse; the plain Mouse functions read the framework's reader in pixels.",
                  "input.md");

// The two families take their buttons differently, and neither checks.
#define NOT_A_NAME                                                                                               \
    " A name such as \"LEFT\" is no button here: it is accepted and answers 0 whatever the mouse does (the "   \
    "plain Mouse functions take the names)."
// Appended to the plain family's rows because they read argument 0 as text, not as a
// g_MOUSE_BUTTON_* number.
#define NOT_A_NUMBER " A g_MOUSE_BUTTON_* number is no name here: it reads as any other text does."
// Rows for the overall-screen family, in registration order; NOT_A_NAME warns that these take
// numbers.
const gmDocRow kOverallScreenMouseDocs[] = {
    {"OverallScreenMousePosX", "", "float -- virtual-screen units, 0-1920", "The cursor's x on the virtual screen."},
    {"OverallScreenMousePosY", "", "float -- virtual-screen units, 0-1080", "The cursor's y on the virtual screen (down)."},
    {"OverallScreenMouseUnboundDeltaX", "", "float -- virtual-screen units", "How far the mouse moved in x this frame."},
    {"OverallScreenMouseUnboundDeltaY", "", "float -- virtual-screen units", "How far the mouse moved in y this frame."},
    {"OverallScreenMouseRawUnboundDeltaX", "", "int -- pixels", "How far the mouse moved in x this frame, unscaled."},
    {"OverallScreenMouseRawUnboundDeltaY", "", "int -- pixels", "How far the mouse moved in y this frame, unscaled."},
    {"OverallScreenMouseRawScroll", "", "int -- 120 a wheel notch", "The wheel's movement this frame."},
    {"OverallScreenMouseButtonDown", "button: int -- g_MOUSE_BUTTON_*, read without a type check", "int -- 1 or 0",
     "Whether the button is held." NOT_A_NAME},
    {"OverallScreenMouseButtonReleased", "button: int -- g_MOUSE_BUTTON_*, read without a type check", "int -- 1 or 0",
     "Whether the button was let go this frame (0 for the wheel buttons)." NOT_A_NAME},
    {"OverallScreenMouseButtonDownCounter", "button: int -- g_MOUSE_BUTTON_*, read without a type check",
     "int -- frames", "How many frames the button has been held." NOT_A_NAME},
    {"OverallScreenMouseButtonPressed", "button: int -- g_MOUSE_BUTTON_*, read without a type check", "int -- 1 or 0",
     "Whether the button went down this frame." NOT_A_NAME},
    {"GetMouseCursorPos", "", "vector or null -- (x, y) in window pixels",
     "The cursor in the window's client area; null when there is no mouse."},
    {"MoveMouseCursorTo", "...: any (ignored)", "null", "Does nothing; kept for scripts."},
};
GM_DOC_TABLE("KInput", kOverallScreenMouseDocs);

// Rows for the plain family, whose functions take button names.
const gmDocRow kPlainMouseDocs[] = {
    {"MousePosX", "", "int -- pixels", "The cursor's x from the framework reader's origin."},
    {"MousePosY", "", "int -- pixels", "The cursor's y from the framework reader's origin."},
    {"MouseUnboundDeltaX", "", "int -- pixels", "How far the mouse moved in x this frame."},
    {"MouseUnboundDeltaY", "", "int -- pixels", "How far the mouse moved in y this frame."},
    {"MouseButtonDown", "name: string -- \"LEFT\", \"MIDDLE\" or \"RIGHT\"", "int -- 1 or 0",
     "Whether the button is held; 0 for any other text." NOT_A_NUMBER},
    {"MouseButtonDownCounter", "name: string -- \"LEFT\", \"MIDDLE\" or \"RIGHT\"", "int -- frames",
     "How many frames the button has been held; 0 for any other text." NOT_A_NUMBER},
    {"MouseButtonPressed", "name: string -- \"LEFT\", \"MIDDLE\" or \"RIGHT\"", "int -- 1 or 0",
     "Whether the button went down this frame; 0 for any other text." NOT_A_NUMBER},
};
GM_DOC_TABLE("KInput", kPlainMouseDocs);
#undef NOT_A_NAME
#undef NOT_A_NUMBER

// The five globals set by gmRegisterOverallScreenMouseLib share one row.
const gmDocRow kMouseConstantDocs[] = {
    {"g_MOUSE_BUTTON_*", "", "int", "Mouse buttons: 0 left, 1 middle, 2 right, 3 wheel up, 4 wheel down."},
};
GM_DOC_TABLE("globals", kMouseConstantDocs);

}  // namespace

void gmRegisterOverallScreenMouseLib(gmMachine* machine) {
    // The reader is registered before the functions are added, so the framework knows it before
    // any script can read it.
    framework::RegisterMouseInputReader(&OverallScreen());
    static const gmFunctionEntry kFunctions[] = {
        {"OverallScreenMousePosX", &OverallScreenMousePosX, nullptr},
        {"OverallScreenMousePosY", &OverallScreenMousePosY, nullptr},
        {"OverallScreenMouseUnboundDeltaX", &OverallScreenMouseUnboundDeltaX, nullptr},
        {"OverallScreenMouseUnboundDeltaY", &OverallScreenMouseUnboundDeltaY, nullptr},
        {"OverallScreenMouseRawUnboundDeltaX", &OverallScreenMouseRawUnboundDeltaX, nullptr},
        {"OverallScreenMouseRawUnboundDeltaY", &OverallScreenMouseRawUnboundDeltaY, nullptr},
        {"OverallScreenMouseRawScroll", &OverallScreenMouseRawScroll, nullptr},
        {"OverallScreenMouseButtonDown", &OverallScreenMouseButtonDown, nullptr},
        {"OverallScreenMouseButtonReleased", &OverallScreenMouseButtonReleased, nullptr},
        {"OverallScreenMouseButtonDownCounter", &OverallScreenMouseButtonDownCounter, nullptr},
        {"OverallScreenMouseButtonPressed", &OverallScreenMouseButtonPressed, nullptr},
        {"GetMouseCursorPos", &GetMouseCursorPos, nullptr},
        {"MoveMouseCursorTo", &MoveMouseCursorTo, nullptr},
    };
    // The count is taken from the array, so adding an entry needs no other change.
    machine->AddFunctionTable(kFunctions, int(sizeof(kFunctions) / sizeof(kFunctions[0])), "KInput");
    const char* names[] = {"g_MOUSE_BUTTON_LEFT", "g_MOUSE_BUTTON_MIDDLE", "g_MOUSE_BUTTON_RIGHT",
                           "g_MOUSE_BUTTON_WHEEL_UP", "g_MOUSE_BUTTON_WHEEL_DOWN"};
    // The globals take the values 0 to 4 in the order of names, matching the numbers the
    // overall-screen button functions take; OverallScreenMouseButtonReleased answers only for 0 to
    // 2.
    for (i32 i = 0; i < 5; ++i) machine->GetGlobals()->SetByName(machine, names[i], gmVariable::Int(i));
}

// The plain family goes into the same KInput table, so its names must not clash with the
// overall-screen ones.
void gmRegisterKInputMouseLib(gmMachine* machine) {
    static const gmFunctionEntry kFunctions[] = {
        {"MousePosX", &MousePosX, nullptr},
        {"MousePosY", &MousePosY, nullptr},
        {"MouseUnboundDeltaX", &MouseUnboundDeltaX, nullptr},
        {"MouseUnboundDeltaY", &MouseUnboundDeltaY, nullptr},
        {"MouseButtonDown", &MouseButtonDown, nullptr},
        {"MouseButtonDownCounter", &MouseButtonDownCounter, nullptr},
        {"MouseButtonPressed", &MouseButtonPressed, nullptr},
    };
    machine->AddFunctionTable(kFunctions, int(sizeof(kFunctions) / sizeof(kFunctions[0])), "KInput");
}

// Game-loop hooks on the shared reader: Reset clears it and Update advances it. Unregister undoes
// the registration made in gmRegisterOverallScreenMouseLib.
void ResetOverallScreenMouseState() { OverallScreen().Reset(); }
void UpdateOverallScreenMouseState() { OverallScreen().Update(); }
void UnregisterOverallScreenMouseReader() { framework::UnregisterMouseInputReader(&OverallScreen()); }
