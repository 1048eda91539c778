/*
 * Connects script sound calls to the audio device. LoadSoundData wraps a device sound in a
 * SoundData. PlaySoundData starts a voice from it and returns a SoundInstance handle. The handle
 * keeps the voice pointer together with that voice's id, and every instance method goes through
 * Resolve, so a voice reused for another sound is dropped instead of being driven. File-level
 * state is shared by the functions below: the eight group refs, the start-up filter bus ref, and
 * the listener-zone table. Scripts edit that table through SoundListeners, CalcVolume reads it,
 * and FeedListeners copies it to the device.
 */
#include "lib/varrow_misc/gm_Simple_Audio.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/audio/audio_device.h"
#include "engine/core/engine.h"
#include "engine/file/virtual_file.h"
#include "engine/file/virtual_path.h"

namespace varrow_audio {
namespace {

// One ref per script group index 0..7. They stay empty until CreateSoundGroups runs, so
// GetSoundGroup gives null before then.
orm::ResourceRef<orm::AudioGroup_c> g_groups[kSoundGroupCount];
orm::ResourceRef<orm::FilterBus_c> g_startupFilterBus;

// A zone's start values are an outer extent of 1 on each axis and a pan range of 1; mic, falloff,
// inner and radius are zero. A zero radius means the inner-sphere test in CalcVolume never passes
// for a fresh zone.
ListenerZone_s InitialZone() {
    ListenerZone_s z{};
    for (int a = 0; a < 3; ++a) z.outer[a] = 1.0f;
    z.panRange = 1.0f;
    return z;
}

// Every zone starts at InitialZone, and a count of 0 leaves CalcVolume and FeedListeners with no
// zone to use.
struct Listeners_s {
    Listeners_s() {
        for (ListenerZone_s& z : zones) z = InitialZone();
    }
    ListenerZone_s zones[kMaxListenerZones];
    i32 count = 0;
};
// Only the first count zones are live for CalcVolume, FeedListeners and ZoneAt. MicPosition reads
// any of the four zones.
Listeners_s g_listeners;

// A zone index below the current count, else null.
ListenerZone_s* ZoneAt(i32 i) { return i >= 0 && i < g_listeners.count ? &g_listeners.zones[i] : nullptr; }

}  // namespace

bool ValidGroupIndex(i32 index) { return index >= 0 && index < kSoundGroupCount; }

// ------------------------------------------------------------ sound data

SoundData* LoadSoundData(const char* name, bool streamed) {
    orm::AudioDevice_c* device = orm::GetAudioDevice();
    if (!device || !name) return nullptr;
    // The platform data prefix goes before the name, and the whole string is then mapped, so name
    // is relative to that prefix.
    std::string path = framework::MapPathToPlatform((std::string(framework::GetPlatformDataPrefix()) + name).c_str());
    // A name containing "BGM" forces an .ogg file and streaming whatever the caller passed. Every
    // other name gets .wav with the caller's streamed flag.
    if (std::strstr(name, "BGM")) {
        path += ".ogg";
        streamed = true;
    } else {
        path += ".wav";
    }
    // The caller owns the returned object. On a failed load it is deleted here, so nothing is left
    // behind.
    auto* data = new SoundData();
    data->sound = device->LoadSound(path.c_str(), streamed, false);
    if (!data->sound) {
        framework::LogLoadFailure("sound", path.c_str(), "not a sound it can read");
        delete data;
        return nullptr;
    }
    return data;
}

SoundInstance* PlaySoundData(SoundData* data, f32 volume, bool loop, f32 pan, f32 speed, i32 groupIndex,
                             i32 outputIndex, bool startPaused) {
    // Allocated before any check so that every path returns a usable, possibly empty, instance.
    // The handle's Resolve then gives null.
    auto* instance = new SoundInstance();
    orm::AudioDevice_c* device = orm::GetAudioDevice();
    if (!data || !data->sound || !device || !ValidGroupIndex(groupIndex)) return instance;
    orm::PlayParams_s p;
    p.sound = data->sound;
    p.group = g_groups[groupIndex];
    // The bus is looked up by id on each play; the ref held in g_startupFilterBus is not read
    // here.
    p.bus = device->FindBus(groupIndex == 1 ? orm::kMasterBusId : kStartupFilterBusId);
    p.loop = loop ? 1 : 0;
    p.startPaused = startPaused ? 1 : 0;
    p.positional = 0;
    p.volume = volume;
    p.pan = pan;
    p.speed = speed;
    // Only the low five bits of outputIndex pick the output bit. For example, 2 gives 0x4 and 33
    // wraps to bit 1, giving 0x2.
    p.outputFlags = 1u << (outputIndex & 31);
    orm::Voice_c* voice = device->PlaySound(p);
    if (!voice) return instance;
    instance->voice = voice;
    // The id is kept next to the pointer so that Resolve can tell when the device has handed this
    // voice to another sound.
    instance->voiceId = voice->GetId();
    instance->groupIndex = groupIndex;
    return instance;
}

// ------------------------------------------------------------ instances

orm::Voice_c* SoundInstance::Resolve() {
    // Once a mismatch clears the pointer it stays null, so the instance is empty for good.
    if (voice && voice->GetId() != voiceId) voice = nullptr;
    return voice;
}

void SoundInstance::Play() {
    if (orm::Voice_c* v = Resolve(); v && v->GetState() != orm::kVoicePlaying) v->QueueResume();
}

void SoundInstance::Pause(bool pause) {
    orm::Voice_c* v = Resolve();
    if (!v) return;
    if (pause && v->GetState() == orm::kVoicePlaying) v->QueuePause();
    else if (!pause && v->GetState() == orm::kVoicePaused) v->QueueResume();
}

void SoundInstance::Stop() {
    if (orm::Voice_c* v = Resolve()) v->StopWithFade();
    // Set even when the voice is already gone, so IsStoppedExplicitly reports the script's request
    // rather than the voice state.
    stoppedExplicitly = 1;
}

bool SoundInstance::IsPlaying() {
    orm::Voice_c* v = Resolve();
    return v && !v->HasEnded();
}

bool SoundInstance::IsReady() {
    orm::Voice_c* v = Resolve();
    // An empty instance counts as ready, as does one whose voice is in the ready state.
    return !v || v->GetState() == orm::kVoiceReady;
}

f32 SoundInstance::GetVolume() {
    orm::Voice_c* v = Resolve();
    return v ? v->GetCurrentVolume() : 0.0f;
}

void SoundInstance::SetVolume(f32 value) {
    if (orm::Voice_c* v = Resolve()) v->QueueSetVolume(value);
}

void SoundInstance::SetPan(f32 value) {
    if (orm::Voice_c* v = Resolve()) v->QueueSetPan(value);
}

void SoundInstance::SetSpeed(f32 value) {
    if (orm::Voice_c* v = Resolve()) v->QueueSetSpeed(value);
}

void SoundInstance::SetGroup(i32 index) {
    orm::Voice_c* v = Resolve();
    // groupIndex is updated even when the voice is gone. Only a live voice is moved to the new
    // group.
    if (!ValidGroupIndex(index)) return;
    groupIndex = index;
    if (v) v->QueueSetGroup(g_groups[index].Get());
}

void SoundInstance::SetPos(f32 x, f32 y, f32 z) {
    orm::Voice_c* v = Resolve();
    if (!v) return;
    // Voices start non-positional in PlaySoundData, so the first SetPos switches positioning on
    // before the position is queued.
    v->QueueSetPositional(true);
    v->QueueSetPosition(math::v4{x, y, z, 0.0f});
}

math::v4 SoundInstance::GetPos() {
    orm::Voice_c* v = Resolve();
    return v ? v->GetPosition() : math::v4{};
}

// ------------------------------------------------------------ groups

void CreateSoundGroups() {
    orm::AudioDevice_c* device = orm::GetAudioDevice();
    if (!device) return;
    // Each slot is replaced by a new group, which releases the old one. Without a device the
    // existing refs are kept.
    for (auto& group : g_groups) group = device->CreateGroup("", 1.0f);
}

void ReleaseSoundGroups() {
    for (auto& group : g_groups) group.Reset();
}

orm::AudioGroup_c* GetSoundGroup(i32 index) { return ValidGroupIndex(index) ? g_groups[index].Get() : nullptr; }

f32 GetSoundGroupVolume(i32 index) {
    orm::AudioGroup_c* group = GetSoundGroup(index);
    return group ? group->GetVolume() : 0.0f;
}

void SetSoundGroupVolume(i32 index, f32 volume) {
    if (orm::AudioGroup_c* group = GetSoundGroup(index)) group->QueueSetVolume(volume);
}

void CheckEngineModules() {
    orm::Engine_c* engine = orm::GetEngine();
    if (!engine) return;
    for (const char* module : {"ormInput", "ormgfxdevice", "ormgfxutil", "ormaudio"}) engine->LoadModule(module);
}

void SetStartupFilterBus(orm::ResourceRef<orm::FilterBus_c> bus) { g_startupFilterBus = std::move(bus); }
orm::FilterBus_c* GetStartupFilterBus() { return g_startupFilterBus.Get(); }

// ------------------------------------------------------------ listener zones

namespace SoundListeners {

void Reset() {
    for (ListenerZone_s& z : g_listeners.zones) z = InitialZone();
    g_listeners.count = 0;
}

// Zones above the new count keep their values and come back into use if the count is raised again.
void SetCount(i32 count) { g_listeners.count = std::clamp(count, 0, kMaxListenerZones); }
void Clear() { g_listeners.count = 0; }
i32 GetCount() { return g_listeners.count; }

void SetMicPosition(i32 i, f32 x, f32 y, f32 z) {
    if (ListenerZone_s* e = ZoneAt(i)) e->mic = {x, y, z, 0.0f};
}

void SetFalloffPosition(i32 i, f32 x, f32 y, f32 z) {
    if (ListenerZone_s* e = ZoneAt(i)) e->falloff = {x, y, z, 0.0f};
}

void SetFalloffParams(i32 i, const f32 inner[3], const f32 outer[3], f32 radius) {
    ListenerZone_s* e = ZoneAt(i);
    if (!e) return;
    // Inner is capped by the current outer before outer is updated. For example, with old outer 1
    // and new inner 3, outer 5, inner becomes 1 and outer 5. A second call is needed to raise
    // inner past the old outer.
    for (int a = 0; a < 3; ++a) e->inner[a] = std::min(std::fabs(inner[a]), e->outer[a]);
    e->inner[3] = 0.0f;
    // Outer is kept at least 0.0001 above inner, so the division in CalcVolume never divides by
    // zero for a zone set here.
    for (int a = 0; a < 3; ++a) e->outer[a] = std::max(std::fabs(outer[a]), e->inner[a] + 0.0001f);
    e->outer[3] = 0.0f;
    e->radius = radius;
}

void SetPanRange(i32 i, f32 range) {
    if (ListenerZone_s* e = ZoneAt(i)) e->panRange = std::max(range, 0.000001f);
}

math::v4 MicPosition(i32 i) { return i >= 0 && i < kMaxListenerZones ? g_listeners.zones[i].mic : math::v4{}; }

// Each live zone gets a volume from 0 to 1, and the highest one wins. Inside the mic's radius the
// volume is 1. Otherwise each axis's distance from the falloff point is mapped through a
// smoothstep between inner and outer, and the largest axis value is taken off 1.
f32 CalcVolume(f32 x, f32 y, f32 z, f32 scale, i32* bestIndex) {
    i32 best = -1;
    f32 bestVolume = -FLT_MAX;
    const f32 p[3] = {x, y, z};
    for (i32 i = 0; i < g_listeners.count; ++i) {
        const ListenerZone_s& e = g_listeners.zones[i];
        const f32 mic[3] = {e.mic.x, e.mic.y, e.mic.z};
        const f32 falloff[3] = {e.falloff.x, e.falloff.y, e.falloff.z};
        f32 squared = 0.0f;
        for (int a = 0; a < 3; ++a) squared += (p[a] - mic[a]) * (p[a] - mic[a]);
        f32 v;
        if (squared < e.radius * e.radius) {
            v = 1.0f;
        } else {
            f32 largest = 0.0f;
            for (int a = 0; a < 3; ++a) {
                const f32 d = std::max(std::fabs(p[a] - falloff[a]), e.inner[a]);
                // For example, with inner 0, outer 10 and distance 5: t is 0.5, the smoothstep
                // gives 0.5, so this axis alone leaves v at 0.5. A distance at or beyond outer
                // gives t = 1 and v = 0.
                const f32 t = (std::min(d, e.outer[a]) - e.inner[a]) / (e.outer[a] - e.inner[a]);
                largest = std::max(largest, t * t * (3.0f - 2.0f * t));
            }
            v = 1.0f - largest;
        }
        // Strict comparison means the lowest-indexed zone wins a tie.
        if (v > bestVolume) {
            best = i;
            bestVolume = v;
        }
    }
    if (bestIndex) *bestIndex = best;
    return bestVolume * scale;
}

}  // namespace SoundListeners

void FeedListeners() {
    orm::AudioDevice_c* device = orm::GetAudioDevice();
    if (!device) return;
    // The count is set before the listeners are queued, so the device expects exactly the zones
    // queued below.
    device->SetListenerCount(g_listeners.count);
    for (i32 i = 0; i < g_listeners.count; ++i) {
        const math::v4& mic = g_listeners.zones[i].mic;
        // Only the mic's x and y are used, with z fixed at 500. Forward and up are constant
        // vectors, so listeners never turn.
        device->QueueListener(i, math::v4{mic.x, mic.y, 500.0f, 0.0f}, math::v4{}, math::v4{0.0f, 0.0f, 1.0f, 0.0f},
                              math::v4{0.0f, 1.0f, 0.0f, 0.0f});
    }
    device->SetFalloff(1200.0f, 1.0f, 400.0f);
}

}  // namespace varrow_audio
