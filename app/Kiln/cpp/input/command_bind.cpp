#include "app/Kiln/cpp/input/command_bind.h"

#include "app/Kiln/cpp/input/command.h"
#include "engine/framework/app_services.h"
#include "lib/varrow_misc/script_input_args.h"
#include "script/gmBind.h"

using kiln::Command;

namespace {

#define COMMAND_CALL(signature)                        \
    gmBindArgs args(thread, GM_BIND_SITE(signature)); \
    Command* self = args.Self<Command>();             \
    if (!self) return GM_EXCEPTION

int PushBool(gmThread* thread, bool v) {
    thread->PushInt(v ? 1 : 0);
    return GM_OK;
}

int gmfUpdate(gmThread* thread) {
    COMMAND_CALL("Update( val )");
    f32 value;
    if (!args.FloatOrInt(0, "val", value)) return GM_EXCEPTION;
    self->Update(value, framework::GetFrameStepScale());
    return GM_OK;
}

int gmfClearStatus(gmThread* thread) {
    COMMAND_CALL("ClearStatus()");
    self->ClearStatus();
    return GM_OK;
}

int gmfReset(gmThread* thread) {
    COMMAND_CALL("Reset()");
    self->Reset();
    return GM_OK;
}

int gmfIsDown(gmThread* thread) {
    COMMAND_CALL("IsDown()");
    return PushBool(thread, self->IsDown());
}
int gmfIsUp(gmThread* thread) {
    COMMAND_CALL("IsUp()");
    return PushBool(thread, self->IsUp());
}
int gmfIsPressed(gmThread* thread) {
    COMMAND_CALL("IsPressed()");
    return PushBool(thread, self->IsPressed());
}
int gmfIsReleased(gmThread* thread) {
    COMMAND_CALL("IsReleased()");
    return PushBool(thread, self->IsReleased());
}
int gmfIsRepeat(gmThread* thread) {
    COMMAND_CALL("IsRepeat()");
    return PushBool(thread, self->IsRepeat());
}
int gmfGetAnalog(gmThread* thread) {
    COMMAND_CALL("GetAnalog()");
    thread->PushFloat(self->GetAnalog());
    return GM_OK;
}
int gmfGetAnalogAbs(gmThread* thread) {
    COMMAND_CALL("GetAnalogAbs()");
    thread->PushFloat(self->GetAnalogAbs());
    return GM_OK;
}
int gmfGetDownCounter(gmThread* thread) {
    COMMAND_CALL("GetDownCounter()");
    thread->PushInt(self->GetDownCounter());
    return GM_OK;
}
int gmfGetDownCounterPrev(gmThread* thread) {
    COMMAND_CALL("GetDownCounterPrev()");
    thread->PushInt(self->GetDownCounterPrev());
    return GM_OK;
}
int gmfIsPressedByCounter(gmThread* thread) {
    COMMAND_CALL("IsPressedByCounter( n )");
    return PushBool(thread, self->IsPressedByCounter(varrow_misc::ArgWord(thread, 0)));
}
int gmfIsEnabled(gmThread* thread) {
    COMMAND_CALL("IsEnabled()");
    return PushBool(thread, self->IsEnabled());
}
int gmfSetEnabled(gmThread* thread) {
    COMMAND_CALL("SetEnabled( flag, [key] )");
    const gmVariable key = args.Arg(1);
    self->SetEnabled(varrow_misc::ArgWord(thread, 0) != 0, key.IsString() ? key.m_string->GetString() : "__default__");
    return GM_OK;
}
// The owner as it was given (any type).
int gmfGetOwner(gmThread* thread) {
    COMMAND_CALL("GetOwner()");
    thread->Push(self->owner);
    return GM_OK;
}
int gmfGetFunction(gmThread* thread) {
    COMMAND_CALL("GetFunction()");
    thread->Push(self->function);
    return GM_OK;
}

const gmBindingRecord kRecords[] = {
    GM_BIND_METHOD_RECORD("Update", gmfUpdate),
    GM_BIND_METHOD_RECORD("ClearStatus", gmfClearStatus),
    GM_BIND_METHOD_RECORD("Reset", gmfReset),
    GM_BIND_METHOD_RECORD("IsDown", gmfIsDown),
    GM_BIND_METHOD_RECORD("IsUp", gmfIsUp),
    GM_BIND_METHOD_RECORD("IsPressed", gmfIsPressed),
    GM_BIND_METHOD_RECORD("IsReleased", gmfIsReleased),
    GM_BIND_METHOD_RECORD("IsRepeat", gmfIsRepeat),
    GM_BIND_METHOD_RECORD("GetAnalog", gmfGetAnalog),
    GM_BIND_METHOD_RECORD("GetAnalogAbs", gmfGetAnalogAbs),
    GM_BIND_METHOD_RECORD("GetDownCounter", gmfGetDownCounter),
    GM_BIND_METHOD_RECORD("GetDownCounterPrev", gmfGetDownCounterPrev),
    GM_BIND_METHOD_RECORD("IsPressedByCounter", gmfIsPressedByCounter),
    GM_BIND_METHOD_RECORD("IsEnabled", gmfIsEnabled),
    GM_BIND_METHOD_RECORD("SetEnabled", gmfSetEnabled),
    GM_BIND_METHOD_RECORD("GetOwner", gmfGetOwner),
    GM_BIND_METHOD_RECORD("GetFunction", gmfGetFunction),
};
const gmBindingClass kCommandClass = {"Command", "K", kRecords, int(sizeof(kRecords) / sizeof(kRecords[0]))};

// NewCommand(owner, function, [threshold], [repeat], [waitForRelease])
int NewCommand(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("NewCommand( owner, function, [threshold], [repeat], [waitForRelease] )"));
    const gmVariable threshold = args.Arg(2);
    const gmVariable repeat = args.Arg(3);
    const gmVariable wait = args.Arg(4);
    i32 delay = -1, interval = 0;
    if (gmTableObject* table = repeat.GetTableObjectSafe()) {
        delay = table->Get(gmVariable::Int(0)).m_int;
        interval = table->Get(gmVariable::Int(1)).m_int;
    }
    common::StrongHandle<Command> command(new Command(args.Arg(0), args.Arg(1),
                                                      threshold.IsFloat() ? threshold.m_float : 0.0f, delay, interval,
                                                      wait.IsInt() ? wait.m_int != 0 : true));
    // The command now refers to them: mark them if a collection is under way.
    gmGarbageCollector* gc = thread->GetMachine()->GetGC();
    if (command->owner.IsReference()) gc->GreyIfUnmarked(command->owner.m_ref);
    if (command->function.IsReference()) gc->GreyIfUnmarked(command->function.m_ref);
    StrongWrapper<Command>::Push(thread, command.Get());
    return GM_OK;
}

bool TraceCommand(gmMachine*, gmUserObject* object, gmGarbageCollector* gc, int, int& workDone) {
    if (const Command* command = static_cast<const Command*>(object->m_user)) {
        for (const gmVariable* v : {&command->owner, &command->function}) {
            if (v->IsReference()) {
                gc->GreyObject(v->m_ref);
                ++workDone;
            }
        }
    }
    return true;
}

}  // namespace

void gmRegisterInputCommandLib(gmMachine* machine) {
    StrongWrapper<Command>::Register(machine, kCommandClass, &NewCommand, &TraceCommand);
}
