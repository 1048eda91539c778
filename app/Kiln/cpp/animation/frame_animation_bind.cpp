/*
 * Exposes the frame animation data bank, the instance manager and single instances to scripts.
 * Each type gets a table of method records, a binding class and a constructor function, registered
 * through StrongWrapper; the two playback modes become int globals. Scripts make a bank, then a
 * manager over it, then instances through the manager's MakeInstance, and the manager's Update
 * moves the playing ones. Every method lambda takes the native object by reference first and
 * forwards the unwrapped script arguments; the rest of the file registers documentation pages and
 * rows.
 */
#include "app/Kiln/cpp/animation/frame_animation_bind.h"

#include <iterator>

#include "app/Kiln/cpp/animation/frame_animation_instance.h"
#include "app/Kiln/cpp/script_bind_table.h"
#include "lib/varrow_display/drawable.h"
#include "script/lib/gmLibHelpers.h"

using kiln::FrameAnimationDataBank;
using kiln::FrameAnimationInstance;
using kiln::FrameAnimationInstanceManager;
namespace bind = kiln::bind;

namespace {

// --- the data bank ---------------------------------------------------------------

const gmBindingRecord kBankRecords[] = {
    bind::Method<"MakeData", +[](FrameAnimationDataBank& b, bind::Str text, bind::Int offset, bind::Int mode) {
        // The bank answers 0 both for a text that gives no frames and for one refused as too long,
        // so a script cannot tell these apart from the result.
        return b.MakeData(text.v, offset.v, mode.v);
    }>(),
    bind::Method<"ReleaseData", +[](FrameAnimationDataBank& b, bind::Int id) { b.ReleaseData(id.v); }>(),
    bind::Method<"GetFrameCount", +[](FrameAnimationDataBank& b, bind::Int id) { return b.GetFrameCount(id.v); }>(),
    bind::Method<"GetNormalisedFrameTime", +[](FrameAnimationDataBank& b, bind::NamedNumber<"_Value"> id) {
        // The id arrives as any number under the name _Value and gmlib::SaturateToInt turns it
        // into an int before the lookup; an id that matches no live row answers 0.
        return b.GetNormalisedFrameTime(gmlib::SaturateToInt(id.v));
    }>(),
    bind::Method<"GetFrameAtIndex", +[](FrameAnimationDataBank& b, bind::Int id, bind::Int index) {
        // The bank wraps index modulo the list length, so index -1 on an 8-entry list reads entry
        // 7.
        return b.GetFrameAtIndex(id.v, index.v);
    }>(),
    bind::Method<"GetFrameAtTime", +[](FrameAnimationDataBank& b, bind::Int id, bind::NamedNumber<"_Value1"> t) {
        // The bank clamps t to the first and last entries, so t -3 gives the first frame and t 5
        // the last.
        return b.GetFrameAtTime(id.v, t.v);
    }>(),
    bind::Method<"GetFrameAtTimeLooping",
                 +[](FrameAnimationDataBank& b, bind::Int id, bind::NamedNumber<"_Value1"> t) {
                     // Only the fraction of t counts here, so t 1.25 on an 8-entry list reads
                     // entry 2.
                     return b.GetFrameAtTimeLooping(id.v, t.v);
                 }>(),
};

// --- the instance manager ------------------------------------------------------------

const gmBindingRecord kManagerRecords[] = {
    bind::Method<"Reserve", +[](FrameAnimationInstanceManager& m, bind::Count n) { m.Reserve(n.v); }>(),
    // A value that is no Sprite2D or BufferedVertex gives an instance without drawable.
    bind::Method<"MakeInstance", +[](FrameAnimationInstanceManager& m, bind::Ctx& c, bind::Int id, bind::Value sprite) {
        // The sprite value is handed to GetFrameAnimatedDrawable and the result goes straight on
        // to MakeInstance, which stores it as the instance's drawable.
        auto* drawable = static_cast<plexa2d::DrawableObjectHasFrame*>(plexa2d::GetFrameAnimatedDrawable(sprite.v));
        FrameAnimationInstance* instance = m.MakeInstance(id.v, drawable);
        // MakeInstance answers null when the manager has no bank or the id has no live row; the
        // script then gets a default gmVariable, which the docs list as null.
        return instance ? bind::NewWrapped(c.Machine(), instance) : gmVariable();
    }>(),
    bind::Method<"ReleaseInstance", +[](FrameAnimationInstanceManager& m, bind::Int slot) { m.ReleaseInstance(slot.v); }>(),
    bind::Method<"Update", +[](FrameAnimationInstanceManager& m, bind::Number dt) { m.Update(dt.v); }>(),
    bind::Method<"SetGlobalPlaybackSpeed",
                 +[](FrameAnimationInstanceManager& m, bind::Number v) { m.SetGlobalPlaybackSpeed(v.v); }>(),
};

// --- instances ---------------------------------------------------------------------

const gmBindingRecord kInstanceRecords[] = {
    bind::Method<"Release", +[](FrameAnimationInstance& i) { i.Release(); }>(),
    bind::Method<"SetAnimation", +[](FrameAnimationInstance& i, bind::Int id) { i.SetAnimation(id.v); }>(),
    bind::Method<"Play", +[](FrameAnimationInstance& i) { i.Play(); }>(),
    bind::Method<"Pause", +[](FrameAnimationInstance& i) { i.Pause(); }>(),
    bind::Method<"Reverse", +[](FrameAnimationInstance& i) { i.Reverse(); }>(),
    bind::Method<"ResetPlayback", +[](FrameAnimationInstance& i) { i.ResetPlayback(); }>(),
    bind::Method<"ResetTime", +[](FrameAnimationInstance& i) { i.ResetTime(); }>(),
    bind::Method<"GetPlaybackState", +[](FrameAnimationInstance& i) { return i.GetPlaybackState(); }>(),
    bind::Method<"HasFinished", +[](FrameAnimationInstance& i) { return i.HasFinished(); }>(),
    bind::Method<"GetCurrentFrame", +[](FrameAnimationInstance& i) { return i.GetCurrentFrame(); }>(),
    bind::Method<"GetCurrentTime", +[](FrameAnimationInstance& i) { return i.time; }>(),
    bind::Method<"SetCurrentTime", +[](FrameAnimationInstance& i, bind::Number t) { i.time = t.v; }>(),
    bind::Method<"RefreshSpriteFrame", +[](FrameAnimationInstance& i) { i.RefreshSpriteFrame(); }>(),
    bind::Method<"GetPlaybackSpeed", +[](FrameAnimationInstance& i) { return i.speed; }>(),
    bind::Method<"SetPlaybackSpeed", +[](FrameAnimationInstance& i, bind::Number v) { i.SetPlaybackSpeed(v.v); }>(),
    bind::Method<"GetPlaybackDirection", +[](FrameAnimationInstance& i) { return i.direction; }>(),
    bind::Method<"SetPlaybackDirection",
                 +[](FrameAnimationInstance& i, bind::Number v) { i.SetPlaybackDirection(v.v); }>(),
    bind::Method<"GetPlaybackMode", +[](FrameAnimationInstance& i) { return i.mode; }>(),
    bind::Method<"SetPlaybackMode", +[](FrameAnimationInstance& i, bind::Int m) { i.mode = m.v; }>(),
    bind::Method<"SetPlaybackMode_ONCE", +[](FrameAnimationInstance& i) { i.mode = kiln::kFrameAnimationModeOnce; }>(),
    bind::Method<"SetPlaybackMode_LOOP", +[](FrameAnimationInstance& i) { i.mode = kiln::kFrameAnimationModeLoop; }>(),
};

// bind::Class pairs each script type name with its record table.
const gmBindingClass kBankClass = bind::Class("FrameAnimationDataBank", kBankRecords);
const gmBindingClass kManagerClass = bind::Class("FrameAnimationInstanceManager", kManagerRecords);
// Several instance records read or write fields directly, so SetCurrentTime moves no sprite until
// Update or RefreshSpriteFrame. SetPlaybackMode stores any int, and frame lookup loops only on
// kFrameAnimationModeLoop, playing every other value once.
const gmBindingClass kInstanceClass = bind::Class("FrameAnimationInstance", kInstanceRecords);

// The new bank is handed straight to bind::NewWrapped, which gives the script its value.
constexpr gmNativeFunction kNewBank = bind::FunctionOf<"NewFrameAnimationDataBank", +[](bind::Ctx& c) {
    return bind::NewWrapped(c.Machine(), new FrameAnimationDataBank());
}>();
// Anything but a bank gives a manager without bank.
constexpr gmNativeFunction kNewManager =
    bind::FunctionOf<"NewFrameAnimationInstanceManager", +[](bind::Ctx& c, bind::Value bank) {
        // b is null for a value that is no bank; such a manager answers null to every
        // MakeInstance, since MakeInstance checks its bank first.
        FrameAnimationDataBank* b = StrongWrapper<FrameAnimationDataBank>::FromVariable(c.Machine(), bank.v);
        // The manager's constructor also fills slot 0 of its pool, so the first real instance gets
        // slot 1.
        return bind::NewWrapped(c.Machine(), new FrameAnimationInstanceManager(b));
    }>();
constexpr gmNativeFunction kNewInstance = bind::FunctionOf<"NewFrameAnimationInstance", +[](bind::Ctx& c) {
    // This instance gets no bank, manager or drawable from this function, so nothing here links it
    // to a pool.
    return bind::NewWrapped(c.Machine(), new FrameAnimationInstance());
}>();

// Sets or replaces one int global by name on the machine's global table.
void SetIntGlobal(gmMachine* machine, const char* name, i32 value) {
    machine->GetGlobals()->SetByName(machine, name, gmVariable::Int(value));
}

}  // namespace

void gmRegisterFrameAnimationLib(gmMachine* machine) {
    // Each wrapped type is registered with its binding class and its constructor function.
    StrongWrapper<FrameAnimationDataBank>::Register(machine, kBankClass, kNewBank);
    StrongWrapper<FrameAnimationInstanceManager>::Register(machine, kManagerClass, kNewManager);
    StrongWrapper<FrameAnimationInstance>::Register(machine, kInstanceClass, kNewInstance);
    // These are the values 0 and 1 of the mode enum, which scripts pass to MakeData and
    // SetPlaybackMode.
    SetIntGlobal(machine, "g_FRAMEANIMATION_MODE_ONCE", kiln::kFrameAnimationModeOnce);
    SetIntGlobal(machine, "g_FRAMEANIMATION_MODE_LOOP", kiln::kFrameAnimationModeLoop);
}

#include "script/gmDoc.h"

// The documentation pages describe each script type, how it is made and how long it lives; keep
// them in step with the records when behaviour changes.
GM_DOC_TYPE_PAGE("FrameAnimationDataBank", "sprites",
                 "Frame-list animations by id: a text such as \"0-7:3,X:10,7-0:2\" (a frame or range, then ':' and "
                 "how many 1/60 s ticks each frame shows, 5 when left out; X is frame 255) becomes a list of frame "
                 "numbers under a small id. Times are normalised: 0 the start, 1 the end of the animation.",
                 "Made by `K.NewFrameAnimationDataBank()`; it goes when the last value and the last manager or "
                 "instance holding it are gone.",
                 "sprites.md");
GM_DOC_TYPE_PAGE("FrameAnimationInstanceManager", "sprites",
                 "A pool of frame animation instances over one data bank, addressed by slot, which `Update` advances "
                 "every frame and whose sprites' frame numbers it sets.",
                 "Made by `K.NewFrameAnimationInstanceManager( bank )` (anything but a bank gives a manager that "
                 "makes no instances); it goes when the last value holding it is collected.",
                 "sprites.md");
GM_DOC_TYPE_PAGE("FrameAnimationInstance", "sprites",
                 "One animation of a data bank playing on one sprite: its normalised time, speed, direction, "
                 "playing flag and mode (g_FRAMEANIMATION_MODE_ONCE or _LOOP).",
                 "Made by a manager's `MakeInstance`; `Release` hands its slot back. `K.NewFrameAnimationInstance()` "
                 "gives an instance outside any pool that never plays anything.",
                 "sprites.md");

// Rows follow the order of kBankRecords; the argument names here, such as _Value and _Value1,
// match the names given in the records.
const gmDocRow kBankDocs[] = {
    {"MakeData",
     "text: string -- the frame list; offset: int -- added to every frame number; mode: int -- the default "
     "mode, g_FRAMEANIMATION_MODE_*",
     "int -- the new animation id, 0 when the text gives no frames",
     "Parses the frame list and stores it under a new id (released ids are reused, last released first). Text "
     "that is not a number reads as 0; an empty text stores nothing."},
    {"ReleaseData", "id: int -- an animation id", "nothing",
     "Empties the animation and frees its id for reuse. An id out of range or already released is ignored."},
    {"GetFrameCount", "id: int -- an animation id", "int -- the number of entries (1/60 s ticks at speed 1)",
     "The length of the animation's frame list; 0 for an empty or unknown id."},
    {"GetNormalisedFrameTime", "_Value: float or int -- an animation id (truncated to an int)",
     "float -- 1 / the frame count",
     "How much normalised time one entry of the list lasts. A value that is no number is an error and the call fails."},
    {"GetFrameAtIndex", "id: int -- an animation id; index: int -- a position in the list, wrapped",
     "int -- a frame number",
     "The frame number at the list position index, taken modulo the list's length (negative positions count from "
     "the end)."},
    {"GetFrameAtTime", "id: int -- an animation id; _Value1: float or int -- normalised time, 0-1",
     "int -- a frame number",
     "The frame shown at that time when playing once: the first at 0 or before, the last at 1 or after. A time "
     "that is no number is an error and the call fails."},
    {"GetFrameAtTimeLooping", "id: int -- an animation id; _Value1: float or int -- normalised time",
     "int -- a frame number",
     "The frame shown at that time when looping (only the fraction of the time counts, 1.25 is 0.25). A time that "
     "is no number is an error and the call fails."},
};
GM_DOC_TYPE("FrameAnimationDataBank", kBankDocs);

// Rows for kManagerRecords; the 32-8192 range of Reserve comes from the manager's kMinPool and
// kMaxPool.
const gmDocRow kManagerDocs[] = {
    {"Reserve", "count: int -- instances", "nothing",
     "Makes room for at least count instances in the pool, count clamped to 32-8192. A count that is not an "
     "int is an error and the call fails."},
    {"MakeInstance",
     "id: int -- an animation id of the bank; sprite: any -- the Sprite2D or BufferedVertex to animate",
     "FrameAnimationInstance or null",
     "A new stopped instance at time 0 in the animation's default mode, in a free slot. Null when the manager has "
     "no bank or the id is out of range or empty; a sprite of another kind gives an instance that shows nothing."},
    {"ReleaseInstance", "slot: int -- an instance's slot", "nothing",
     "Resets and stops the instance in that slot and frees the slot. A slot out of range or already free is "
     "ignored."},
    {"Update", "val: float or int -- the frame time in seconds", "nothing",
     "Advances every playing instance (at speed 1 each list entry lasts 1/60 s) and sets its sprite's frame "
     "number. A value that is no number is an error and the call fails."},
    {"SetGlobalPlaybackSpeed", "val: float or int -- factor, 1 normal", "nothing",
     "Sets the speed factor applied to every instance of the pool. A value that is no number is an error and the "
     "call fails."},
};
GM_DOC_TYPE("FrameAnimationInstanceManager", kManagerDocs);

// Rows for kInstanceRecords, one per method, in the same order.
const gmDocRow kInstanceDocs[] = {
    {"Release", "", "nothing", "Hands the instance's slot back to its manager (it is reset and stops)."},
    {"SetAnimation", "id: int -- an animation id of the bank", "nothing",
     "Switches to that animation and its default mode, keeping time, speed and direction. An id out of range or "
     "empty is ignored."},
    {"Play", "", "nothing", "Starts or resumes playing."},
    {"Pause", "", "nothing", "Stops playing; the time stays where it is."},
    {"Reverse", "", "nothing", "Turns the playing direction round."},
    {"ResetPlayback", "", "nothing", "Time 0, speed 1, forward, stopped, and the animation's default mode."},
    {"ResetTime", "", "nothing", "Time 0 when playing forward, else 1 (the start in the playing direction)."},
    {"GetPlaybackState", "", "int -- 1 playing, 0 not", "Whether the instance is playing."},
    {"HasFinished", "", "int -- 1 or 0",
     "1 when a play-once instance has reached its end in its direction (time >= 1 forward, <= 0 backward); always "
     "0 when looping."},
    {"GetCurrentFrame", "", "int -- a frame number", "The frame for the current time; 0 without an animation."},
    {"GetCurrentTime", "", "float -- normalised time, 0 start, 1 end (not bounded)", "The instance's time."},
    {"SetCurrentTime", "val: float or int -- normalised time", "nothing",
     "Sets the time; the sprite shows it at the next update or `RefreshSpriteFrame`. A value that is no number is "
     "an error and the call fails."},
    {"RefreshSpriteFrame", "", "nothing", "Writes the current frame into the sprite at once."},
    {"GetPlaybackSpeed", "", "float -- factor, 1 normal", "The instance's speed (never negative)."},
    {"SetPlaybackSpeed", "val: float or int -- factor, negative plays backward", "nothing",
     "Sets the speed to the value's size and the direction from its sign. A value that is no number is an error "
     "and the call fails."},
    {"GetPlaybackDirection", "", "float -- 1 forward, -1 backward", "The playing direction."},
    {"SetPlaybackDirection", "val: float or int -- negative backward, else forward", "nothing",
     "Sets the playing direction from the value's sign. A value that is no number is an error and the call fails."},
    {"GetPlaybackMode", "", "int -- g_FRAMEANIMATION_MODE_*", "The playback mode."},
    {"SetPlaybackMode", "mode: int -- g_FRAMEANIMATION_MODE_*", "nothing",
     "Sets the playback mode (other values play once)."},
    {"SetPlaybackMode_ONCE", "", "nothing", "Plays once: the time runs on, the frame stays on the last entry."},
    {"SetPlaybackMode_LOOP", "", "nothing", "Loops the animation."},
};
GM_DOC_TYPE("FrameAnimationInstance", kInstanceDocs);

// The three constructors, documented under the K table.
const gmDocRow kFrameAnimationConstructorDocs[] = {
    {"NewFrameAnimationDataBank", "", "FrameAnimationDataBank", "A new empty data bank."},
    {"NewFrameAnimationInstanceManager", "bank: any -- a FrameAnimationDataBank", "FrameAnimationInstanceManager",
     "A new instance manager over the bank; anything but a bank gives a manager that makes no instances."},
    {"NewFrameAnimationInstance", "", "FrameAnimationInstance",
     "An instance outside any pool, without bank or sprite: it shows frame 0 and ignores every animation."},
};
GM_DOC_TABLE("K", kFrameAnimationConstructorDocs);

// The two mode globals set in gmRegisterFrameAnimationLib.
const gmDocRow kFrameAnimationConstantDocs[] = {
    {"g_FRAMEANIMATION_MODE_*", "", "int",
     "Playback modes: g_FRAMEANIMATION_MODE_ONCE 0 (play once), g_FRAMEANIMATION_MODE_LOOP 1."},
};
GM_DOC_TABLE("globals", kFrameAnimationConstantDocs);
