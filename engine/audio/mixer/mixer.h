// The software mixer behind the audio device: source voices play queued 16-bit
// PCM buffers (resampled by linear interpolation, optionally through a
// state-variable filter), submix voices mix what is sent to them (filter, one
// effect, volume) and the master voice mixes everything into the output, which
// pulls blocks of 16-bit samples with Render. Voices send to other voices
// through send lists with a level matrix per destination.
//
// Threads: every operation takes the mixer's lock, so voices may be driven from
// any thread while the output thread renders. Voice callbacks and effects run
// on the rendering thread with the lock held: they must not call back into the
// mixer. Every float parameter is checked: a non-finite value is refused and
// the old one kept.
#pragma once
#include <mutex>
#include <vector>

#include "engine/core/types.h"

namespace orm {

class Mixer_c;

constexpr u32 kMixMaxChannels = 2;
constexpr u32 kMixMinSampleRate = 1000;
constexpr u32 kMixMaxSampleRate = 200000;
constexpr f32 kMixMaxFrequencyRatio = 2.0f;
constexpr f32 kMixMaxVolume = 16777216.0f;  // 2^24
constexpr u32 kMixLoopInfinite = 255;
constexpr u32 kMixMaxLoopCount = 254;
constexpr u32 kMixMaxQueuedBuffers = 64;
constexpr u32 kMixMaxQuantum = 512;  // frames mixed in one step
constexpr f32 kMixMaxFilterOneOverQ = 1.5f;

// Buffer flags: the last buffer of a stream (its end calls OnStreamEnd).
constexpr u32 kMixEndOfStream = 0x40;
// Voice flag: the voice's own filter is used.
constexpr u32 kMixVoiceUseFilter = 0x8;
// Send flag (accepted; sends carry no filter of their own).
constexpr u32 kMixSendUseFilter = 0x80;

constexpr u16 kWaveFormatPcm = 1;

// The layout of a PCM format (the fields of a WAVEFORMATEX).
struct WaveFormat_s {
    u16 formatTag = kWaveFormatPcm;
    u16 channels = 0;
    u32 samplesPerSec = 0;
    u32 avgBytesPerSec = 0;
    u16 blockAlign = 0;
    u16 bitsPerSample = 16;
    u16 cbSize = 0;
};

enum MixFilterType_e : i32 { kMixLowPass = 0, kMixBandPass = 1, kMixHighPass = 2, kMixNotch = 3 };

// Frequency in radians: 2 sin(pi f / rate), at most 1.0; one-over-q in (0, 1.5].
// A low-pass at 1.0 passes the signal unchanged. The filter is a two-pole
// state-variable filter in its trapezoidal form (stable for every setting),
// tuned to the cutoff the radians stand for.
struct MixFilterParameters_s {
    MixFilterType_e type = kMixLowPass;
    f32 frequency = 1.0f;
    f32 oneOverQ = 1.0f;
};

// 2 sin(pi x cutoff / rate), 1.0 from a sixth of the rate up.
f32 MixCutoffFrequencyToRadians(f32 cutoffHz, u32 sampleRate);

// One queued buffer of a source voice. Frames are counted in whole frames of the
// voice's format; a play length of 0 plays to the end of the data, a loop
// length of 0 loops to the end of the play region; loop count 255 loops for
// ever. The data is read while the buffer plays and must stay valid until its
// OnBufferEnd.
struct MixBuffer_s {
    u32 flags = 0;
    u32 audioBytes = 0;
    const u8* audioData = nullptr;
    u32 playBegin = 0;
    u32 playLength = 0;
    u32 loopBegin = 0;
    u32 loopLength = 0;
    u32 loopCount = 0;
    void* context = nullptr;
};

struct MixVoiceState_s {
    void* currentBufferContext = nullptr;
    u32 buffersQueued = 0;  // submitted and not yet ended
    u64 samplesPlayed = 0;  // source frames played since creation
};

// Called on the rendering thread with the mixer's lock held.
class MixVoiceCallback_i {
public:
    virtual ~MixVoiceCallback_i() = default;
    // A buffer has played to its end (or was flushed).
    virtual void OnBufferEnd(void* context) { (void)context; }
    // A buffer flagged kMixEndOfStream has played to its end.
    virtual void OnStreamEnd() {}
};

// An effect processes a voice's block in place, keeping its channel count.
class MixEffect_i {
public:
    virtual ~MixEffect_i() = default;
    virtual void Process(f32* samples, u32 frames, u32 channels) = 0;
    // False when the parameters are refused (nothing changes then).
    virtual bool SetParameters(const void* parameters, u32 size) {
        (void)parameters;
        (void)size;
        return false;
    }
    // Clears the effect's history (called when it is enabled again).
    virtual void Reset() {}
};

class MixVoice_c;

struct MixSend_s {
    u32 flags = 0;
    MixVoice_c* output = nullptr;
};

// What every voice has: channels, volume, channel volumes, a filter, one effect
// and the sends.
class MixVoice_c {
public:
    MixVoice_c(const MixVoice_c&) = delete;
    MixVoice_c& operator=(const MixVoice_c&) = delete;

    u32 GetChannels() const { return m_channels; }

    // Replaces the send list. Each send gets the default matrix (equal channel
    // counts: identity; one to two: both 1.0; two to one: both 0.5). A submix
    // voice may only send to the master voice or to submix voices of a later
    // processing stage; a source voice to any submix or the master. With no
    // sends the voice is mixed nowhere.
    bool SetOutputVoices(const MixSend_s* sends, u32 count);
    // Levels from each source channel s to each destination channel d, at
    // levels[s + sourceChannels x d]. The destination may be null when the voice
    // has exactly one send.
    bool SetOutputMatrix(MixVoice_c* destination, u32 sourceChannels, u32 destinationChannels, const f32* levels);
    bool GetOutputMatrix(MixVoice_c* destination, u32 sourceChannels, u32 destinationChannels, f32* levels) const;
    bool SetVolume(f32 volume);
    f32 GetVolume() const;
    bool SetChannelVolumes(u32 channels, const f32* volumes);
    // Needs kMixVoiceUseFilter at creation.
    bool SetFilterParameters(const MixFilterParameters_s& parameters);
    MixFilterParameters_s GetFilterParameters() const;
    // Effect 0 only (a voice has at most one).
    bool SetEffectParameters(u32 effect, const void* parameters, u32 size);
    bool EnableEffect(u32 effect);
    bool DisableEffect(u32 effect);
    bool IsEffectEnabled(u32 effect) const;
    // Removes the voice from the mixer (sends of other voices to it go too) and
    // deletes it. Its effect belongs to the caller.
    void DestroyVoice();

protected:
    friend class Mixer_c;
    enum Kind_e { kSource, kSubmix, kMaster };

    struct Send_s {
        MixVoice_c* output = nullptr;
        u32 flags = 0;
        f32 matrix[kMixMaxChannels * kMixMaxChannels] = {};
        f32 applied[kMixMaxChannels * kMixMaxChannels] = {};  // the gains the last block ended on
        bool fresh = true;                                    // no block mixed yet: no ramp
    };
    // The filter's state of one channel (its two integrators).
    struct FilterState_s {
        f32 ic1 = 0.0f;
        f32 ic2 = 0.0f;
    };
    struct FilterCoefficients_s {
        f32 a1 = 1.0f, a2 = 0.0f, a3 = 0.0f, k = 1.0f;
    };

    MixVoice_c(Mixer_c* mixer, Kind_e kind, u32 channels, u32 flags, u32 stage);
    virtual ~MixVoice_c();

    bool FilterActive() const;
    // Filters frames of the voice's channels in place.
    void Filter(f32* samples, u32 frames);
    // Adds the block (the voice's channels) into each send's destination, with
    // the voice's volume, channel volumes and matrices.
    void MixToSends(const f32* block, u32 frames);
    static void SetDefaultMatrix(Send_s& send, u32 sourceChannels);
    Send_s* FindSend(const MixVoice_c* destination);
    const Send_s* FindSend(const MixVoice_c* destination) const;
    bool CanSendTo(const MixVoice_c* destination) const;

    Mixer_c* m_mixer;
    Kind_e m_kind;
    u32 m_channels;
    u32 m_flags;
    u32 m_stage;
    f32 m_volume = 1.0f;
    f32 m_channelVolumes[kMixMaxChannels] = {1.0f, 1.0f};
    std::vector<Send_s> m_sends;
    MixFilterParameters_s m_filter;
    FilterCoefficients_s m_filterCoefficients;
    FilterState_s m_filterState[kMixMaxChannels];
    MixEffect_i* m_effect = nullptr;
    bool m_effectEnabled = false;
    // Submix and master: the block mixed into this voice (kMixMaxQuantum frames).
    std::vector<f32> m_input;
};

class MixSourceVoice_c : public MixVoice_c {
public:
    // Playback keeps its position across Stop and Start.
    bool Start();
    bool Stop();
    bool IsStarted() const;
    // False (nothing queued) for a bad buffer (region outside the data, empty
    // loop region, loop count above 254 other than 255) or a full queue.
    bool SubmitSourceBuffer(const MixBuffer_s& buffer);
    // A started voice keeps the buffer it is playing; everything else is
    // removed, each with its OnBufferEnd.
    bool FlushSourceBuffers();
    MixVoiceState_s GetState() const;
    // 0 to the maximum ratio given at creation.
    bool SetFrequencyRatio(f32 ratio);
    f32 GetFrequencyRatio() const;
    // 1,000 to 200,000 Hz; the voice's buffers are read at the new rate.
    bool SetSourceSampleRate(u32 sampleRate);
    u32 GetSourceSampleRate() const;

private:
    friend class Mixer_c;
    struct QueuedBuffer_s {
        MixBuffer_s buffer;
        u32 position;   // next frame to read
        u32 playEnd;    // frame after the play region
        u32 loopBegin;  // loop region (when loops are left)
        u32 loopEnd;
        u32 loopsLeft;  // 255 = for ever
    };
    // A buffer whose frames have all been read; its callbacks wait until the
    // frames have played too.
    struct PendingEnd_s {
        u64 at;  // played-frame count at which it ends
        void* context;
        bool streamEnd;
    };

    MixSourceVoice_c(Mixer_c* mixer, const WaveFormat_s& format, u32 flags, f32 maxRatio, MixVoiceCallback_i* callback);

    void UpdateStep();
    // Mixes frames of output into the sends.
    void Process(u32 frames, f32* scratch, f32* block);
    // Reads count source frames (filtered) into out; silence when the queue is empty.
    void Fetch(f32* out, u32 count);
    void FirePendingEnds(bool all);
    void ClearQueueLocked(bool keepCurrent);

    u32 m_sampleRate;
    f32 m_maxRatio;
    f32 m_ratio = 1.0f;
    u64 m_step = 0;        // source frames per output frame, 32.32 fixed point
    u64 m_fraction = 0;    // position between the first two carried frames, 0.32
    f32 m_carry[2 * kMixMaxChannels] = {};
    u32 m_carryCount = 0;  // frames read and not yet passed (0..2)
    bool m_started = false;
    MixVoiceCallback_i* m_callback;
    QueuedBuffer_s m_queue[kMixMaxQueuedBuffers];
    u32 m_queueHead = 0;
    u32 m_queueCount = 0;
    PendingEnd_s m_pending[kMixMaxQueuedBuffers];
    u32 m_pendingHead = 0;
    u32 m_pendingCount = 0;
    u64 m_framesRead = 0;
    u64 m_framesPlayed = 0;
};

class MixSubmixVoice_c : public MixVoice_c {
private:
    friend class Mixer_c;
    using MixVoice_c::MixVoice_c;
};

class MixMasterVoice_c : public MixVoice_c {
private:
    friend class Mixer_c;
    using MixVoice_c::MixVoice_c;
};

class Mixer_c {
public:
    explicit Mixer_c(u32 sampleRate = 44100);
    ~Mixer_c();  // destroys the voices left
    Mixer_c(const Mixer_c&) = delete;
    Mixer_c& operator=(const Mixer_c&) = delete;

    u32 GetSampleRate() const { return m_sampleRate; }
    // The master voice's channel count (0 before it exists).
    u32 GetOutputChannels() const;

    // The one master voice (null when there is one already, or for a channel
    // count outside 1-2 or a rate other than the mixer's). The effect, when
    // given, starts enabled.
    MixMasterVoice_c* CreateMasteringVoice(u32 channels, u32 sampleRate, MixEffect_i* effect);
    // Submix voices run in processing-stage order, lower first.
    MixSubmixVoice_c* CreateSubmixVoice(u32 channels, u32 sampleRate, u32 flags, u32 processingStage,
                                        const MixSend_s* sends, u32 sendCount, MixEffect_i* effect);
    // 16-bit PCM of 1 or 2 channels at 1,000-200,000 Hz; the ratio at most 2.
    MixSourceVoice_c* CreateSourceVoice(const WaveFormat_s& format, u32 flags, f32 maxFrequencyRatio,
                                        MixVoiceCallback_i* callback, const MixSend_s* sends, u32 sendCount);
    MixMasterVoice_c* GetMasterVoice() const { return m_master; }
    // The most source voices that may exist at once (creation fails beyond).
    void SetSourceVoiceLimit(u32 limit);

    // A stopped engine renders silence and moves no voice.
    void StartEngine();
    void StopEngine();
    bool IsEngineRunning() const;

    // Mixes frames of interleaved output (the master voice's channels), as 16-bit
    // samples or as floats (full scale 1.0).
    void Render(i16* out, u32 frames);
    void RenderFloat(f32* out, u32 frames);

private:
    friend class MixVoice_c;
    friend class MixSourceVoice_c;

    void RenderBlock(f32* out, u32 frames);
    void Destroy(MixVoice_c* voice);

    mutable std::mutex m_lock;
    u32 m_sampleRate;
    bool m_running = true;
    u32 m_sourceLimit = 0xFFFFFFFFu;
    MixMasterVoice_c* m_master = nullptr;
    std::vector<MixSourceVoice_c*> m_sources;
    std::vector<MixSubmixVoice_c*> m_submixes;  // in processing order
    std::vector<f32> m_scratch;                 // source frames of one block
    std::vector<f32> m_block;                   // one voice's resampled block
};

}  // namespace orm
