/*
 * Exposes the sound system to scripts as two wrapped types, SoundData and SoundInstance, plus
 * functions placed in the script tables K and KAudio. Sound data is loaded through the SoundData
 * constructor or K.NewSoundDataStreaming, both of which go through SoundName and PushData.
 * K.PlaySound and K.PrepareSound read positional arguments in PlayFrom and push the new instance
 * through PushInstance. Instance methods start with INSTANCE_CALL, which fails the call when the
 * receiver is not a SoundInstance, and then forward to the instance. Many entries are stubs with
 * fixed answers, and gmRegisterKAudioLib adds the types, tables and functions in one pass.
 */
#include "lib/varrow_misc/kaudio_bind.h"

#include <algorithm>

#include "engine/audio/audio_device.h"
#include "lib/varrow_misc/audio_debug_text.h"
#include "lib/varrow_misc/gm_Simple_Audio.h"
#include "lib/varrow_misc/script_input_args.h"
#include "script/gmBind.h"
#include "script/gmDoc.h"
#include "script/gmPath.h"
#include "script/gmThread.h"
#include "script/gmValueTypeArgs.h"

using varrow_audio::SoundData;
using varrow_audio::SoundInstance;
namespace listeners = varrow_audio::SoundListeners;

namespace {

// A "float or int" argument, or the default for a missing one or another type.
f32 NumberOr(gmThread* thread, int i, f32 fallback) {
    // ReadNumber takes an int or a float. A missing argument or any other type yields the
    // fallback, so K.PlaySound( d, "loud" ) plays at volume 1.
    f32 v;
    return gmargs::ReadNumber(gmargs::Param(thread, i), v) ? v : fallback;
}

// An optional int: counts only when it is an int.
i32 IntOr(gmThread* thread, int i, i32 fallback) {
    // A float is not converted: Pause( 0.0 ) counts as the default 1 and pauses.
    const gmVariable v = gmargs::Param(thread, i);
    return v.IsInt() ? v.m_int : fallback;
}

// A vector argument read as it stands: its three payload words as floats.
void VectorArg(gmThread* thread, int i, f32 out[3]) { varrow_misc::ArgVectorWords(thread, i, out, 3); }

// A group index of the table, else logged: the caller gives its empty result.
bool GroupIndexArg(gmThread* thread, i32 index) {
    // Logs the valid range, 0 to kSoundGroupCount - 1, and returns false so the caller skips the
    // change or answers its empty result.
    if (varrow_audio::ValidGroupIndex(index)) return true;
    thread->LogFormat("sound group %d does not exist (0 to %d)", index, varrow_audio::kSoundGroupCount - 1);
    return false;
}

// A SoundData argument; anything else counts as none.
SoundData* DataArg(gmThread* thread, int i) {
    return StrongWrapper<SoundData>::FromVariable(thread->GetMachine(), gmargs::Param(thread, i));
}

// Holds a reference of its own across the push; the AddRef and ReleaseRef pair leaves the count as
// it found it.
int PushInstance(gmThread* thread, SoundInstance* instance) {
    instance->AddRef();
    StrongWrapper<SoundInstance>::Push(thread, instance);
    instance->ReleaseRef();
    return GM_OK;
}

int PushData(gmThread* thread, SoundData* data) {
    // No data, as for a sound that cannot be loaded, answers script null rather than a wrapper.
    if (!data) {
        thread->PushNull();
        return GM_OK;
    }
    data->AddRef();
    StrongWrapper<SoundData>::Push(thread, data);
    data->ReleaseRef();
    return GM_OK;
}

// Nothing, ZeroInt and ZeroFloat are shared by many entries of kFunctions and by the instance
// stubs. Nothing pushes nothing, so the script sees null.
int Nothing(gmThread*) { return GM_OK; }

int ZeroInt(gmThread* thread) {
    thread->PushInt(0);
    return GM_OK;
}

int ZeroFloat(gmThread* thread) {
    thread->PushFloat(0.0f);
    return GM_OK;
}

// ------------------------------------------------------------ constructors

// The sound file's name, or null (after the refusal's line) for a name
// holding a NUL byte: that call answers null, as for a sound that cannot be read.
const char* SoundName(gmThread* thread, const char* call) {
    // Only a string argument is checked for refusal; any other first argument goes straight to
    // ArgText.
    const gmStringObject* name = thread->GetNumParams() > 0 ? thread->Param(0)->GetStringObjectSafe() : nullptr;
    return name && gmPathRefused(name, call) ? nullptr : varrow_misc::ArgText(thread, 0);
}

int NewSoundData(gmThread* thread) {
    const char* name = SoundName(thread, "K.NewSoundData");
    // Returning without a push gives the script null.
    if (!name) return GM_OK;
    return PushData(thread, varrow_audio::LoadSoundData(name, false));
}

int NewSoundInstance(gmThread* thread) {
    // The registered SoundInstance constructor always answers null; instances come from
    // K.PlaySound, K.PrepareSound and K.NullSoundInstance.
    thread->PushNull();
    return GM_OK;
}

// ------------------------------------------------------------ instance methods

#define INSTANCE_CALL(signature)                      \
    gmBindArgs args(thread, GM_BIND_SITE(signature)); \
    SoundInstance* self = args.Self<SoundInstance>(); \
    if (!self) return GM_EXCEPTION

// Script booleans are ints: 1 for true, 0 for false.
int Flag(gmThread* thread, bool value) {
    thread->PushInt(value ? 1 : 0);
    return GM_OK;
}

int gmSoundInstancePlay(gmThread* thread) {
    // A call on anything other than a SoundInstance raises an exception here, before any work is
    // done.
    INSTANCE_CALL("Play()");
    self->Play();
    return GM_OK;
}

int gmSoundInstanceStop(gmThread* thread) {
    INSTANCE_CALL("Stop()");
    self->Stop();
    return GM_OK;
}

int gmSoundInstancePause(gmThread* thread) {
    INSTANCE_CALL("Pause( flag )");
    // Pause() with no argument pauses; only an int 0 resumes.
    self->Pause(IntOr(thread, 0, 1) != 0);
    return GM_OK;
}

int gmSoundInstanceIsReady(gmThread* thread) {
    INSTANCE_CALL("IsReady()");
    return Flag(thread, self->IsReady());
}

int gmSoundInstanceIsPlaying(gmThread* thread) {
    INSTANCE_CALL("IsPlaying()");
    return Flag(thread, self->IsPlaying());
}

int gmSoundInstanceIsStoppedExplicitly(gmThread* thread) {
    INSTANCE_CALL("IsStoppedExplicitly()");
    return Flag(thread, self->IsStoppedExplicitly());
}

int gmSoundInstanceIsNull(gmThread* thread) {
    INSTANCE_CALL("IsNull()");
    return Flag(thread, self->IsNull());
}

int gmSoundInstanceSweepVolume(gmThread* thread) {
    INSTANCE_CALL("SweepVolume( target, step, stop )");
    const f32 target = varrow_misc::ArgFloat(thread, 0);
    const f32 step = varrow_misc::ArgFloat(thread, 1);
    const bool stop = IntOr(thread, 2, 0) != 0;
    // Moves at most one step towards the target and clamps there, so the last step lands exactly
    // on it. From 0.5 to 1 with step 0.2, the calls give 0.7, 0.9 and 1.0 and answer 0, 0 and 1.
    f32 v = self->GetVolume();
    if (target > v) v = std::min(v + step, target);
    else if (target < v) v = std::max(v - step, target);
    self->SetVolume(v);
    // Stop runs only once the target is reached. When stop is set, it runs again on every later
    // call made at the target.
    if (v != target) return Flag(thread, false);
    if (stop) self->Stop();
    return Flag(thread, true);
}

// SetVolume, SetPan and SetSpeed: a number or the error for "val".
template <void (SoundInstance::*Set)(f32)>
int SetValue(gmThread* thread) {
    // One bind site serves all three setters, so an error names the argument val whichever setter
    // failed.
    INSTANCE_CALL("Set( val )");
    f32 value;
    // A value that is neither float nor int raises the error and leaves the setting unchanged.
    if (!args.FloatOrInt(0, "val", value)) return GM_EXCEPTION;
    (self->*Set)(value);
    return GM_OK;
}

int gmSoundInstanceSetVolume(gmThread* thread) { return SetValue<&SoundInstance::SetVolume>(thread); }
int gmSoundInstanceSetPan(gmThread* thread) { return SetValue<&SoundInstance::SetPan>(thread); }
int gmSoundInstanceSetSpeed(gmThread* thread) { return SetValue<&SoundInstance::SetSpeed>(thread); }

int gmSoundInstanceGetVolume(gmThread* thread) {
    INSTANCE_CALL("GetVolume()");
    thread->PushFloat(self->GetVolume());
    return GM_OK;
}

int gmSoundInstanceGetPlayPosSeconds(gmThread* thread) {
    INSTANCE_CALL("GetPlayPosSeconds()");
    // The position is not tracked; the receiver is still checked before the call answers 0.
    return ZeroFloat(thread);
}

int gmSoundInstanceGetPlayPosSamples(gmThread* thread) {
    INSTANCE_CALL("GetPlayPosSamples()");
    return ZeroInt(thread);
}

int gmSoundInstanceSetGroup(gmThread* thread) {
    INSTANCE_CALL("SetGroup( group )");
    // ArgWord reads the argument without a type check. An index outside the groups is logged and
    // the group stays as it was.
    const i32 group = varrow_misc::ArgWord(thread, 0);
    if (GroupIndexArg(thread, group)) self->SetGroup(group);
    return GM_OK;
}

int gmSoundInstanceGetGroup(gmThread* thread) {
    INSTANCE_CALL("GetGroup()");
    // Reads the field directly, so it shows the last group SetGroup accepted.
    thread->PushInt(self->groupIndex);
    return GM_OK;
}

int gmSoundInstanceSetPos(gmThread* thread) {
    INSTANCE_CALL("SetPos( position )");
    f32 p[3];
    // The vector's payload words are taken as x, y and z and passed on unchecked.
    VectorArg(thread, 0, p);
    self->SetPos(p[0], p[1], p[2]);
    return GM_OK;
}

int gmSoundInstanceGetPos(gmThread* thread) {
    INSTANCE_CALL("GetPos()");
    // The fourth component is dropped, since the script vector has three.
    const math::v4 p = self->GetPos();
    gmVariable v;
    v.SetVector(p.x, p.y, p.z);
    thread->Push(v);
    return GM_OK;
}

int gmSoundInstanceGetName(gmThread* thread) {
    INSTANCE_CALL("GetName()");
    thread->PushNewString("", 0);
    return GM_OK;
}

// Method names scripts call on a SoundInstance. GetPlayPosSamplesRound and GetTotalSamples reuse
// the zero-answering GetPlayPosSamples.
const gmBindingRecord kInstanceRecords[] = {
    GM_BIND_METHOD_RECORD("Play", gmSoundInstancePlay),
    GM_BIND_METHOD_RECORD("Stop", gmSoundInstanceStop),
    GM_BIND_METHOD_RECORD("Pause", gmSoundInstancePause),
    GM_BIND_METHOD_RECORD("IsReady", gmSoundInstanceIsReady),
    GM_BIND_METHOD_RECORD("IsPlaying", gmSoundInstanceIsPlaying),
    GM_BIND_METHOD_RECORD("IsStoppedExplicitly", gmSoundInstanceIsStoppedExplicitly),
    GM_BIND_METHOD_RECORD("IsNull", gmSoundInstanceIsNull),
    GM_BIND_METHOD_RECORD("SweepVolume", gmSoundInstanceSweepVolume),
    GM_BIND_METHOD_RECORD("SetVolume", gmSoundInstanceSetVolume),
    GM_BIND_METHOD_RECORD("GetVolume", gmSoundInstanceGetVolume),
    GM_BIND_METHOD_RECORD("GetPlayPosSeconds", gmSoundInstanceGetPlayPosSeconds),
    GM_BIND_METHOD_RECORD("GetPlayPosSamples", gmSoundInstanceGetPlayPosSamples),
    GM_BIND_METHOD_RECORD("GetPlayPosSamplesRound", gmSoundInstanceGetPlayPosSamples),
    GM_BIND_METHOD_RECORD("GetTotalSamples", gmSoundInstanceGetPlayPosSamples),
    GM_BIND_METHOD_RECORD("SetGroup", gmSoundInstanceSetGroup),
    GM_BIND_METHOD_RECORD("GetGroup", gmSoundInstanceGetGroup),
    GM_BIND_METHOD_RECORD("SetPos", gmSoundInstanceSetPos),
    GM_BIND_METHOD_RECORD("GetPos", gmSoundInstanceGetPos),
    GM_BIND_METHOD_RECORD("SetPan", gmSoundInstanceSetPan),
    GM_BIND_METHOD_RECORD("SetSpeed", gmSoundInstanceSetSpeed),
    GM_BIND_METHOD_RECORD("GetName", gmSoundInstanceGetName),
};

// SoundData has no methods; scripts only pass it to K.PlaySound and K.PrepareSound.
const gmBindingClass kDataClass{"SoundData", "K", nullptr, 0};
const gmBindingClass kInstanceClass{"SoundInstance", "K",
                                    kInstanceRecords, int(sizeof(kInstanceRecords) / sizeof(kInstanceRecords[0]))};

// ------------------------------------------------------------ functions

int KNewSoundDataStreaming(gmThread* thread) {
    // Works as NewSoundData does, with LoadSoundData asked to stream.
    const char* name = SoundName(thread, "K.NewSoundDataStreaming");
    if (!name) return GM_OK;
    return PushData(thread, varrow_audio::LoadSoundData(name, true));
}

// PlaySound and PrepareSound: data, volume, loop, pan, speed, an ignored int,
// the group and, from the argument given, output index and start paused.
int PlayFrom(gmThread* thread, int outputArg) {
    // Arguments are 0 data, 1 volume (default 1), 2 loop, 3 pan (default 0), 4 speed (default 1),
    // 5 ignored and 6 group. Output comes at outputArg and paused at outputArg + 1, which is 8 and
    // 9 for K.PlaySound and 7 and 8 for K.PrepareSound.
    const i32 group = IntOr(thread, 6, 0);
    // A bad group still answers an instance, an empty one, so the script never gets null here.
    if (!GroupIndexArg(thread, group)) return PushInstance(thread, new SoundInstance());
    // A first argument that is not SoundData reaches PlaySoundData as null.
    SoundInstance* instance = varrow_audio::PlaySoundData(
        DataArg(thread, 0), NumberOr(thread, 1, 1.0f), IntOr(thread, 2, 0) != 0, NumberOr(thread, 3, 0.0f),
        NumberOr(thread, 4, 1.0f), group, IntOr(thread, outputArg, 0), IntOr(thread, outputArg + 1, 0) != 0);
    return PushInstance(thread, instance);
}

int KPlaySound(gmThread* thread) { return PlayFrom(thread, 8); }
int KPrepareSound(gmThread* thread) { return PlayFrom(thread, 7); }

// Each call makes a fresh empty instance.
int KNullSoundInstance(gmThread* thread) { return PushInstance(thread, new SoundInstance()); }

int KCalcSoundVolume(gmThread* thread) {
    f32 p[3];
    VectorArg(thread, 0, p);
    // Argument 1 scales the volume the listener zones give for the position.
    thread->PushFloat(listeners::CalcVolume(p[0], p[1], p[2], varrow_misc::ArgFloat(thread, 1)));
    return GM_OK;
}

int KSetLowPassFilter(gmThread* thread) {
    // Without a startup filter bus the call does nothing. Otherwise the three floats (volume,
    // frequency, one over Q) are queued on the bus.
    if (orm::FilterBus_c* bus = varrow_audio::GetStartupFilterBus())
        bus->QueueFilter(varrow_misc::ArgFloat(thread, 0), varrow_misc::ArgFloat(thread, 1),
                         varrow_misc::ArgFloat(thread, 2));
    return GM_OK;
}

int KSetSoundGroupVolume(gmThread* thread) {
    const i32 group = varrow_misc::ArgWord(thread, 0);
    if (GroupIndexArg(thread, group)) varrow_audio::SetSoundGroupVolume(group, varrow_misc::ArgFloat(thread, 1));
    return GM_OK;
}

int KGetSoundGroupVolume(gmThread* thread) {
    const i32 group = varrow_misc::ArgWord(thread, 0);
    // An invalid group is logged and answers 0.0.
    thread->PushFloat(GroupIndexArg(thread, group) ? varrow_audio::GetSoundGroupVolume(group) : 0.0f);
    return GM_OK;
}

int KSetSoundListenerCount(gmThread* thread) {
    // The count sizes the zone loop of every frame: checked.
    static constexpr gmBindSite kSite = GM_BIND_SITE("SetSoundListenerCount( count )");
    i32 count;
    // ArgCount raises the error, naming count, when the argument fails its check.
    if (!varrow_misc::ArgCount(thread, &kSite, 0, "count", count)) return GM_EXCEPTION;
    listeners::SetCount(count);
    return GM_OK;
}

int KClearSoundListeners(gmThread*) {
    listeners::Clear();
    return GM_OK;
}

int KSetSoundMicPos(gmThread* thread) {
    f32 p[3];
    VectorArg(thread, 1, p);
    // The zone index in argument 0 is read without a type check; the position is argument 1.
    listeners::SetMicPosition(varrow_misc::ArgWord(thread, 0), p[0], p[1], p[2]);
    return GM_OK;
}

int KSetSoundFalloffPos(gmThread* thread) {
    f32 p[3];
    VectorArg(thread, 1, p);
    listeners::SetFalloffPosition(varrow_misc::ArgWord(thread, 0), p[0], p[1], p[2]);
    return GM_OK;
}

int KSetSoundFalloffParams(gmThread* thread) {
    f32 inner[3], outer[3];
    VectorArg(thread, 1, inner);
    VectorArg(thread, 2, outer);
    // Argument 3, read as a float, is passed along with the inner and outer vectors.
    listeners::SetFalloffParams(varrow_misc::ArgWord(thread, 0), inner, outer, varrow_misc::ArgFloat(thread, 3));
    return GM_OK;
}

int KSetSoundPanRange(gmThread* thread) {
    listeners::SetPanRange(varrow_misc::ArgWord(thread, 0), varrow_misc::ArgFloat(thread, 1));
    return GM_OK;
}

// Pairs each function with the script table it goes into, since entries go into either K or
// KAudio.
struct Function_s {
    const char* name;
    gmNativeFunction function;
    const char* table;
};

// K.NewSoundData is absent here because it is the SoundData constructor, passed to Register below.
const Function_s kFunctions[] = {
    {"NewSoundDataStreaming", &KNewSoundDataStreaming, "K"},
    {"PlaySound", &KPlaySound, "K"},
    {"PrepareSound", &KPrepareSound, "K"},
    {"NullSoundInstance", &KNullSoundInstance, "K"},
    {"GetPlayingSoundsCount", &ZeroInt, "K"},
    {"StopAllSounds", &Nothing, "KAudio"},
    {"ClearLowLevelBuffers", &Nothing, "KAudio"},
    {"CalcSoundVolume", &KCalcSoundVolume, "K"},
    {"SetLowPassFilter", &KSetLowPassFilter, "K"},
    {"SetSoundGroupVolume", &KSetSoundGroupVolume, "K"},
    {"GetSoundGroupVolume", &KGetSoundGroupVolume, "K"},
    {"SetSoundListenerCount", &KSetSoundListenerCount, "K"},
    {"ClearSoundListeners", &KClearSoundListeners, "K"},
    {"SetSoundMicPos", &KSetSoundMicPos, "K"},
    {"SetSoundFalloffPos", &KSetSoundFalloffPos, "K"},
    {"SetSoundFalloffParams", &KSetSoundFalloffParams, "K"},
    {"SetSoundPanRange", &KSetSoundPanRange, "K"},
    {"SulphaFileConnect", &Nothing, "K"},
    {"SulphaFileDisconnect", &Nothing, "K"},
    {"DisableSystemBgmPlayback", &Nothing, "K"},
    {"EnableSystemBgmPlayback", &Nothing, "K"},
    {"GetSystemBgmPlaybackVolume", &ZeroFloat, "K"},
    {"IsPlayingSoundFromID", &Nothing, "KAudio"},
    {"SetBusVolumes", &Nothing, "KAudio"},
    {"SetVisDebugStreamingInfo", &Nothing, "K"},
};


// --- the reference (script/gmDoc.h) -------------------------------------------------------
// Volumes are 0-1 (1 full), pans -1 (left) to 1 (right), speeds 1 for normal;
// positions are world units, heard through the listener zones; sound groups
// are 0-7.

GM_DOC_TABLE_PAGE("KAudio", "audio",
                  "A few switches of the sound system; sounds themselves are played with `K.PlaySound` and "
                  "controlled through their `SoundInstance`.",
                  "audio.md");
// Doc pages for the two wrapped types, filed on the same audio page as the KAudio table.
GM_DOC_TYPE_PAGE("SoundData", "audio", "A loaded sound (whole or streamed) that `K.PlaySound` plays.",
                 "Made by `K.NewSoundData( name )` or `K.NewSoundDataStreaming( name )`; it goes when the last value "
                 "holding it is collected.",
                 "audio.md");
GM_DOC_TYPE_PAGE("SoundInstance", "audio", "One playing (or prepared) sound: its volume, pan, speed, group and position.",
                 "Made by `K.PlaySound`, `K.PrepareSound` or `K.NullSoundInstance()` (`K.NewSoundInstance()` gives "
                 "null); it goes when the last value holding it is collected.",
                 "audio.md");

// One row per method of kInstanceRecords, in the same order. Arguments are written as name: type =
// default -- note, separated by semicolons.
const gmDocRow kSoundInstanceDocs[] = {
    {"Play", "", "nothing", "Starts or resumes the sound."},
    {"Stop", "...: any (ignored)", "nothing", "Stops the sound for good."},
    {"Pause", "flag: int = 1 -- non-zero pauses, 0 resumes", "nothing", "Pauses or resumes the sound."},
    {"IsReady", "", "int -- 1 or 0", "Whether the sound's data is loaded and it can play."},
    {"IsPlaying", "", "int -- 1 or 0", "Whether the sound is playing."},
    {"IsStoppedExplicitly", "", "int -- 1 or 0", "Whether `Stop` ended it (rather than reaching its end)."},
    {"IsNull", "", "int -- 1 or 0", "Whether the instance holds no sound."},
    {"SweepVolume", "target: float -- 0-1, an int counts as its value; step: float -- volume a call; stop: int = 0 -- non-zero stops at the target",
     "int -- 1 when the target is reached",
     "Moves the volume one step towards the target (call it each frame for a fade)."},
    {"SetVolume", "val: float or int -- 0-1", "nothing", "Sets the volume. Another kind is an error and the call fails."},
    {"GetVolume", "", "float -- 0-1", "The volume."},
    {"GetPlayPosSeconds", "", "float -- always 0.0", "Answers 0.0; the play position is not tracked here."},
    {"GetPlayPosSamples", "", "int -- always 0", "Answers 0."},
    {"GetPlayPosSamplesRound", "", "int -- always 0", "Answers 0."},
    {"GetTotalSamples", "", "int -- always 0", "Answers 0."},
    {"SetGroup", "group: int -- 0-7, read without a type check", "nothing",
     "Moves the sound into a volume group; a group outside 0-7 is logged and nothing changes."},
    {"GetGroup", "", "int -- 0-7", "The sound's volume group."},
    {"SetPos", "position: vector -- world units, read as it stands", "nothing", "Sets where the sound is heard from."},
    {"GetPos", "", "vector -- world units", "Where the sound is heard from."},
    {"SetPan", "val: float or int -- -1 left to 1 right", "nothing", "Sets the pan. Another kind is an error and the call fails."},
    {"SetSpeed", "val: float or int -- 1 normal", "nothing", "Sets the playback speed. Another kind is an error and the call fails."},
    {"GetName", "", "string -- always empty", "Answers the empty string."},
};
GM_DOC_TYPE("SoundInstance", kSoundInstanceDocs);

// Covers the K entries of kFunctions plus the two constructors; the KAudio entries are documented
// in kKAudioDocs.
const gmDocRow kSoundFunctionDocs[] = {
    {"NewSoundData", "name: string -- path of the sound file", "SoundData or null", "Loads a sound whole; null when it cannot be read."},
    {"NewSoundInstance", "", "null", "Answers null; instances come from `K.PlaySound`."},
    {"NewSoundDataStreaming", "name: string -- path of the sound file", "SoundData or null",
     "Opens a sound that is streamed while it plays; null when it cannot be read."},
    {"PlaySound",
     "data: SoundData -- anything else plays nothing; volume: float or int = 1.0 -- 0-1; loop: int = 0 -- non-zero loops; "
     "pan: float or int = 0.0 -- -1 to 1; speed: float or int = 1.0 -- playback speed, 1 normal; unused: int = 0 (ignored) -- not read; group: int = 0 -- 0-7; "
     "unused2: int = 0 (ignored) -- not read; output: int = 0 -- no effect; paused: int = 0 -- non-zero starts paused",
     "SoundInstance -- never null",
     "Plays the sound; a group outside 0-7 is logged and gives an empty instance."},
    {"PrepareSound",
     "data: SoundData -- anything else plays nothing; volume: float or int = 1.0 -- 0-1; loop: int = 0 -- non-zero loops; "
     "pan: float or int = 0.0 -- -1 to 1; speed: float or int = 1.0 -- playback speed, 1 normal; unused: int = 0 (ignored) -- not read; group: int = 0 -- 0-7; "
     "output: int = 0 -- no effect; paused: int = 0 -- non-zero starts paused",
     "SoundInstance -- never null", "As `PlaySound` without the second unused argument."},
    {"NullSoundInstance", "", "SoundInstance", "A new empty instance (plays nothing)."},
    {"GetPlayingSoundsCount", "", "int -- always 0", "Answers 0."},
    {"CalcSoundVolume", "position: vector -- world units; scale: float -- an int counts as its value", "float -- 0-1",
     "The volume a sound at the position gets from the best listener zone, times the scale."},
    {"SetLowPassFilter", "volume: float -- 0-1; frequency: float -- Hz; oneOverQ: float -- one over the filter's Q (resonance)", "nothing",
     "Sets the low-pass filter bus (the values are read as floats without a type check)."},
    {"SetSoundGroupVolume", "group: int -- 0-7; volume: float -- 0-1", "nothing",
     "Sets a group's volume; a group outside 0-7 is logged and nothing changes."},
    {"GetSoundGroupVolume", "group: int -- 0-7", "float -- 0-1", "A group's volume; 0.0 (logged) for a group outside 0-7."},
    {"SetSoundListenerCount", "count: int -- zones", "nothing",
     "Sets how many listener zones are used. A count that is not an int is an error and the call fails."},
    {"ClearSoundListeners", "", "nothing", "Uses no listener zone."},
    {"SetSoundMicPos", "index: int -- zone; position: vector -- world units", "nothing", "Sets where a zone listens from."},
    {"SetSoundFalloffPos", "index: int -- zone; position: vector -- world units", "nothing", "Sets the centre of a zone's falloff."},
    {"SetSoundFalloffParams", "index: int -- zone; inner: vector -- world units; outer: vector -- world units; radius: float -- world units",
     "nothing", "Sets the inner and outer extent of a zone's falloff."},
    {"SetSoundPanRange", "index: int -- zone; range: float -- world units", "nothing", "Sets the distance over which a zone pans fully."},
    {"SulphaFileConnect", "...: any (ignored)", "nothing", "Does nothing; kept for scripts."},
    {"SulphaFileDisconnect", "...: any (ignored)", "nothing", "Does nothing; kept for scripts."},
    {"DisableSystemBgmPlayback", "...: any (ignored)", "nothing", "Does nothing; kept for scripts."},
    {"EnableSystemBgmPlayback", "...: any (ignored)", "nothing", "Does nothing; kept for scripts."},
    {"GetSystemBgmPlaybackVolume", "", "float -- always 0.0", "Answers 0.0."},
    {"SetVisDebugStreamingInfo", "...: any (ignored)", "nothing", "Does nothing; kept for scripts."},
};
GM_DOC_TABLE("K", kSoundFunctionDocs);

const gmDocRow kKAudioDocs[] = {
    {"StopAllSounds", "", "nothing", "Does nothing; stop sounds through their instances."},
    {"ClearLowLevelBuffers", "", "nothing", "Does nothing; kept for scripts."},
    {"IsPlayingSoundFromID", "...: any (ignored)", "nothing", "Does nothing; kept for scripts."},
    {"SetBusVolumes", "...: any (ignored)", "nothing", "Does nothing; kept for scripts."},
};
GM_DOC_TABLE("KAudio", kKAudioDocs);

}  // namespace

void gmRegisterKAudioLib(gmMachine* machine) {
    // Types are registered first, each with its constructor: NewSoundData for SoundData and
    // NewSoundInstance for SoundInstance.
    StrongWrapper<SoundData>::Register(machine, kDataClass, &NewSoundData);
    StrongWrapper<SoundInstance>::Register(machine, kInstanceClass, &NewSoundInstance);
    // Declares KAudio as a compile-time global before any function is added to that table.
    machine->AddCompileTimeGlobal("KAudio");
    for (const Function_s& f : kFunctions) {
        // Functions are added one entry at a time so that each can go into its own table.
        const gmFunctionEntry entry{f.name, f.function, nullptr};
        machine->AddFunctionTable(&entry, 1, f.table);
    }
    // The audio debug-text functions are added last.
    varrow_audio::RegisterAudioDebugText(machine);
}
