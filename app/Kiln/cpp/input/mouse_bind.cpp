#include "app/Kiln/cpp/input/mouse_bind.h"

#include <cstring>

#include "engine/framework/orm_app.h"
#include "engine/input/input_system.h"
#include "engine/input/mouse_reader.h"
#include "lib/varrow_misc/script_input_args.h"
#include "script/gmMachine.h"

namespace {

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

int OverallScreenMousePosX(gmThread* t) { return PushFloat(t, Scaled(OverallScreen().GetPosX(), ViewWidth(), 1920.0f)); }
int OverallScreenMousePosY(gmThread* t) { return PushFloat(t, Scaled(OverallScreen().GetPosY(), ViewHeight(), 1080.0f)); }
int OverallScreenMouseUnboundDeltaX(gmThread* t) {
    return PushFloat(t, Scaled(OverallScreen().GetUnboundDeltaX(), ViewWidth(), 1920.0f));
}
int OverallScreenMouseUnboundDeltaY(gmThread* t) {
    return PushFloat(t, Scaled(OverallScreen().GetUnboundDeltaY(), ViewHeight(), 1080.0f));
}
int OverallScreenMouseRawUnboundDeltaX(gmThread* t) { return PushInt(t, OverallScreen().GetUnboundDeltaX()); }
int OverallScreenMouseRawUnboundDeltaY(gmThread* t) { return PushInt(t, OverallScreen().GetUnboundDeltaY()); }
int OverallScreenMouseRawScroll(gmThread* t) { return PushInt(t, OverallScreen().GetScroll()); }
int OverallScreenMouseButtonDown(gmThread* t) {
    return PushInt(t, OverallScreen().IsButtonDown(varrow_misc::ArgWord(t, 0)) ? 1 : 0);
}
int OverallScreenMouseButtonReleased(gmThread* t) {
    const i32 button = varrow_misc::ArgWord(t, 0);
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
    const orm::Mouse_c* mouse = input ? input->GetMouse() : nullptr;
    if (!mouse) {
        t->PushNull();
        return GM_OK;
    }
    t->PushVector3(static_cast<f32>(mouse->x), static_cast<f32>(mouse->y), 0.0f);
    return GM_OK;
}
int MoveMouseCursorTo(gmThread* t) {
    t->PushNull();
    return GM_OK;
}

// The plain family: the framework's reader, buttons by name.
i32 ButtonOfName(gmThread* t) {
    const char* name = varrow_misc::ArgText(t, 0);
    if (std::strcmp(name, "LEFT") == 0) return framework::kReaderLeft;
    if (std::strcmp(name, "MIDDLE") == 0) return framework::kReaderMiddle;
    if (std::strcmp(name, "RIGHT") == 0) return framework::kReaderRight;
    return -1;
}
const framework::MouseInputReader& Framework() { return framework::GetFrameworkMouseReader(); }
int MousePosX(gmThread* t) { return PushInt(t, Framework().GetPosX()); }
int MousePosY(gmThread* t) { return PushInt(t, Framework().GetPosY()); }
int MouseUnboundDeltaX(gmThread* t) { return PushInt(t, Framework().GetUnboundDeltaX()); }
int MouseUnboundDeltaY(gmThread* t) { return PushInt(t, Framework().GetUnboundDeltaY()); }
int MouseButtonDown(gmThread* t) { return PushInt(t, Framework().IsButtonDown(ButtonOfName(t)) ? 1 : 0); }
int MouseButtonDownCounter(gmThread* t) { return PushInt(t, Framework().GetButtonDownFrames(ButtonOfName(t))); }
int MouseButtonPressed(gmThread* t) { return PushInt(t, Framework().IsButtonPressed(ButtonOfName(t)) ? 1 : 0); }

}  // namespace

void gmRegisterOverallScreenMouseLib(gmMachine* machine) {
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
    machine->AddFunctionTable(kFunctions, int(sizeof(kFunctions) / sizeof(kFunctions[0])), "KInput");
    const char* names[] = {"g_MOUSE_BUTTON_LEFT", "g_MOUSE_BUTTON_MIDDLE", "g_MOUSE_BUTTON_RIGHT",
                           "g_MOUSE_BUTTON_WHEEL_UP", "g_MOUSE_BUTTON_WHEEL_DOWN"};
    for (i32 i = 0; i < 5; ++i) machine->GetGlobals()->SetByName(machine, names[i], gmVariable::Int(i));
}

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

void ResetOverallScreenMouseState() { OverallScreen().Reset(); }
void UpdateOverallScreenMouseState() { OverallScreen().Update(); }
void UnregisterOverallScreenMouseReader() { framework::UnregisterMouseInputReader(&OverallScreen()); }
