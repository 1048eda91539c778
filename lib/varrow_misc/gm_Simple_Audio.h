// The game's sound layer between scripts and the audio device: loaded sounds
// (SoundData), playback handles (SoundInstance) that turn empty once their
// voice plays something else, the eight script sound groups and the table of up
// to four listener zones that feeds the device's listeners every frame. Main
// thread only; everything reaches the update thread through audio commands.
#pragma once
#include "engine/audio/audio_resource.h"
#include "engine/audio/sound.h"
#include "engine/audio/voice.h"
#include "engine/common/handle.h"
#include "engine/core/resource.h"
#include "engine/core/types.h"
#include "engine/core/v4.h"

namespace varrow_audio {

class SoundData : public common::StrongHandledObject<SoundData, true, true> {
public:
    orm::ResourceRef<orm::Sound_c> sound;
};

class SoundInstance : public common::StrongHandledObject<SoundInstance> {
public:
    // Drops the voice for good when it was given to another sound since.
    orm::Voice_c* Resolve();

    void Play();
    void Pause(bool pause);
    void Stop();
    bool IsPlaying();
    bool IsReady();
    bool IsStoppedExplicitly() const { return stoppedExplicitly != 0; }
    // Without resolving first.
    bool IsNull() const { return voice == nullptr; }
    // The volume last applied on the update thread.
    f32 GetVolume();
    void SetVolume(f32 value);
    void SetPan(f32 value);
    void SetSpeed(f32 value);
    // An index outside 0..7 is refused: nothing changes.
    void SetGroup(i32 index);
    void SetPos(f32 x, f32 y, f32 z);
    math::v4 GetPos();

    orm::Voice_c* voice = nullptr;  // not counted
    u32 voiceId = 0;
    i32 groupIndex = 0;
    u8 stoppedExplicitly = 0;
};

constexpr i32 kSoundGroupCount = 8;
constexpr i32 kMaxListenerZones = 4;
constexpr i32 kStartupFilterBusId = 27;

// True for a group index of the table (0 to 7).
bool ValidGroupIndex(i32 index);

// The sound of "/dataplat/" + name (".ogg" and streamed when the name holds
// "BGM", else ".wav"); null without a device, for a missing file or for a name
// with a ".." component.
SoundData* LoadSoundData(const char* name, bool streamed);
// Never null: an empty instance when there is nothing to play, no free voice
// or a bad group index. Group 1 plays into the master bus, the others through
// the start-up filter bus.
SoundInstance* PlaySoundData(SoundData* data, f32 volume, bool loop, f32 pan, f32 speed, i32 groupIndex,
                             i32 outputIndex, bool startPaused);

// The eight groups, made anew with the device.
void CreateSoundGroups();
void ReleaseSoundGroups();
orm::AudioGroup_c* GetSoundGroup(i32 index);
// 0.0 for an empty slot or a bad index.
f32 GetSoundGroupVolume(i32 index);
void SetSoundGroupVolume(i32 index, f32 volume);

// Asks the engine for the modules the layer uses (the answer is not used).
void CheckEngineModules();

// The start-up low-pass bus (id 27), held by the application's audio start-up.
void SetStartupFilterBus(orm::ResourceRef<orm::FilterBus_c> bus);
orm::FilterBus_c* GetStartupFilterBus();

// The listener-zone table.
struct ListenerZone_s {
    math::v4 mic;
    f32 inner[4];
    f32 outer[4];
    math::v4 falloff;
    f32 radius;
    f32 panRange;
};

namespace SoundListeners {
// Clamped to 0..4.
void SetCount(i32 count);
void Clear();
i32 GetCount();
void SetMicPosition(i32 i, f32 x, f32 y, f32 z);
void SetFalloffPosition(i32 i, f32 x, f32 y, f32 z);
void SetFalloffParams(i32 i, const f32 inner[3], const f32 outer[3], f32 radius);
void SetPanRange(i32 i, f32 range);
// Entry i's microphone position (any index below 4; zero for another).
math::v4 MicPosition(i32 i);
// The best zone's volume x scale (the lowest float x scale without zones);
// bestIndex gets the zone or -1.
f32 CalcVolume(f32 x, f32 y, f32 z, f32 scale, i32* bestIndex = nullptr);
// Back to the values at start.
void Reset();
}  // namespace SoundListeners

// The application's audio part of each frame: the zone count and one listener
// per zone at (mic x, mic y, 500), then the distance model.
void FeedListeners();

}  // namespace varrow_audio
