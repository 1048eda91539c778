// A voice plays one sound. The device owns 64 of them for its whole life: the
// main thread reserves one (AllocateVoice), command 0 sets it up and starts it
// on the audio update thread, which updates it every tick and gives it back
// (free) when its sound has ended. The voice computes its own stereo gains
// (pan, distance attenuation and direction against the listeners); the back
// end binds it to a mixer source voice borrowed from a pool while it plays.
//
// Threads: setters run on the update thread through commands. The main thread
// reserves voices and reads state, ended flag, id, current volume and
// position; StopWithFade sets the stop-when-quiet flag from the main thread.
// Those fields are atomics.
#pragma once
#include <atomic>

#include "engine/audio/audio_resource.h"
#include "engine/audio/sound.h"
#include "engine/core/resource.h"
#include "engine/core/types.h"
#include "engine/core/v4.h"

namespace orm {

class CodecStreamer_c;
class MixVoice_c;

enum VoiceState_e : i32 {
    kVoiceFree = 0,
    kVoiceReserved = 1,
    kVoiceStarting = 2,  // streamed sound waiting for its first two buffers
    kVoiceReady = 3,     // streamed sound primed, waiting to be started
    kVoicePlaying = 4,
    kVoiceStopped = 5,
    kVoicePaused = 6,
    kVoiceEnding = 7,    // sound over; free once no stream request is pending
    kVoiceKilled = 9,
};

struct VoiceFilter_s {
    u8 enabled = 0;
    i32 type = 0;  // 1 low-pass, 2 high-pass, 3 band-pass
    f32 frequency = 1.0f;
    f32 q = 1.0f;
    f32 oneOverQ = 1.0f;
};

// What PlaySound hands to the voice (through command 0). A new block holds
// volume 1, speed 1, output flags 1 and zeros elsewhere; copies count their
// resources.
struct PlayParams_s {
    ResourceRef<Sound_c> sound;
    ResourceRef<AudioGroup_c> group;  // null: the device's default group
    ResourceRef<Bus_c> bus;           // null: the master bus
    u8 loop = 0;
    u8 startPaused = 0;
    u8 positional = 0;
    u8 spare = 0;
    math::v4 position;
    math::v4 velocity;
    f32 volume = 1.0f;
    f32 pan = 0.0f;
    f32 speed = 1.0f;
    u32 outputFlags = 1;
};

class Voice_c {
public:
    static constexpr i32 kFilterCount = 4;
    static constexpr f32 kQuietVolume = 0.01f;

    Voice_c() = default;
    Voice_c(const Voice_c&) = delete;
    Voice_c& operator=(const Voice_c&) = delete;
    // Resets; the back end gives its source voice back first.
    virtual ~Voice_c();

    // With a bus, the bus routes the voice and is kept with the flags; without
    // one, the master bus (id 0xFFFF) of the device is used.
    virtual void SetOutputBus(ResourceRef<Bus_c> bus, u32 flags);
    // The bus with the id, or the master bus when there is none.
    virtual void SetOutputBusById(i32 id, u32 flags);
    virtual void Play(const PlayParams_s& params);
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    // Null: the device's default group.
    virtual void SetGroup(ResourceRef<AudioGroup_c> group);
    virtual void SetFadeOutTime(f32 milliseconds) { m_fadeOutTime.store(milliseconds, std::memory_order_relaxed); }
    virtual void SetFilterRecord(i32 index, const VoiceFilter_s& filter, bool enable);
    // Only index 0 does anything: it stores the values and applies them.
    virtual void SetFilter(i32 index, i32 type, f32 frequency, f32 q, f32 oneOverQ, bool enable);
    virtual void ApplyFilter(i32 index, bool enable) = 0;
    virtual void SetLoop(bool loop) { m_loop.store(loop, std::memory_order_relaxed); }
    // Clamped to [-1, 1].
    virtual void SetPan(f32 pan);
    virtual void SetPosition(const math::v4& position);
    virtual void SetPositional(bool positional) { m_positional = positional; }
    // To the target (clamped to [0, 1]) over the time, from the current volume.
    virtual void FadeVolume(f32 target, i32 milliseconds);
    virtual void SetVelocity(const math::v4& velocity) { m_velocity = velocity; }
    // The current volume, clamped to [0, 1].
    virtual void SetVolume(f32 volume);
    // Clamped to [0, 2].
    virtual void SetSpeed(f32 speed);
    virtual void Start() = 0;
    // Stop, give the source back, never reused.
    virtual void Kill();
    virtual void Stop() = 0;
    virtual void UpdateFade();
    virtual f32 DistanceGain(f32 distance) const;
    virtual void AcquireSource() = 0;
    // Whether a source voice is borrowed.
    virtual bool HasSource() const = 0;
    // The mixer voice that plays it (null without one).
    virtual MixVoice_c* GetPlatformVoice() const { return nullptr; }
    virtual bool IsSourcePlaying() const = 0;
    virtual void ReleaseSource() = 0;
    virtual void SyncStreamBuffers() = 0;
    // Submits the streamer's buffer; false when the stream has ended (a short
    // or empty buffer: the short one is still queued to play).
    virtual bool SubmitStreamBuffer(i32 index, i32 byteCount) = 0;
    virtual void UpdateOutputMatrix() = 0;

    // Command 7: target, fade start and current volume all become the value.
    void SetVolumeNow(f32 volume);
    // A streamed voice waits for its buffers (start-when-ready); otherwise it
    // starts now, and is paused at once when asked.
    void StartOrDefer(bool paused);
    // Main thread: fades out over the fade-out time and stops when quiet, or
    // stops now.
    void StopWithFade();
    // Once per update-thread tick.
    void Tick();
    // value x the sound's volume x the group's volume.
    f32 ApplyGain(f32 value) const;
    // A filled stream buffer handed over by the update thread.
    void OnStreamBufferFilled(i32 index, i32 byteCount);
    // Back to the state after construction except group and output bus.
    void Reset();

    // The states of the table above; 1 and 4 clear the ended flag, 1 gives a new
    // id, 7 sets the ended flag.
    void SetState(i32 state);
    i32 GetState() const { return m_state.load(std::memory_order_acquire); }
    bool HasEnded() const { return m_ended.load(std::memory_order_acquire); }
    u32 GetId() const { return m_id.load(std::memory_order_acquire); }
    f32 GetCurrentVolume() const { return m_currentVolume.load(std::memory_order_relaxed); }
    math::v4 GetPosition() const;
    // The sound the voice holds, for comparisons from any thread.
    const Sound_c* GetSoundKey() const { return m_soundKey.load(std::memory_order_acquire); }

    // Update-thread views.
    Sound_c* GetSound() const { return m_sound.Get(); }
    AudioGroup_c* GetGroup() const { return m_group.Get(); }
    Bus_c* GetOutputBus() const { return m_outputBus.Get(); }
    u32 GetOutputFlags() const { return m_outputFlags; }
    CodecStreamer_c* GetStreamer() const { return m_streamer; }
    f32 GetTargetVolume() const { return m_targetVolume; }
    f32 GetFadeStartVolume() const { return m_fadeStartVolume; }
    u32 GetFadeEndTime() const { return m_fadeEndTime; }
    f32 GetPan() const { return m_pan; }
    f32 GetSpeed() const { return m_speed; }
    f32 GetFadeOutTime() const { return m_fadeOutTime.load(std::memory_order_relaxed); }
    bool IsLooping() const { return m_loop.load(std::memory_order_relaxed); }
    bool IsPositional() const { return m_positional; }
    bool IsStopWhenQuiet() const { return m_stopWhenQuiet.load(std::memory_order_relaxed); }
    bool IsStartWhenReady() const { return m_startWhenReady; }
    const math::v4& GetVelocity() const { return m_velocity; }
    const VoiceFilter_s& GetFilter(i32 index) const { return m_filters[index]; }
    // The stereo gains (left, right) the voice gets now, before the channel volume.
    void ComputeOutputGains(f32* left, f32* right) const;

    // Command writers (main thread).
    void QueueStop();
    void QueuePause();
    void QueueResume();
    void QueueSetVolume(f32 volume);
    void QueueSetPan(f32 pan);
    void QueueSetGroup(AudioGroup_c* group);
    void QueueFadeVolume(f32 target, i32 milliseconds);
    void QueueSetPosition(const math::v4& position);
    void QueueSetPositional(bool positional);
    void QueueSetSpeed(f32 speed);
    void QueueSetOutputBus(Bus_c* bus, u32 flags);

protected:
    // Sound held by the voice (update thread), mirrored for other threads.
    void SetSound(ResourceRef<Sound_c> sound);
    // Hands the streamer over to whoever keeps it (the caller).
    CodecStreamer_c* TakeStreamer();
    // The voice as a command operand.
    const void* Self() const { return this; }

    std::atomic<i32> m_state{kVoiceFree};
    f32 m_targetVolume = 1.0f;
    f32 m_fadeStartVolume = 1.0f;
    std::atomic<f32> m_currentVolume{1.0f};
    f32 m_pan = 0.0f;
    f32 m_speed = 1.0f;
    std::atomic<f32> m_fadeOutTime{0.0f};  // read by StopWithFade on the main thread
    u32 m_fadeStartTime = 0;
    u32 m_fadeEndTime = 0;
    std::atomic<bool> m_stopWhenQuiet{false};
    bool m_positional = false;
    std::atomic<bool> m_ended{false};
    std::atomic<bool> m_loop{false};  // read by the streaming thread
    ResourceRef<Sound_c> m_sound;
    std::atomic<const Sound_c*> m_soundKey{nullptr};
    ResourceRef<AudioGroup_c> m_group;
    std::atomic<f32> m_position[3] = {0.0f, 0.0f, 0.0f};
    math::v4 m_velocity;
    VoiceFilter_s m_filters[kFilterCount];
    ResourceRef<Bus_c> m_outputBus;
    u32 m_outputFlags = 1;
    std::atomic<u32> m_id{0};
    CodecStreamer_c* m_streamer = nullptr;
    bool m_startWhenReady = false;
    bool m_streamEnded = false;  // the stream's last buffer has been submitted
};

}  // namespace orm
