/*
 * Binds the script types "Controller" and "ControllerUnion" plus a set of K functions for
 * recording and input queries. A Controller wraps one slot. Most methods ask that slot's live
 * ControllerInput through Record(). While a fed frame holds, which is when playbackStamp equals
 * the machine's time, some methods answer from the entries snapshot instead. SetPlayback and
 * SetPlaybackBin fill that snapshot and set the stamp, so it lasts until the machine's time moves
 * on. Registration also sets the g_CONTROLLER_ globals, and ReleaseControllerLib closes the record
 * file.
 */
#include "lib/varrow_misc/gm_controller.h"

#include <cstring>
#include <string>

#include "engine/input/controller_manager.h"
#include "engine/input/input_names.h"
#include "engine/input/input_system.h"
#include "lib/varrow_misc/key_recording.h"
#include "lib/varrow_misc/script_input_args.h"
#include "script/gmBind.h"
#include "script/gmDoc.h"
#include "script/gmPath.h"
#include "script/gmUserArray.h"
#include "script/gmVector4.h"

using framework::ControllerInput;
using varrow_misc::ArgText;
using varrow_misc::ArgWord;

// Looked up on each call rather than cached, so the slot number is the only link to the device.
framework::ControllerInput* GM_Controller::Record() const { return framework::GetControllerInput(slot); }

bool GM_Controller::InPlayback(const gmMachine* machine) const {
    // A frame fed at one machine time is answered only while the time still equals the stamp. Any
    // later time falls back to the live device without clearing anything.
    return playbackStamp == varrow_misc::MachineTime(machine);
}

void GM_Controller::SetRawButtons(u32 bits) {
    // Entry k takes bit k % 32 only when that remainder is below 16, so entries 16 to 31 of each
    // block of 32 are always 0. For example, bits 0x5 sets entries 0 and 2.
    for (i32 k = 0; k < kEntries; ++k) entries[k].raw = ((k % 32) < 16 && ((bits >> (k % 32)) & 1u)) ? 1 : 0;
}

// Must run after SetRawButtons, because the edges are computed from raw against the previous
// frame's value.
void GM_Controller::AdvanceSnapshot() {
    for (Entry_s& e : entries) {
        if (e.raw) {
            // The two counters are exclusive: one counts the current run and the other is reset.
            ++e.framesDown;
            e.framesUp = 0;
        } else {
            ++e.framesUp;
            e.framesDown = 0;
        }
        // Toggle flips on the frame after a press, because it reads pressed before pressed is
        // recomputed below. For raw 0,1,1, pressed is set in the second frame and toggle flips in
        // the third.
        if (e.pressed) e.toggle ^= 1;
        e.held = (e.raw && e.previous) ? 1 : 0;
        e.pressed = (e.raw && !e.previous) ? 1 : 0;
        e.released = (e.previous && !e.raw) ? 1 : 0;
        // Updated last, since held, pressed and released all compare raw with the old previous
        // value.
        e.previous = e.raw;
    }
}

namespace {

// An action id from a name argument; "NONE" gives -1 where it is allowed.
i32 ActionOf(gmThread* thread, int i, bool noneAllowed = false) {
    const char* name = ArgText(thread, i);
    // "NONE" is only special for the mapping calls that pass noneAllowed. Elsewhere it goes to the
    // name table like any other name.
    if (noneAllowed && std::strcmp(name, "NONE") == 0) return -1;
    return framework::GetActionId(name);
}

// The snapshot entry of an action id (ids from the name table are 0..85).
const GM_Controller::Entry_s& EntryOf(const GM_Controller* c, i32 id) {
    // An out-of-range id, including -1, reads entry 0 rather than failing.
    return c->entries[id >= 0 && id < GM_Controller::kEntries ? id : 0];
}

struct Call {
    gmBindArgs args;
    GM_Controller* self;
    // self is null when the call's object is not a Controller. CONTROLLER_CALL turns that into an
    // exception before any other use.
    Call(gmThread* thread, const gmBindSite& site) : args(thread, site), self(args.Self<GM_Controller>()) {}
    gmThread* T() const { return args.Thread(); }
    bool Playback() const { return self->InPlayback(args.Machine()); }
    ControllerInput* Rec() const { return self->Record(); }
};

// Every Controller method starts with this, so a bad self object never reaches Rec() or the
// snapshot.
#define CONTROLLER_CALL(signature)                  \
    Call call(thread, GM_BIND_SITE(signature));     \
    if (!call.self) return GM_EXCEPTION

int Push(gmThread* thread, bool v) {
    thread->PushInt(v ? 1 : 0);
    return GM_OK;
}

int PushArray(gmThread* thread, const orm::Array<i32>& codes) {
    // An array that cannot be made gives null to the script rather than an exception.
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
    // Short-circuits, so while a fed frame holds the device is not asked and the answer is 1.
    return Push(thread, call.Playback() || call.Rec()->IsConnected());
}

int gmfPressed(gmThread* thread) {
    CONTROLLER_CALL("Pressed( name )");
    const i32 id = ActionOf(thread, 0);
    // Live answers come straight from the device. A fed frame answers from the snapshot's pressed
    // edge.
    if (!call.Playback()) return Push(thread, call.Rec()->IsActionPressed(id));
    bool pressed = EntryOf(call.self, id).pressed != 0;
    // The name is compared as written, so only the exact text "START" gets the live fallback.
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
    // The device's release value is a float, and any non-zero value counts as released.
    return Push(thread, call.Rec()->GetActionReleased(ActionOf(thread, 0)) != 0.0f);
}

int gmfDown(gmThread* thread) {
    CONTROLLER_CALL("Down( name )");
    const i32 id = ActionOf(thread, 0);
    // A fed frame answers from raw, the button as given, rather than from the held edge.
    return Push(thread, call.Playback() ? EntryOf(call.self, id).raw != 0 : call.Rec()->IsActionDown(id));
}

int gmfDirectDown(gmThread* thread) {
    CONTROLLER_CALL("DirectDown( name )");
    return Push(thread, call.Rec()->IsActionDown(ActionOf(thread, 0)));
}

int gmfZeroInt(gmThread* thread) {
    // The single handler for DownCounter, UpCounter and Toggle, which all give 0.
    CONTROLLER_CALL("DownCounter( name )");
    return Push(thread, false);
}

int gmfPressure(gmThread* thread) {
    CONTROLLER_CALL("Pressure( name )");
    // The stored pressure is a byte scaled to 0..1, so 255 gives 1.0. It reads 0 when live.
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
            // Right stick reads axes 3 and 2, left reads 1 and 0.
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
        // Live single axes use the action id of the name as the axis index.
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
    // Axis follows a fed frame, while DirectAxis below always reads the device.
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
        // A string argument gives the float 0.0 and nothing else.
        if (v.IsString()) {
            thread->PushFloat(0.0f);
            return GM_OK;
        }
        // A vector4 argument with data is zeroed in place, so the caller's own vector is also
        // cleared.
        if (v.m_type == GM_VEC4 && v.m_user && v.m_user->m_user) std::memset(v.m_user->m_user, 0, 4 * sizeof(f32));
    }
    // Otherwise a new zero vector4 is returned.
    gmUserObject* zero = NewVector4ObjectOnThread(thread, 0.0f, 0.0f, 0.0f, 0.0f);
    thread->Push(gmVariable::Object(GM_VEC4, reinterpret_cast<gmObject*>(zero)));
    return GM_OK;
}

int gmfNothing(gmThread* thread) {
    // The single handler for SensorFilter and OverrideDown: nothing is pushed.
    CONTROLLER_CALL("SensorFilter()");
    return GM_OK;
}

int gmfZeroFloat(gmThread* thread) {
    // The single handler for Roll and Pitch.
    CONTROLLER_CALL("Roll()");
    thread->PushFloat(0.0f);
    return GM_OK;
}

int gmfRumble(gmThread* thread) {
    CONTROLLER_CALL("Rumble( on, large )");
    f32 strength;
    // The strength is checked before any effect, so a bad argument fails even while a fed frame
    // holds.
    if (!call.args.FloatOrInt(1, "large", strength)) return GM_EXCEPTION;
    // Rumble and the colour calls below are skipped during a fed frame.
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
    // Both stick values are checked before anything is stored, so a failed call leaves the
    // snapshot and stamp as they were.
    if (!call.args.FloatOrInt(1, "ud", ud) || !call.args.FloatOrInt(2, "lr", lr)) return GM_EXCEPTION;
    // Only the low 16 bits are kept, matching the 16 entries SetRawButtons can set.
    call.self->SetRawButtons(static_cast<u32>(ArgWord(thread, 0)) & 0xFFFF);
    call.self->storedUD = ud;
    call.self->storedLR = lr;
    // Order matters: raw bits first, then AdvanceSnapshot to derive edges from them, then the
    // stamp that makes the frame answerable.
    call.self->AdvanceSnapshot();
    call.self->playbackStamp = varrow_misc::MachineTime(call.args.Machine());
    return GM_OK;
}

int gmfSetPlaybackBin(gmThread* thread) {
    CONTROLLER_CALL("SetPlaybackBin()");
    // The reader is given the machine's time, and the returned flag becomes 1 or 0.
    return Push(thread, varrow_misc::ReadPlaybackFrame(call.self, varrow_misc::MachineTime(call.args.Machine())));
}

int gmfFail(gmThread* thread) {
    // The single handler for RecPlayback and RecPlaybackBin, which always raise an exception.
    CONTROLLER_CALL("RecPlayback()");
    return GM_EXCEPTION;
}

int gmfCrossIsEnter(gmThread* thread) {
    CONTROLLER_CALL("CrossIsEnter()");
    return Push(thread, false);
}

int gmfSetCrossIsEnter(gmThread* thread) {
    CONTROLLER_CALL("SetCrossIsEnter( flag )");
    // The flag is global to the input system rather than to this slot. Without an input system the
    // call does nothing.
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
    // Mapping calls pass noneAllowed, so "NONE" reaches the record as -1.
    call.Rec()->StartMapping(ActionOf(thread, 0, true));
    return GM_OK;
}

int gmfStartMappingCompatibles(gmThread* thread) {
    CONTROLLER_CALL("StartMappingCompatibles( name, ids )");
    orm::Array<i32> ids;
    // A missing or non-array second argument gives an empty id list. Each element is read as an
    // int.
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
    // This and the other "Any" queries short-circuit to 1 during a fed frame without asking the
    // device.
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
    // The dead zone is set on the shared input system, so it affects every slot.
    if (orm::InputSystem_c* input = orm::GetInputSystem()) input->deadZone = varrow_misc::ArgFloat(thread, 0);
    return GM_OK;
}

int gmfIsPadAttached(gmThread* thread) {
    CONTROLLER_CALL("IsPadAttached()");
    // True for a keyboard-and-mouse mapping even with no pad.
    return Push(thread, call.Playback() || call.Rec()->HasMouseMapping() || call.Rec()->IsPadAttached());
}

#define METHOD(name, fn) GM_BIND_METHOD_RECORD(name, fn)

// Script names map to these handlers, and several names share one handler, such as Pressed, Press
// and WentDown.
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
    // Slots 0 to 3 are asked in order, and the first one holding the action stops the asking. Fed
    // frames are not consulted here.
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
    // The slot comes from the first argument as given.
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
    // A missing or non-table argument gives no controllers, so the K functions below act on none.
    gmTableObject* table = thread->GetNumParams() > 0 ? thread->Param(0)->GetTableObjectSafe() : nullptr;
    i32 n = 0;
    // Keys are read from 0 up. The count stops at the first key that does not hold a Controller,
    // or at capacity. For example, keys 0, 1, then 3 give 2.
    for (; table && n < capacity; ++n) {
        GM_Controller* c = StrongWrapper<GM_Controller>::FromVariable(thread->GetMachine(), table->Get(gmVariable::Int(n)));
        if (!c) break;
        out[n] = c;
    }
    return n;
}

// Bounds the stack arrays of the two K functions. Controllers beyond 64 in a table are ignored.
constexpr i32 kMaxTableControllers = 64;

int KSetPlaybackBin(gmThread* thread) {
    GM_Controller* controllers[kMaxTableControllers];
    const i32 n = ControllersOfTable(thread, controllers, kMaxTableControllers);
    // One time is read for all controllers, so they are all stamped for the same frame.
    const i32 time = varrow_misc::MachineTime(thread->GetMachine());
    for (i32 i = 0; i < n; ++i) {
        // Stops at the first controller whose frame cannot be read. Controllers before it have
        // already been fed.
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
    // All collected controllers are handed over in one call, and its result picks 1 or null.
    if (varrow_misc::RecordPlaybackFrames(controllers, n))
        thread->PushInt(1);
    else
        thread->PushNull();
    return GM_OK;
}

int KSetRecPlayFile(gmThread* thread) {
    // A name with a NUL in it is refused before the record file is closed.
    const gmStringObject* name = thread->GetNumParams() > 0 ? thread->Param(0)->GetStringObjectSafe() : nullptr;
    if (name && gmPathHoldsNul(name)) return gmPathRefusedError(thread, "K.SetRecPlayFile", name);
    // An empty or missing argument is passed on as whatever ArgText gives.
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
    // The loop ends at the first slot with any button down, giving slot + 1, so 0 means none or no
    // input system.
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
    // A code outside 0..kPadCodes-1 skips the loop entirely and gives 0.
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
// Each pair becomes a global int at registration. The ids are not in name order.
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
// Catches an entry added or dropped without the count being updated.
static_assert(sizeof(kConstants) / sizeof(kConstants[0]) == 26, "26 controller constants");

GM_DOC_TYPE_PAGE("Controller", "input",
                 "One controller slot of the controller manager: actions (JUMP, START, MENU_LEFT ...) by name, stick "
                 "axes, rumble, light colour and the player's key and button mappings. A controller fed a recorded "
                 "frame (SetPlayback, SetPlaybackBin) answers from that frame until the script machine's time moves on.",
                 "Made by `K.NewController( slot )`; it goes when the last value holding it is collected.",
                 "input.md");
GM_DOC_TYPE_PAGE("ControllerUnion", "input", "Asks all four controller slots at once.",
                 "Made by `K.NewControllerUnion()`; it goes when the last value holding it is collected.",
                 "input.md");

#define ACTION_ARG "name: string -- an action name such as \"JUMP\" or \"START\""
#define PRESSED_DOC(method)                                                                                    \
    {method, ACTION_ARG, "int -- 1 or 0",                                                                    \
     "1 when the action went down this frame; a fed frame answers from its snapshot (a fed START also counts " \
     "face, d-pad and menu buttons held live)."}
#define DOWN_DOC(method) \
    {method, ACTION_ARG, "int -- 1 or 0", "1 while the action is held (a fed frame answers from its snapshot)."}
#define ZERO_DOC(method, args, result) {method, args, result, "Kept for old scripts; answers 0."}
#define NOTHING_DOC(method, args) {method, args, "nothing", "Kept for old scripts; does nothing."}
#define ANY_DOC(method, what) \
    {method, "", "int -- 1 or 0", "1 when " what " this frame; always 1 while a fed frame holds."}
#define MAPPINGS_DOC(method, what) \
    {method, ACTION_ARG, "array -- ints", "The " what " codes mapped to the action."}
#define CLEAR_DOC(method, what)                                                                       \
    {method, "restore: int -- non-zero restores the default mapping", "nothing", "Clears the player's " \
     what " mapping (or restores its default)."}
// One row for each method name in kControllerRecords, including the aliases.
const gmDocRow kControllerDocs[] = {
    {"Connected", "", "int -- 1 or 0", "1 while the slot has a device; always 1 while a fed frame holds."},
    PRESSED_DOC("Pressed"), PRESSED_DOC("Press"), PRESSED_DOC("WentDown"),
    {"DirectPressed", ACTION_ARG, "int -- 1 or 0", "1 when the action went down this frame on the live device."},
    {"Release", ACTION_ARG, "int -- 1 or 0", "1 when the action was released this frame on the live device."},
    DOWN_DOC("Down"), DOWN_DOC("IsDown"),
    {"DirectDown", ACTION_ARG, "int -- 1 or 0", "1 while the action is held on the live device."},
    ZERO_DOC("DownCounter", ACTION_ARG, "int -- always 0"),
    ZERO_DOC("UpCounter", ACTION_ARG, "int -- always 0"),
    ZERO_DOC("Toggle", ACTION_ARG, "int -- always 0"),
    {"Pressure", ACTION_ARG, "float -- 0-1", "How hard a fed frame presses the action; 0 when live."},
    {"Axis", "name: string -- LEFT, LEFT-, RIGHT, RIGHT- (a stick) or LEFT_UD, LEFT_LR, RIGHT_UD, RIGHT_LR (one axis)",
     "float or vector -- -1 to 1 each, (x, y, 0) for a stick",
     "A stick's deflection; the names with - flip y. A fed frame gives its stored left stick, 0 for the right one."},
    {"DirectAxis", "name: string -- as for Axis", "float or vector -- -1 to 1 each",
     "As Axis, always from the live device."},
    {"Sensor", "name: string or vector4 = null -- a vector4 is cleared", "vector4 or float -- zeros",
     "Kept for old scripts: there are no motion sensors; a name gives 0.0, otherwise a zero vector4."},
    NOTHING_DOC("SensorFilter", "...: any (ignored)"),
    ZERO_DOC("Roll", "", "float -- always 0.0"),
    ZERO_DOC("Pitch", "", "float -- always 0.0"),
    {"Rumble", "on: int -- non-zero starts, 0 stops; large: float or int -- strength, 0-1", "nothing",
     "Rumbles the pad; nothing while a fed frame holds. A strength that is not a number is an error and the call "
     "fails."},
    {"SetColour", "r: int -- 0-255; g: int -- 0-255; b: int -- 0-255", "nothing",
     "Sets the pad's light colour; nothing while a fed frame holds."},
    {"ResetColour", "", "nothing", "Gives the pad its own light colour back; nothing while a fed frame holds."},
    {"SetPlayback",
     "bits: int -- buttons down, one bit per action id 0-15; ud: float or int -- left stick up/down, -1 to 1; "
     "lr: float or int -- left stick left/right, -1 to 1",
     "nothing",
     "Feeds the controller one frame of input, answered until the script machine's time moves on. Stick values "
     "that are not numbers are an error and the call fails."},
    {"SetPlaybackBin", "", "int -- 1 or 0",
     "Feeds the controller the next frame of the record file (see `K.SetRecPlayFile`). After the recording's last "
     "frame it answers 0 once, and the next call plays the recording again from its first frame; 0 at every call "
     "when the file cannot be read."},
    {"RecPlayback", "...: any (ignored)", "nothing", "Not supported here: the call always fails."},
    {"RecPlaybackBin", "...: any (ignored)", "nothing", "Not supported here: the call always fails (use K.RecPlaybackBin)."},
    NOTHING_DOC("OverrideDown", "...: any (ignored)"),
    ZERO_DOC("CrossIsEnter", "", "int -- always 0"),
    {"SetCrossIsEnter", "flag: int -- non-zero confirms with the primary face button", "nothing",
     "Chooses which face button confirms in menus."},
    {"GetUserId", "", "int", "The platform user of the slot."},
    {"HasMouseMapping", "", "int -- 1 or 0", "1 when the slot reads the keyboard and mouse."},
    {"GetMouseWheel", "", "int -- wheel steps", "The mouse wheel's movement this frame."},
    {"StartMapping", "name: string -- an action name, or \"NONE\" to cancel", "nothing",
     "Waits for the next key or button, which becomes the action's mapping (see HasFinishedMapping)."},
    {"StartMappingCompatibles", "name: string -- an action name, or \"NONE\"; ids: array -- action ids that may share the input",
     "nothing", "As StartMapping, letting the listed actions keep the same key or button."},
    {"MapAction", "name: string -- an action name, or \"NONE\"; code: int -- key, button or mouse code; "
     "device: int -- the device the code belongs to",
     "nothing", "Maps a code to the action."},
    {"MapActionWithModifiers",
     "name: string -- an action name, or \"NONE\"; code: int -- key, button or mouse code; "
     "modifiers: int -- modifier bits required; device: int -- the device the code belongs to",
     "nothing", "Maps a code with modifier keys to the action."},
    {"HasFinishedMapping", "", "int -- 0 waiting, 1 or 2 finished", "Whether the mapping started by StartMapping is done."},
    {"IsConfigurableController", "", "int -- 1 or 0", "1 when the pad's buttons can be remapped."},
    {"GetKeyboardEnabled", "", "int -- 1 or 0", "1 when the slot reads the keyboard."},
    MAPPINGS_DOC("GetKeyboardMappings", "keyboard"),
    MAPPINGS_DOC("GetKeyboardMappingsWithModifiers", "keyboard (with modifier)"),
    MAPPINGS_DOC("GetGamepadMappings", "gamepad button"),
    MAPPINGS_DOC("GetMouseMappings", "mouse button"),
    CLEAR_DOC("ClearKeyboardMappings", "keyboard"),
    CLEAR_DOC("ClearMouseMappings", "mouse"),
    CLEAR_DOC("ClearGamepadMappings", "gamepad"),
    ANY_DOC("AnyKeyPressed", "any key went down"),
    {"IsKeyPressed", "code: int -- scan code, 0-255", "int -- 1 or 0",
     "1 when the key went down this frame; always 1 while a fed frame holds."},
    {"GetKeyPressedRaw", "", "int -- scan code, 0 for none", "The lowest key that went down this frame."},
    ANY_DOC("AnyButtonPressed", "any pad button went down"),
    ANY_DOC("AnythingHeld", "any key or button is held"),
    ANY_DOC("AnyTouch", "the touch pad was touched"),
    {"SetDeadZone", "value: float or int -- fraction of the stick's range, 0-1 (0.1 at start)", "nothing",
     "Sets the sticks' dead zone for every pad. The value is read without a type check: a float or an int counts "
     "as its value (1 is the whole range), anything else's word is read as a float's bits."},
    {"IsPadAttached", "", "int -- 1 or 0",
     "1 when the slot has a pad or reads keyboard and mouse; always 1 while a fed frame holds."},
};
GM_DOC_TYPE("Controller", kControllerDocs);

const gmDocRow kUnionDocs[] = {
    {"Down", ACTION_ARG, "int -- 1 or 0", "1 while the action is held on any of the four slots."},
    {"IsDown", ACTION_ARG, "int -- 1 or 0", "1 while the action is held on any of the four slots."},
    {"Pressed", ACTION_ARG, "int -- 1 or 0", "1 when the action went down this frame on any of the four slots."},
    {"WentDown", ACTION_ARG, "int -- 1 or 0", "1 when the action went down this frame on any of the four slots."},
};
GM_DOC_TYPE("ControllerUnion", kUnionDocs);

// Rows for the K functions registered in gmRegisterControllerLib, plus the two constructors.
const gmDocRow kControllerTableDocs[] = {
    {"NewController", "slot: int -- controller slot, 0-3", "Controller", "Makes a handle on a controller slot."},
    {"NewControllerUnion", "", "ControllerUnion", "Makes a handle on all four slots."},
    {"SetPlaybackBin", "controllers: table -- Controllers at keys 0, 1 ...",
     "int or null -- 1, null when a frame is missing",
     "Feeds each controller its next recorded frame from the record file. After the recording's last frame it "
     "answers null once (the controllers then answer from their devices), and the next call plays the recording "
     "again from its first frame; null at every call when the file cannot be read."},
    {"RecPlaybackBin", "controllers: table -- Controllers at keys 0, 1 ...", "int or null -- 1, null when it cannot write",
     "Appends the controllers' current frame to the record file, opening it when needed. A file that cannot be made "
     "(a plain name without a data-win32/ folder) is said once on standard error, with the file and the reason."},
    {"SetRecPlayFile",
     "name: string -- a virtual path, up to 1023 characters: a plain name is a file of data-win32/ (keyrecord.bin "
     "until named), /raw/ + a host path a host file",
     "nothing", "Closes the record file when open (finishing a recording) and names the next one."},
    ZERO_DOC("IsUnionControllerActive", "", "int -- always 0"),
    {"ConfigureCouchCoopControls",
     "devices: string -- one token per player joined by _: BOTH, PAD or KEYBOARDMOUSE; count: int -- players, up to 2",
     "nothing", "Assigns pads and keyboard and mouse to the local players; no input is read before this is called."},
    {"AnyControllerAnyButtonPressed", "", "int -- slot + 1, 0 for none",
     "The first gamepad slot on which any button went down this frame."},
    {"AnyControllerButtonPressed", "code: int -- gamepad button code, 0-175", "int -- slot + 1, 0 for none",
     "The first gamepad slot on which that button went down this frame."},
    {"LocalControllerFakeDown", "player: int = 0 -- local player, 0 or 1 (may be left out); name: string -- action name",
     "nothing", "Makes the action read as held for the player this frame."},
};
GM_DOC_TABLE("K", kControllerTableDocs);

const gmDocRow kControllerConstantDocs[] = {
    {"g_CONTROLLER_*", "", "int", "Action ids of the game's commands (MOVE_LR_NEG 37, JUMP 43, SPRINT 69 ...)."},
};
GM_DOC_TABLE("globals", kControllerConstantDocs);

#undef ACTION_ARG
#undef PRESSED_DOC
#undef DOWN_DOC
#undef ZERO_DOC
#undef NOTHING_DOC
#undef ANY_DOC
#undef MAPPINGS_DOC
#undef CLEAR_DOC

}  // namespace

void gmRegisterControllerLib(gmMachine* machine) {
    StrongWrapper<GM_Controller>::Register(machine, kControllerClass, &NewController);
    StrongWrapper<GM_Controller_Union>::Register(machine, kUnionClass, &NewControllerUnion);
    // Static, so the table outlives this call.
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
    // The constants are set as globals by name, so running registration again overwrites them with
    // the same values.
    for (const Constant_s& c : kConstants) machine->GetGlobals()->SetByName(machine, c.name, gmVariable::Int(c.value));
}

void ReleaseControllerLib(gmMachine* machine) {
    (void)machine;
    // Closes the record file at shutdown, so a recording in progress is finished.
    varrow_misc::CloseRecPlayFile();
}
