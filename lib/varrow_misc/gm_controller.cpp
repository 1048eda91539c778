#include "lib/varrow_misc/gm_controller.h"

#include <cstring>
#include <string>

#include "engine/input/controller_manager.h"
#include "engine/input/input_names.h"
#include "engine/input/input_system.h"
#include "lib/varrow_misc/key_recording.h"
#include "lib/varrow_misc/script_input_args.h"
#include "script/gmBind.h"
#include "script/gmUserArray.h"
#include "script/gmVector4.h"

using framework::ControllerInput;
using varrow_misc::ArgText;
using varrow_misc::ArgWord;

framework::ControllerInput* GM_Controller::Record() const { return framework::GetControllerInput(slot); }

bool GM_Controller::InPlayback(const gmMachine* machine) const {
    return playbackStamp == varrow_misc::MachineTime(machine);
}

void GM_Controller::SetRawButtons(u32 bits) {
    for (i32 k = 0; k < kEntries; ++k) entries[k].raw = ((k % 32) < 16 && ((bits >> (k % 32)) & 1u)) ? 1 : 0;
}

void GM_Controller::AdvanceSnapshot() {
    for (Entry_s& e : entries) {
        if (e.raw) {
            ++e.framesDown;
            e.framesUp = 0;
        } else {
            ++e.framesUp;
            e.framesDown = 0;
        }
        if (e.pressed) e.toggle ^= 1;
        e.held = (e.raw && e.previous) ? 1 : 0;
        e.pressed = (e.raw && !e.previous) ? 1 : 0;
        e.released = (e.previous && !e.raw) ? 1 : 0;
        e.previous = e.raw;
    }
}

namespace {

// An action id from a name argument; "NONE" gives -1 where it is allowed.
i32 ActionOf(gmThread* thread, int i, bool noneAllowed = false) {
    const char* name = ArgText(thread, i);
    if (noneAllowed && std::strcmp(name, "NONE") == 0) return -1;
    return framework::GetActionId(name);
}

// The snapshot entry of an action id (ids from the name table are 0..85).
const GM_Controller::Entry_s& EntryOf(const GM_Controller* c, i32 id) {
    return c->entries[id >= 0 && id < GM_Controller::kEntries ? id : 0];
}

struct Call {
    gmBindArgs args;
    GM_Controller* self;
    Call(gmThread* thread, const gmBindSite& site) : args(thread, site), self(args.Self<GM_Controller>()) {}
    gmThread* T() const { return args.Thread(); }
    bool Playback() const { return self->InPlayback(args.Machine()); }
    ControllerInput* Rec() const { return self->Record(); }
};

#define CONTROLLER_CALL(signature)                  \
    Call call(thread, GM_BIND_SITE(signature));     \
    if (!call.self) return GM_EXCEPTION

int Push(gmThread* thread, bool v) {
    thread->PushInt(v ? 1 : 0);
    return GM_OK;
}

int PushArray(gmThread* thread, const orm::Array<i32>& codes) {
    gmUserArrayBase* array = NewVariableArray(thread->GetMachine(), codes.Size());
    if (!array) {
        thread->PushNull();
        return GM_OK;
    }
    for (i32 i = 0; i < codes.Size(); ++i) array->SetAt(thread->GetMachine(), i, gmVariable::Int(codes[i]));
    thread->Push(array->AsVariable());
    return GM_OK;
}

int gmfConnected(gmThread* thread) {
    CONTROLLER_CALL("Connected()");
    return Push(thread, call.Playback() || call.Rec()->IsConnected());
}

int gmfPressed(gmThread* thread) {
    CONTROLLER_CALL("Pressed( name )");
    const i32 id = ActionOf(thread, 0);
    if (!call.Playback()) return Push(thread, call.Rec()->IsActionPressed(id));
    bool pressed = EntryOf(call.self, id).pressed != 0;
    if (!pressed && std::strcmp(ArgText(thread, 0), "START") == 0) {
        // A fed START press also counts any face, d-pad or menu button held live.
        for (i32 a : {2, 3, 0, 1, 4, 7, 6, 5, 15, 14})
            if (call.Rec()->IsActionDown(a)) pressed = true;
    }
    return Push(thread, pressed);
}

int gmfDirectPressed(gmThread* thread) {
    CONTROLLER_CALL("DirectPressed( name )");
    return Push(thread, call.Rec()->IsActionPressed(ActionOf(thread, 0)));
}

int gmfRelease(gmThread* thread) {
    CONTROLLER_CALL("Release( name )");
    return Push(thread, call.Rec()->GetActionReleased(ActionOf(thread, 0)) != 0.0f);
}

int gmfDown(gmThread* thread) {
    CONTROLLER_CALL("Down( name )");
    const i32 id = ActionOf(thread, 0);
    return Push(thread, call.Playback() ? EntryOf(call.self, id).raw != 0 : call.Rec()->IsActionDown(id));
}

int gmfDirectDown(gmThread* thread) {
    CONTROLLER_CALL("DirectDown( name )");
    return Push(thread, call.Rec()->IsActionDown(ActionOf(thread, 0)));
}

int gmfZeroInt(gmThread* thread) {
    CONTROLLER_CALL("DownCounter( name )");
    return Push(thread, false);
}

int gmfPressure(gmThread* thread) {
    CONTROLLER_CALL("Pressure( name )");
    thread->PushFloat(call.Playback() ? EntryOf(call.self, ActionOf(thread, 0)).pressure / 255.0f : 0.0f);
    return GM_OK;
}

// Axis values: live from the controller record, fed from the stored left stick.
int AxisOf(gmThread* thread, const Call& call, bool live) {
    const char* name = ArgText(thread, 0);
    ControllerInput* rec = call.Rec();
    const bool left = std::strcmp(name, "LEFT") == 0, leftFlipped = std::strcmp(name, "LEFT-") == 0;
    const bool right = std::strcmp(name, "RIGHT") == 0, rightFlipped = std::strcmp(name, "RIGHT-") == 0;
    if (left || leftFlipped || right || rightFlipped) {
        f32 x = 0.0f, y = 0.0f;
        if (live) {
            x = rec->GetAxis(right || rightFlipped ? 3 : 1);
            y = rec->GetAxis(right || rightFlipped ? 2 : 0);
        } else if (left || leftFlipped) {
            x = call.self->storedLR;
            y = call.self->storedUD;
        }
        thread->PushVector3(x, (leftFlipped || rightFlipped) ? -y : y, 0.0f);
        return GM_OK;
    }
    if (live) {
        thread->PushFloat(rec->GetAxis(framework::GetActionId(name)));
    } else if (std::strcmp(name, "LEFT_UD") == 0) {
        thread->PushFloat(call.self->storedUD);
    } else if (std::strcmp(name, "LEFT_LR") == 0) {
        thread->PushFloat(call.self->storedLR);
    } else {
        thread->PushFloat(0.0f);
    }
    return GM_OK;
}

int gmfAxis(gmThread* thread) {
    CONTROLLER_CALL("Axis( name )");
    return AxisOf(thread, call, !call.Playback());
}

int gmfDirectAxis(gmThread* thread) {
    CONTROLLER_CALL("DirectAxis( name )");
    return AxisOf(thread, call, true);
}

int gmfSensor(gmThread* thread) {
    CONTROLLER_CALL("Sensor( [name or vector4] )");
    if (thread->GetNumParams() > 0) {
        const gmVariable& v = *thread->Param(0);
        if (v.IsString()) {
            thread->PushFloat(0.0f);
            return GM_OK;
        }
        if (v.m_type == GM_VEC4 && v.m_user && v.m_user->m_user) std::memset(v.m_user->m_user, 0, 4 * sizeof(f32));
    }
    gmUserObject* zero = NewVector4ObjectOnThread(thread, 0.0f, 0.0f, 0.0f, 0.0f);
    thread->Push(gmVariable::Object(GM_VEC4, reinterpret_cast<gmObject*>(zero)));
    return GM_OK;
}

int gmfNothing(gmThread* thread) {
    CONTROLLER_CALL("SensorFilter()");
    return GM_OK;
}

int gmfZeroFloat(gmThread* thread) {
    CONTROLLER_CALL("Roll()");
    thread->PushFloat(0.0f);
    return GM_OK;
}

int gmfRumble(gmThread* thread) {
    CONTROLLER_CALL("Rumble( on, large )");
    f32 strength;
    if (!call.args.FloatOrInt(1, "large", strength)) return GM_EXCEPTION;
    if (!call.Playback()) call.Rec()->Rumble(ArgWord(thread, 0) != 0, strength);
    return GM_OK;
}

int gmfSetColour(gmThread* thread) {
    CONTROLLER_CALL("SetColour( r, g, b )");
    if (!call.Playback()) call.Rec()->SetColour(ArgWord(thread, 0), ArgWord(thread, 1), ArgWord(thread, 2));
    return GM_OK;
}

int gmfResetColour(gmThread* thread) {
    CONTROLLER_CALL("ResetColour()");
    if (!call.Playback()) call.Rec()->ResetColour();
    return GM_OK;
}

int gmfSetPlayback(gmThread* thread) {
    CONTROLLER_CALL("SetPlayback( bits, ud, lr )");
    f32 ud, lr;
    if (!call.args.FloatOrInt(1, "ud", ud) || !call.args.FloatOrInt(2, "lr", lr)) return GM_EXCEPTION;
    call.self->SetRawButtons(static_cast<u32>(ArgWord(thread, 0)) & 0xFFFF);
    call.self->storedUD = ud;
    call.self->storedLR = lr;
    call.self->AdvanceSnapshot();
    call.self->playbackStamp = varrow_misc::MachineTime(call.args.Machine());
    return GM_OK;
}

int gmfSetPlaybackBin(gmThread* thread) {
    CONTROLLER_CALL("SetPlaybackBin()");
    return Push(thread, varrow_misc::ReadPlaybackFrame(call.self, varrow_misc::MachineTime(call.args.Machine())));
}

int gmfFail(gmThread* thread) {
    CONTROLLER_CALL("RecPlayback()");
    return GM_EXCEPTION;
}

int gmfCrossIsEnter(gmThread* thread) {
    CONTROLLER_CALL("CrossIsEnter()");
    return Push(thread, false);
}

int gmfSetCrossIsEnter(gmThread* thread) {
    CONTROLLER_CALL("SetCrossIsEnter( flag )");
    if (orm::InputSystem_c* input = orm::GetInputSystem()) input->confirmOnPrimary = ArgWord(thread, 0) != 0 ? 1 : 0;
    return GM_OK;
}

int gmfGetUserId(gmThread* thread) {
    CONTROLLER_CALL("GetUserId()");
    thread->PushInt(call.Rec()->GetUserId());
    return GM_OK;
}

int gmfHasMouseMapping(gmThread* thread) {
    CONTROLLER_CALL("HasMouseMapping()");
    return Push(thread, call.Rec()->HasMouseMapping());
}

int gmfGetMouseWheel(gmThread* thread) {
    CONTROLLER_CALL("GetMouseWheel()");
    thread->PushInt(call.Rec()->GetMouseWheel());
    return GM_OK;
}

int gmfStartMapping(gmThread* thread) {
    CONTROLLER_CALL("StartMapping( name )");
    call.Rec()->StartMapping(ActionOf(thread, 0, true));
    return GM_OK;
}

int gmfStartMappingCompatibles(gmThread* thread) {
    CONTROLLER_CALL("StartMappingCompatibles( name, ids )");
    orm::Array<i32> ids;
    if (thread->GetNumParams() > 1)
        if (gmUserArrayBase* array = gmGetUserArray(*thread->Param(1)))
            for (i32 i = 0; i < array->GetSize(); ++i) ids.PushBack(array->GetAt(i).m_int);
    call.Rec()->StartMappingCompatibles(ActionOf(thread, 0, true), ids);
    return GM_OK;
}

int gmfMapAction(gmThread* thread) {
    CONTROLLER_CALL("MapAction( name, code, device )");
    call.Rec()->MapAction(ActionOf(thread, 0, true), ArgWord(thread, 1), ArgWord(thread, 2));
    return GM_OK;
}

int gmfMapActionWithModifiers(gmThread* thread) {
    CONTROLLER_CALL("MapActionWithModifiers( name, code, modifiers, device )");
    call.Rec()->MapActionWithModifiers(ActionOf(thread, 0, true), ArgWord(thread, 1),
                                       static_cast<u32>(ArgWord(thread, 2)), ArgWord(thread, 3));
    return GM_OK;
}

int gmfHasFinishedMapping(gmThread* thread) {
    CONTROLLER_CALL("HasFinishedMapping()");
    thread->PushInt(call.Rec()->HasFinishedMapping());
    return GM_OK;
}

int gmfIsConfigurableController(gmThread* thread) {
    CONTROLLER_CALL("IsConfigurableController()");
    return Push(thread, call.Rec()->IsConfigurableController());
}

int gmfGetKeyboardEnabled(gmThread* thread) {
    CONTROLLER_CALL("GetKeyboardEnabled()");
    return Push(thread, call.Rec()->IsKeyboardEnabled());
}

int gmfGetKeyboardMappings(gmThread* thread) {
    CONTROLLER_CALL("GetKeyboardMappings( name )");
    orm::Array<i32> codes;
    call.Rec()->GetKeyboardCodes(ActionOf(thread, 0), &codes);
    return PushArray(thread, codes);
}

int gmfGetKeyboardMappingsWithModifiers(gmThread* thread) {
    CONTROLLER_CALL("GetKeyboardMappingsWithModifiers( name )");
    orm::Array<i32> codes;
    call.Rec()->GetKeyboardCodesWithModifiers(ActionOf(thread, 0), &codes);
    return PushArray(thread, codes);
}

int gmfGetGamepadMappings(gmThread* thread) {
    CONTROLLER_CALL("GetGamepadMappings( name )");
    orm::Array<i32> codes;
    call.Rec()->GetGamepadCodes(ActionOf(thread, 0), &codes);
    return PushArray(thread, codes);
}

int gmfGetMouseMappings(gmThread* thread) {
    CONTROLLER_CALL("GetMouseMappings( name )");
    orm::Array<i32> codes;
    call.Rec()->GetMouseCodes(ActionOf(thread, 0), &codes);
    return PushArray(thread, codes);
}

int gmfClearKeyboardMappings(gmThread* thread) {
    CONTROLLER_CALL("ClearKeyboardMappings( restore )");
    call.Rec()->ClearKeyboardMappings(ArgWord(thread, 0) != 0);
    return GM_OK;
}

int gmfClearMouseMappings(gmThread* thread) {
    CONTROLLER_CALL("ClearMouseMappings( restore )");
    call.Rec()->ClearMouseMappings(ArgWord(thread, 0) != 0);
    return GM_OK;
}

int gmfClearGamepadMappings(gmThread* thread) {
    CONTROLLER_CALL("ClearGamepadMappings( restore )");
    call.Rec()->ClearGamepadMappings(ArgWord(thread, 0) != 0);
    return GM_OK;
}

int gmfAnyKeyPressed(gmThread* thread) {
    CONTROLLER_CALL("AnyKeyPressed()");
    return Push(thread, call.Playback() || call.Rec()->AnyKeyPressed());
}

int gmfIsKeyPressed(gmThread* thread) {
    CONTROLLER_CALL("IsKeyPressed( code )");
    return Push(thread, call.Playback() || call.Rec()->IsKeyPressedRaw(ArgWord(thread, 0)));
}

int gmfGetKeyPressedRaw(gmThread* thread) {
    CONTROLLER_CALL("GetKeyPressedRaw()");
    thread->PushInt(call.Rec()->GetKeyPressedRaw());
    return GM_OK;
}

int gmfAnyButtonPressed(gmThread* thread) {
    CONTROLLER_CALL("AnyButtonPressed()");
    return Push(thread, call.Playback() || call.Rec()->AnyButtonPressed());
}

int gmfAnythingHeld(gmThread* thread) {
    CONTROLLER_CALL("AnythingHeld()");
    return Push(thread, call.Playback() || call.Rec()->AnythingHeld());
}

int gmfAnyTouch(gmThread* thread) {
    CONTROLLER_CALL("AnyTouch()");
    return Push(thread, call.Playback() || call.Rec()->AnyTouch());
}

int gmfSetDeadZone(gmThread* thread) {
    CONTROLLER_CALL("SetDeadZone( value )");
    if (orm::InputSystem_c* input = orm::GetInputSystem()) input->deadZone = varrow_misc::ArgFloatBits(thread, 0);
    return GM_OK;
}

int gmfIsPadAttached(gmThread* thread) {
    CONTROLLER_CALL("IsPadAttached()");
    return Push(thread, call.Playback() || call.Rec()->HasMouseMapping() || call.Rec()->IsPadAttached());
}

#define METHOD(name, fn) GM_BIND_METHOD_RECORD(name, fn)

const gmBindingRecord kControllerRecords[] = {
    METHOD("Connected", gmfConnected),
    METHOD("Pressed", gmfPressed),
    METHOD("Press", gmfPressed),
    METHOD("WentDown", gmfPressed),
    METHOD("DirectPressed", gmfDirectPressed),
    METHOD("Release", gmfRelease),
    METHOD("Down", gmfDown),
    METHOD("IsDown", gmfDown),
    METHOD("DirectDown", gmfDirectDown),
    METHOD("DownCounter", gmfZeroInt),
    METHOD("UpCounter", gmfZeroInt),
    METHOD("Pressure", gmfPressure),
    METHOD("Toggle", gmfZeroInt),
    METHOD("Axis", gmfAxis),
    METHOD("DirectAxis", gmfDirectAxis),
    METHOD("Sensor", gmfSensor),
    METHOD("SensorFilter", gmfNothing),
    METHOD("Roll", gmfZeroFloat),
    METHOD("Pitch", gmfZeroFloat),
    METHOD("Rumble", gmfRumble),
    METHOD("SetColour", gmfSetColour),
    METHOD("ResetColour", gmfResetColour),
    METHOD("SetPlayback", gmfSetPlayback),
    METHOD("SetPlaybackBin", gmfSetPlaybackBin),
    METHOD("RecPlayback", gmfFail),
    METHOD("RecPlaybackBin", gmfFail),
    METHOD("OverrideDown", gmfNothing),
    METHOD("CrossIsEnter", gmfCrossIsEnter),
    METHOD("SetCrossIsEnter", gmfSetCrossIsEnter),
    METHOD("GetUserId", gmfGetUserId),
    METHOD("HasMouseMapping", gmfHasMouseMapping),
    METHOD("GetMouseWheel", gmfGetMouseWheel),
    METHOD("StartMapping", gmfStartMapping),
    METHOD("StartMappingCompatibles", gmfStartMappingCompatibles),
    METHOD("MapAction", gmfMapAction),
    METHOD("MapActionWithModifiers", gmfMapActionWithModifiers),
    METHOD("HasFinishedMapping", gmfHasFinishedMapping),
    METHOD("IsConfigurableController", gmfIsConfigurableController),
    METHOD("GetKeyboardEnabled", gmfGetKeyboardEnabled),
    METHOD("GetKeyboardMappings", gmfGetKeyboardMappings),
    METHOD("GetKeyboardMappingsWithModifiers", gmfGetKeyboardMappingsWithModifiers),
    METHOD("GetGamepadMappings", gmfGetGamepadMappings),
    METHOD("GetMouseMappings", gmfGetMouseMappings),
    METHOD("ClearKeyboardMappings", gmfClearKeyboardMappings),
    METHOD("ClearMouseMappings", gmfClearMouseMappings),
    METHOD("ClearGamepadMappings", gmfClearGamepadMappings),
    METHOD("AnyKeyPressed", gmfAnyKeyPressed),
    METHOD("IsKeyPressed", gmfIsKeyPressed),
    METHOD("GetKeyPressedRaw", gmfGetKeyPressedRaw),
    METHOD("AnyButtonPressed", gmfAnyButtonPressed),
    METHOD("AnythingHeld", gmfAnythingHeld),
    METHOD("AnyTouch", gmfAnyTouch),
    METHOD("SetDeadZone", gmfSetDeadZone),
    METHOD("IsPadAttached", gmfIsPadAttached),
};

// ControllerUnion: any of the four slots.
int gmfUnionDown(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("Down( name )"));
    if (!args.Self<GM_Controller_Union>()) return GM_EXCEPTION;
    const i32 id = ActionOf(thread, 0);
    bool down = false;
    for (i32 slot = 0; slot < 4; ++slot) down = down || framework::GetControllerInput(slot)->IsActionDown(id);
    return Push(thread, down);
}

int gmfUnionPressed(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("Pressed( name )"));
    if (!args.Self<GM_Controller_Union>()) return GM_EXCEPTION;
    const i32 id = ActionOf(thread, 0);
    bool pressed = false;
    for (i32 slot = 0; slot < 4; ++slot) pressed = pressed || framework::GetControllerInput(slot)->IsActionPressed(id);
    return Push(thread, pressed);
}

const gmBindingRecord kUnionRecords[] = {
    METHOD("Down", gmfUnionDown),
    METHOD("IsDown", gmfUnionDown),
    METHOD("Pressed", gmfUnionPressed),
    METHOD("WentDown", gmfUnionPressed),
};

const gmBindingClass kControllerClass = {"Controller", "K", kControllerRecords,
                                         int(sizeof(kControllerRecords) / sizeof(kControllerRecords[0]))};
const gmBindingClass kUnionClass = {"ControllerUnion", "K", kUnionRecords,
                                    int(sizeof(kUnionRecords) / sizeof(kUnionRecords[0]))};

int NewController(gmThread* thread) {
    common::StrongHandle<GM_Controller> c(new GM_Controller(ArgWord(thread, 0)));
    StrongWrapper<GM_Controller>::Push(thread, c.Get());
    return GM_OK;
}

int NewControllerUnion(gmThread* thread) {
    common::StrongHandle<GM_Controller_Union> u(new GM_Controller_Union());
    StrongWrapper<GM_Controller_Union>::Push(thread, u.Get());
    return GM_OK;
}

// The Controllers of a table at keys 0..n-1, up to the first other value.
i32 ControllersOfTable(gmThread* thread, GM_Controller** out, i32 capacity) {
    gmTableObject* table = thread->GetNumParams() > 0 ? thread->Param(0)->GetTableObjectSafe() : nullptr;
    i32 n = 0;
    for (; table && n < capacity; ++n) {
        GM_Controller* c = StrongWrapper<GM_Controller>::FromVariable(thread->GetMachine(), table->Get(gmVariable::Int(n)));
        if (!c) break;
        out[n] = c;
    }
    return n;
}

constexpr i32 kMaxTableControllers = 64;

int KSetPlaybackBin(gmThread* thread) {
    GM_Controller* controllers[kMaxTableControllers];
    const i32 n = ControllersOfTable(thread, controllers, kMaxTableControllers);
    const i32 time = varrow_misc::MachineTime(thread->GetMachine());
    for (i32 i = 0; i < n; ++i) {
        if (!varrow_misc::ReadPlaybackFrame(controllers[i], time)) {
            thread->PushNull();
            return GM_OK;
        }
    }
    thread->PushInt(1);
    return GM_OK;
}

int KRecPlaybackBin(gmThread* thread) {
    GM_Controller* controllers[kMaxTableControllers];
    const i32 n = ControllersOfTable(thread, controllers, kMaxTableControllers);
    if (varrow_misc::RecordPlaybackFrames(controllers, n))
        thread->PushInt(1);
    else
        thread->PushNull();
    return GM_OK;
}

int KSetRecPlayFile(gmThread* thread) {
    varrow_misc::SetRecPlayFile(ArgText(thread, 0));
    return GM_OK;
}

int KIsUnionControllerActive(gmThread* thread) {
    thread->PushInt(0);
    return GM_OK;
}

int KConfigureCouchCoopControls(gmThread* thread) {
    framework::ConfigureCouchCoopControls(ArgText(thread, 0), ArgWord(thread, 1));
    return GM_OK;
}

int KAnyControllerAnyButtonPressed(gmThread* thread) {
    orm::InputSystem_c* input = orm::GetInputSystem();
    i32 result = 0;
    for (i32 slot = 0; input && slot < orm::InputSystem_c::kPadSlots && !result; ++slot) {
        const orm::Gamepad_c* pad = input->GetGamepad(slot);
        if (pad && pad->anyPressed) result = slot + 1;
    }
    thread->PushInt(result);
    return GM_OK;
}

int KAnyControllerButtonPressed(gmThread* thread) {
    const i32 code = ArgWord(thread, 0);
    orm::InputSystem_c* input = orm::GetInputSystem();
    i32 result = 0;
    for (i32 slot = 0; input && code >= 0 && code < orm::kPadCodes && slot < orm::InputSystem_c::kPadSlots && !result;
         ++slot) {
        const orm::Gamepad_c* pad = input->GetGamepad(slot);
        if (pad && pad->pressed[code]) result = slot + 1;
    }
    thread->PushInt(result);
    return GM_OK;
}

int KLocalControllerFakeDown(gmThread* thread) {
    // (player, name), or (name) for player 0.
    const bool nameFirst = thread->GetNumParams() > 0 && thread->Param(0)->IsString();
    const i32 player = nameFirst ? 0 : ArgWord(thread, 0);
    framework::GetPlayerInput(player)->FakeActionDown(ActionOf(thread, nameFirst ? 0 : 1));
    return GM_OK;
}

struct Constant_s {
    const char* name;
    i32 value;
};
constexpr Constant_s kConstants[] = {
    {"g_CONTROLLER_MOVE_LR_NEG", 37},        {"g_CONTROLLER_MOVE_LR_POS", 38},
    {"g_CONTROLLER_MOVE_UD_NEG", 35},        {"g_CONTROLLER_MOVE_UD_POS", 36},
    {"g_CONTROLLER_JUMP", 43},               {"g_CONTROLLER_INTERACT", 44},
    {"g_CONTROLLER_BUILDIN_MENU", 45},       {"g_CONTROLLER_WEAPON_TRIGGER", 46},
    {"g_CONTROLLER_VACUUM_ACTIVATE", 47},    {"g_CONTROLLER_VACUUM_RELEASE", 48},
    {"g_CONTROLLER_TOGGLE_TOOL", 49},        {"g_CONTROLLER_TOGGLE_WEAPON", 50},
    {"g_CONTROLLER_JOIN_VEHICLE", 51},       {"g_CONTROLLER_CONSUME", 52},
    {"g_CONTROLLER_EQUIP", 53},              {"g_CONTROLLER_PLANT", 54},
    {"g_CONTROLLER_THROW", 55},              {"g_CONTROLLER_DELETE_BUILDING", 56},
    {"g_CONTROLLER_BLUEPRINT_STAMP", 84},    {"g_CONTROLLER_MELEE", 57},
    {"g_CONTROLLER_SUMMON_LADDER_UP", 58},   {"g_CONTROLLER_SUMMON_LADDER_DOWN", 59},
    {"g_CONTROLLER_SPRINT", 69},             {"g_CONTROLLER_POPUP_MENU_D", 63},
    {"g_CONTROLLER_POPUP_MENU_L", 60},       {"g_CONTROLLER_POPUP_MENU_U", 62},
};
static_assert(sizeof(kConstants) / sizeof(kConstants[0]) == 26, "26 controller constants");

}  // namespace

void gmRegisterControllerLib(gmMachine* machine) {
    StrongWrapper<GM_Controller>::Register(machine, kControllerClass, &NewController);
    StrongWrapper<GM_Controller_Union>::Register(machine, kUnionClass, &NewControllerUnion);
    static const gmFunctionEntry kFunctions[] = {
        {"SetPlaybackBin", &KSetPlaybackBin, nullptr},
        {"RecPlaybackBin", &KRecPlaybackBin, nullptr},
        {"SetRecPlayFile", &KSetRecPlayFile, nullptr},
        {"IsUnionControllerActive", &KIsUnionControllerActive, nullptr},
        {"ConfigureCouchCoopControls", &KConfigureCouchCoopControls, nullptr},
        {"AnyControllerAnyButtonPressed", &KAnyControllerAnyButtonPressed, nullptr},
        {"AnyControllerButtonPressed", &KAnyControllerButtonPressed, nullptr},
        {"LocalControllerFakeDown", &KLocalControllerFakeDown, nullptr},
    };
    machine->AddFunctionTable(kFunctions, int(sizeof(kFunctions) / sizeof(kFunctions[0])), "K");
    for (const Constant_s& c : kConstants) machine->GetGlobals()->SetByName(machine, c.name, gmVariable::Int(c.value));
}

void ReleaseControllerLib(gmMachine* machine) {
    (void)machine;
    varrow_misc::CloseRecPlayFile();
}
