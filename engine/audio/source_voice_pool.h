// Mixer source voices lent to voices while they play, pooled by format tag and
// channel count so that playing a sound does not make a mixer voice once the
// pool holds one of that layout. Used on the audio update thread; the pool is
// emptied at shutdown.
#pragma once
#include <atomic>
#include <vector>

#include "engine/audio/mixer/mixer.h"

namespace orm {

struct SourceVoiceSlot_s;

// The slot's callbacks, on the mixing thread: a buffer that ended counts for a
// streamed slot and ends playback of a slot playing from memory; a stream's end
// ends playback too.
class SourceVoiceCallback_c : public MixVoiceCallback_i {
public:
    explicit SourceVoiceCallback_c(SourceVoiceSlot_s* slot) : m_slot(slot) {}
    void OnBufferEnd(void* context) override;
    void OnStreamEnd() override;

private:
    SourceVoiceSlot_s* m_slot;
};

struct SourceVoiceSlot_s {
    SourceVoiceSlot_s() : callback(this) {}
    std::atomic<bool> streamed{false};
    std::atomic<u32> finishedBuffers{0};
    WaveFormat_s format;
    MixSourceVoice_c* voice = nullptr;
    SourceVoiceCallback_c callback;
    std::atomic<bool> playing{false};
};

class SourceVoicePool_c {
public:
    explicit SourceVoicePool_c(Mixer_c* mixer = nullptr) : m_mixer(mixer) {}
    ~SourceVoicePool_c() { DestroyAll(); }
    void SetMixer(Mixer_c* mixer) { m_mixer = mixer; }

    // An idle slot of the format's tag and channel count, or a new one; stopped,
    // emptied, at the format's rate, sending to the master voice, its filter
    // open. Null without a master voice or when the mixer refuses the format.
    SourceVoiceSlot_s* Acquire(const WaveFormat_s& format, bool streamed, f32 maxFrequencyRatio);
    // Back to the idle slots.
    void Release(SourceVoiceSlot_s* slot);
    // Destroys every idle slot and its mixer voice.
    void DestroyAll();
    i32 GetIdleCount() const { return static_cast<i32>(m_idle.size()); }

private:
    Mixer_c* m_mixer;
    std::vector<SourceVoiceSlot_s*> m_idle;
};

}  // namespace orm
