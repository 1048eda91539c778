/*
 * Exposes kiln::Command to the script machine as the type Command, built by K.NewCommand. Each
 * method reads its Command from the call's self through COMMAND_CALL, calls the matching C++
 * member and pushes the answer. Booleans go back as ints 1 or 0. NewCommand reads its optional
 * arguments by kind, falling back to defaults, and marks the owner and function it stores.
 * TraceCommand keeps those two values alive for as long as the wrapped Command is traced. The doc
 * rows describe the same names for the script reference.
 */
#include "app/Kiln/cpp/input/command_bind.h"

#include "app/Kiln/cpp/input/command.h"
#include "engine/framework/app_services.h"
#include "lib/varrow_misc/script_input_args.h"
#include "script/gmBind.h"
#include "script/gmDoc.h"

using kiln::Command;

namespace {

// Opens every method: it sets up the argument reader for the given signature and fetches the
// Command bound as self. When self is not one, the function returns GM_EXCEPTION before its body
// runs. The caller supplies the closing semicolon.
#define COMMAND_CALL(signature)                        \
    gmBindArgs args(thread, GM_BIND_SITE(signature)); \
    Command* self = args.Self<Command>();             \
    if (!self) return GM_EXCEPTION

// Scripts see booleans as ints, so true is pushed as 1 and false as 0; the call always succeeds.
int PushBool(gmThread* thread, bool v) {
    thread->PushInt(v ? 1 : 0);
    return GM_OK;
}

int gmfUpdate(gmThread* thread) {
    COMMAND_CALL("Update( val )");
    f32 value;
    if (!args.FloatOrInt(0, "val", value)) return GM_EXCEPTION;
    // The frame-step scale is read at call time, so hold times and repeat countdowns advance in
    // those units. A non-number argument fails before Update runs, leaving the state untouched.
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
    // The hold time n comes from argument 0 and is compared against the counters of the last
    // Update, so the answer is 1 only on the update where it is first reached.
    return PushBool(thread, self->IsPressedByCounter(varrow_misc::ArgWord(thread, 0)));
}
int gmfIsEnabled(gmThread* thread) {
    COMMAND_CALL("IsEnabled()");
    return PushBool(thread, self->IsEnabled());
}
int gmfSetEnabled(gmThread* thread) {
    COMMAND_CALL("SetEnabled( flag, [key] )");
    const gmVariable key = args.Arg(1);
    // Without a string key every call uses "__default__", so plain SetEnabled(0) and SetEnabled(1)
    // pair up. Disabling twice with one key stores it once, and a single enable with that key
    // clears it.
    self->SetEnabled(varrow_misc::ArgWord(thread, 0) != 0, key.IsString() ? key.m_string->GetString() : "__default__");
    return GM_OK;
}
// The owner as it was given (any type).
int gmfGetOwner(gmThread* thread) {
    COMMAND_CALL("GetOwner()");
    // Pushes the stored variable unchanged, whatever its kind.
    thread->Push(self->owner);
    return GM_OK;
}
int gmfGetFunction(gmThread* thread) {
    COMMAND_CALL("GetFunction()");
    thread->Push(self->function);
    return GM_OK;
}

// Script method names mapped to the functions above; a name added here should get a row in
// kCommandDocs too.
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
// The record count is computed from the array, so adding a record needs no other change here.
const gmBindingClass kCommandClass = {"Command", "K", kRecords, int(sizeof(kRecords) / sizeof(kRecords[0]))};

// NewCommand(owner, function, [threshold], [repeat], [waitForRelease])
int NewCommand(gmThread* thread) {
    // Each optional argument is kept only when it has the expected kind. An int threshold such as
    // 1 therefore falls back to 0.0, and a float waitForRelease falls back to true.
    gmBindArgs args(thread, GM_BIND_SITE("NewCommand( owner, function, [threshold], [repeat], [waitForRelease] )"));
    const gmVariable threshold = args.Arg(2);
    const gmVariable repeat = args.Arg(3);
    const gmVariable wait = args.Arg(4);
    i32 delay = -1, interval = 0;
    // The table's keys 0 and 1 give the delay and interval; for example {20, 5} repeats 20 units
    // after the press and then every 5. Without a table, delay stays -1 and there is no
    // auto-repeat.
    if (gmTableObject* table = repeat.GetTableObjectSafe()) {
        delay = table->Get(gmVariable::Int(0)).m_int;
        interval = table->Get(gmVariable::Int(1)).m_int;
    }
    common::StrongHandle<Command> command(new Command(args.Arg(0), args.Arg(1),
                                                      threshold.IsFloat() ? threshold.m_float : 0.0f, delay, interval,
                                                      wait.IsInt() ? wait.m_int != 0 : true));
    // The command now refers to them: mark them if a collection is under way.
    gmGarbageCollector* gc = thread->GetMachine()->GetGC();
    // Only reference values point to collectable objects; ints, floats and null need no marking.
    if (command->owner.IsReference()) gc->GreyIfUnmarked(command->owner.m_ref);
    if (command->function.IsReference()) gc->GreyIfUnmarked(command->function.m_ref);
    StrongWrapper<Command>::Push(thread, command.Get());
    return GM_OK;
}

// Called by the collector for each wrapped Command. It greys the owner and function when they are
// references, counting one unit of work for each. A wrapper without a Command is skipped, and the
// function returns true either way.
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

// The reference page for the type; the text states the disabled-command and frame-unit rules that
// the header's getters and Update implement.
GM_DOC_TYPE_PAGE("Command", "input",
                 "One game command (jump, menu left ...): fed one input value a frame, it answers down, pressed, "
                 "released, auto-repeat, how long it is held and the value itself. Hold times count frame-step "
                 "units of 1/60 s. Several parties can disable it at once; a disabled command answers 0 to every query.",
                 "Made by `K.NewCommand( owner, function, ... )`; it goes when the last value holding it is collected.",
                 "input.md");
// One row per script method, in the order of kRecords; these are the texts that explain argument
// kinds and failure cases to script writers.
const gmDocRow kCommandDocs[] = {
    {"Update", "val: float or int -- the input value this frame (a button 0 or 1, a stick -1 to 1)", "nothing",
     "One update step: the command is down while the value's size exceeds the threshold, and the edges, hold time "
     "and repeats follow. A non-number is an error and the call fails."},
    {"ClearStatus", "", "nothing",
     "Clears down, pressed, released, repeat, the hold times and the value; a wait for release stays."},
    {"Reset", "", "nothing", "As ClearStatus, and waits for the input to be released again when made so."},
    {"IsDown", "", "int -- 1 or 0", "1 while the command is down and enabled."},
    {"IsUp", "", "int -- 1 or 0", "1 while the command is up and enabled."},
    {"IsPressed", "", "int -- 1 or 0", "1 on the update at which the command went down (when enabled)."},
    {"IsReleased", "", "int -- 1 or 0", "1 on the update at which the command came up (when enabled)."},
    {"IsRepeat", "", "int -- 1 or 0",
     "1 when the command was pressed or an auto-repeat step fell due at the last update (when enabled)."},
    {"GetAnalog", "", "float -- signed input value, 0 when up", "The last value while down and enabled, else 0."},
    {"GetAnalogAbs", "", "float -- 0 when up", "The size of the last value while down and enabled, else 0."},
    {"GetDownCounter", "", "int -- frame-step units (1/60 s)", "How long the command has been held; 0 when up or disabled."},
    {"GetDownCounterPrev", "", "int -- frame-step units (1/60 s)",
     "The hold time before the last update; 0 when disabled."},
    {"IsPressedByCounter", "n: int -- hold time, frame-step units (1/60 s)", "int -- 1 or 0",
     "1 on the one update at which the hold time reaches n (when enabled)."},
    {"IsEnabled", "", "int -- 1 or 0", "1 when no party has disabled the command."},
    {"SetEnabled", "flag: int -- 0 disables, non-zero enables; key: string = \"__default__\" -- the disabling party",
     "nothing",
     "Adds the key to (flag 0) or removes it from the parties that disable the command; it is enabled when none "
     "remain. A key that is not a string counts as \"__default__\"."},
    {"GetOwner", "", "any -- the owner given at construction", "The owner the command was made with."},
    {"GetFunction", "", "function or any -- as given at construction", "The function the command was made with."},
};
GM_DOC_TYPE("Command", kCommandDocs);

// NewCommand is listed under table K, where scripts call it.
const gmDocRow kCommandConstructorDocs[] = {
    {"NewCommand",
     "owner: any -- kept and handed back by GetOwner; function: any -- kept and handed back by GetFunction; "
     "threshold: float = 0.0 -- the value must exceed it to count as down (other kinds give 0); "
     "repeat: table = null -- {delay, interval} in frame-step units (1/60 s) for auto-repeat, none without it; "
     "waitForRelease: int = 1 -- non-zero starts blocked until the input is released",
     "Command",
     "Makes a new command, up and enabled. Arguments of other kinds fall back to their defaults."},
};
GM_DOC_TABLE("K", kCommandConstructorDocs);

}  // namespace

// Registers the type with its constructor and trace function; K.NewCommand and the Command methods
// are usable only after this runs.
void gmRegisterInputCommandLib(gmMachine* machine) {
    StrongWrapper<Command>::Register(machine, kCommandClass, &NewCommand, &TraceCommand);
}
