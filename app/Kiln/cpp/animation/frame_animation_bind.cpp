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
        return b.MakeData(text.v, offset.v, mode.v);
    }>(),
    bind::Method<"ReleaseData", +[](FrameAnimationDataBank& b, bind::Int id) { b.ReleaseData(id.v); }>(),
    bind::Method<"GetFrameCount", +[](FrameAnimationDataBank& b, bind::Int id) { return b.GetFrameCount(id.v); }>(),
    bind::Method<"GetNormalisedFrameTime", +[](FrameAnimationDataBank& b, bind::NamedNumber<"_Value"> id) {
        return b.GetNormalisedFrameTime(gmlib::SaturateToInt(id.v));
    }>(),
    bind::Method<"GetFrameAtIndex", +[](FrameAnimationDataBank& b, bind::Int id, bind::Int index) {
        return b.GetFrameAtIndex(id.v, index.v);
    }>(),
    bind::Method<"GetFrameAtTime", +[](FrameAnimationDataBank& b, bind::Int id, bind::NamedNumber<"_Value1"> t) {
        return b.GetFrameAtTime(id.v, t.v);
    }>(),
    bind::Method<"GetFrameAtTimeLooping",
                 +[](FrameAnimationDataBank& b, bind::Int id, bind::NamedNumber<"_Value1"> t) {
                     return b.GetFrameAtTimeLooping(id.v, t.v);
                 }>(),
};

// --- the instance manager ------------------------------------------------------------

const gmBindingRecord kManagerRecords[] = {
    bind::Method<"Reserve", +[](FrameAnimationInstanceManager& m, bind::Int n) { m.Reserve(n.v); }>(),
    // A value that is no Sprite2D or BufferedVertex gives an instance without drawable.
    bind::Method<"MakeInstance", +[](FrameAnimationInstanceManager& m, bind::Ctx& c, bind::Int id, bind::Value sprite) {
        auto* drawable = static_cast<plexa2d::DrawableObjectHasFrame*>(plexa2d::GetFrameAnimatedDrawable(sprite.v));
        FrameAnimationInstance* instance = m.MakeInstance(id.v, drawable);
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

const gmBindingClass kBankClass = bind::Class("FrameAnimationDataBank", kBankRecords);
const gmBindingClass kManagerClass = bind::Class("FrameAnimationInstanceManager", kManagerRecords);
const gmBindingClass kInstanceClass = bind::Class("FrameAnimationInstance", kInstanceRecords);

constexpr gmNativeFunction kNewBank = bind::FunctionOf<"NewFrameAnimationDataBank", +[](bind::Ctx& c) {
    return bind::NewWrapped(c.Machine(), new FrameAnimationDataBank());
}>();
// Anything but a bank gives a manager without bank.
constexpr gmNativeFunction kNewManager =
    bind::FunctionOf<"NewFrameAnimationInstanceManager", +[](bind::Ctx& c, bind::Value bank) {
        FrameAnimationDataBank* b = StrongWrapper<FrameAnimationDataBank>::FromVariable(c.Machine(), bank.v);
        return bind::NewWrapped(c.Machine(), new FrameAnimationInstanceManager(b));
    }>();
constexpr gmNativeFunction kNewInstance = bind::FunctionOf<"NewFrameAnimationInstance", +[](bind::Ctx& c) {
    return bind::NewWrapped(c.Machine(), new FrameAnimationInstance());
}>();

void SetIntGlobal(gmMachine* machine, const char* name, i32 value) {
    machine->GetGlobals()->SetByName(machine, name, gmVariable::Int(value));
}

}  // namespace

void gmRegisterFrameAnimationLib(gmMachine* machine) {
    StrongWrapper<FrameAnimationDataBank>::Register(machine, kBankClass, kNewBank);
    StrongWrapper<FrameAnimationInstanceManager>::Register(machine, kManagerClass, kNewManager);
    StrongWrapper<FrameAnimationInstance>::Register(machine, kInstanceClass, kNewInstance);
    SetIntGlobal(machine, "g_FRAMEANIMATION_MODE_ONCE", kiln::kFrameAnimationModeOnce);
    SetIntGlobal(machine, "g_FRAMEANIMATION_MODE_LOOP", kiln::kFrameAnimationModeLoop);
}
