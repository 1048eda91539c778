// The audio device: the engine system that owns all audio state (64 voices,
// buses, groups, four listeners, the distance model). The main thread appends
// commands to one of two command buffers; "AudioUpdateThread" executes the
// other about 30 times a second and then updates every voice;
// "AudioStreamingThread" decodes streamed sounds. The per-frame Update on the
// main thread swaps the buffers when the update thread is done with its one,
// so commands run one or a few frames after they were written, in order.
//
// The base class holds everything that does not depend on the sound output;
// MixerAudioDevice_c implements it over the engine's mixer.
#pragma once
#include <atomic>
#include <vector>

#include "engine/audio/audio_command_buffer.h"
#include "engine/audio/audio_resource.h"
#include "engine/audio/voice.h"
#include "engine/core/critical_section.h"
#include "engine/core/engine_system.h"
#include "engine/core/resource.h"
#include "engine/core/semaphore.h"
#include "engine/core/signalled_queue.h"
#include "engine/core/thread.h"
#include "engine/core/types.h"
#include "engine/core/v4.h"

namespace orm {

class CodecStreamer_c;
class Sound_c;

struct AudioSettings_s {
    i32 voiceLimit = 256;
    i32 channels = 2;
    i32 sampleRate = 44100;
    i32 sampleFormat = 1;  // 1 = 16-bit, 2 = 32-bit
};

enum AudioFalloffMode_e : i32 { kFalloffLinear = 2, kFalloffInverse = 4, kFalloffExponential = 6 };

// Called with (samples, frames, channels, bytes per sample) for every mixed
// block of the master bus, on the mixing thread.
using AudioTapHook_t = void (*)(void* samples, u32 frames, u32 channels, u32 bytesPerSample);

class AudioDevice_c : public TEngineSystem_c<AudioDevice_c> {
public:
    static constexpr i32 kVoiceCount = 64;
    static constexpr i32 kListenerCount = 4;
    static constexpr u32 kUpdateIntervalMs = 33;
    static constexpr u32 kUpdateThreadStack = 64 * 1024;
    // The decoder needs more than the 32 KB the streaming thread once had.
    static constexpr u32 kStreamingThreadStack = 256 * 1024;

    AudioDevice_c();
    ~AudioDevice_c() override;

    // Main thread, every engine frame: swaps the command buffers when the
    // update thread has finished with its one.
    void Update(f32 frameTime) override;
    // Stops the threads and releases everything (the back end stops its output
    // first).
    void Shutdown() override;

    ResourceRef<AudioGroup_c> CreateGroup(const char* name, f32 volume);
    virtual ResourceRef<FilterBus_c> CreateFilterBus(i32 id, const FilterBusParams_s& params) = 0;
    virtual ResourceRef<ReverbBus_c> CreateReverbBus(i32 id, const ReverbBusParams_s& params) = 0;
    f32 GetScalarSetting1() const { return m_setting1.load(std::memory_order_relaxed); }
    f32 GetScalarSetting2() const { return m_setting2.load(std::memory_order_relaxed); }
    void SetScalarSetting1(f32 value) { m_setting1.store(value, std::memory_order_relaxed); }
    void SetScalarSetting2(f32 value) { m_setting2.store(value, std::memory_order_relaxed); }
    // Listener i (0 to 3; null otherwise). Written and read on the update thread.
    const math::v4* GetListenerPosition(i32 i) const { return ValidListener(i) ? &m_listenerPosition[i] : nullptr; }
    const math::v4* GetListenerVelocity(i32 i) const { return ValidListener(i) ? &m_listenerVelocity[i] : nullptr; }
    const math::v4* GetListenerFront(i32 i) const { return ValidListener(i) ? &m_listenerFront[i] : nullptr; }
    const math::v4* GetListenerTop(i32 i) const { return ValidListener(i) ? &m_listenerTop[i] : nullptr; }
    const math::v4* GetListenerRight(i32 i) const { return ValidListener(i) ? &m_listenerRight[i] : nullptr; }
    f32 GetMaxDistance() const { return m_maxDistance.load(std::memory_order_relaxed); }
    f32 GetMinDistance() const { return m_minDistance.load(std::memory_order_relaxed); }
    f32 GetRolloff() const { return m_rolloff.load(std::memory_order_relaxed); }
    f32 GetSpeedOfSound() const { return m_speedOfSound.load(std::memory_order_relaxed); }
    i32 GetFalloffMode() const { return m_falloffMode.load(std::memory_order_relaxed); }
    // The first group with exactly this name, or null.
    ResourceRef<AudioGroup_c> FindGroup(const char* name);
    // Voices holding the sound, whatever their state.
    i32 CountVoicesOfSound(const Sound_c* sound) const;
    // Gets or loads the sound and sets its loop flag; null when it cannot be loaded.
    virtual ResourceRef<Sound_c> LoadSound(const char* path, bool streaming, bool loop) = 0;
    // Reserves a voice and writes command 0; null without a sound or a free voice.
    Voice_c* PlaySound(const PlayParams_s& params);
    // Clamped to 0..4.
    void SetListenerCount(i32 count);
    i32 GetListenerCount() const { return m_listenerCount.load(std::memory_order_relaxed); }
    void SetFalloff(f32 maximum, f32 rolloff, f32 minimum);
    // Command 33.
    void QueueListener(i32 i, const math::v4& position, const math::v4& velocity, const math::v4& front,
                       const math::v4& top);
    // Update thread; an index outside 0..3 is ignored.
    void SetListener(i32 i, const math::v4& position, const math::v4& velocity, const math::v4& front,
                     const math::v4& top);
    void SetFalloffMode(i32 mode) { m_falloffMode.store(mode, std::memory_order_relaxed); }
    void SetSpeedOfSound(f32 value) { m_speedOfSound.store(value, std::memory_order_relaxed); }
    // Every playing voice holding the sound fades out (or stops).
    bool StopVoicesOfSound(const Sound_c* sound);
    virtual ResourceRef<MasterBus_c> CreateMasterBus() = 0;
    // Creates the command buffers, registers the device per-frame and copies
    // the settings. The back end adds its own steps.
    virtual bool Init(const AudioSettings_s& settings);
    // The first free voice, reserved (a new id); null when all 64 are busy.
    Voice_c* AllocateVoice(const Sound_c* sound);
    // One update-thread step: finished streams, one command buffer, the voices.
    virtual bool Tick();

    // Command writers append here (main thread); null before Init.
    AudioCommandBuffer* GetWriteBuffer() const { return m_buffers[m_writeIndex]; }
    AudioCommandBuffer* GetCommandBuffer(i32 index) const { return index == 0 || index == 1 ? m_buffers[index] : nullptr; }
    i32 GetWriteIndex() const { return m_writeIndex; }
    Voice_c* GetVoice(i32 slot) const { return slot >= 0 && slot < kVoiceCount ? m_voices[slot] : nullptr; }
    MasterBus_c* GetMasterBus() const { return m_masterBus.Get(); }
    AudioGroup_c* GetDefaultGroup() const { return m_defaultGroup.Get(); }
    // The first bus of the array with the id (any thread), or null.
    ResourceRef<Bus_c> FindBus(i32 id);
    i32 GetBusCount();
    i32 GetGroupCount();
    AudioTapHook_t GetTapHook() const { return m_tapHook.load(std::memory_order_acquire); }
    void SetTapHook(AudioTapHook_t hook) { m_tapHook.store(hook, std::memory_order_release); }
    const AudioSettings_s& GetSettings() const { return m_settings; }
    u32 GetBytesPerSample() const { return m_bytesPerSample; }
    u32 GetBytesPerFrame() const { return m_bytesPerFrame; }
    bool IsRunning() const { return m_running.load(std::memory_order_acquire); }

    // Milliseconds of the system tick count (fades); tests may replace the clock.
    u32 NowMs() const;
    using Clock_t = u32 (*)();
    static void SetClockForTesting(Clock_t clock);

    // Streaming: asks the streaming thread for one fill (any thread).
    void PushStreamRequest(CodecStreamer_c* streamer);
    // Keeps a streamer whose voice let go of it until its requests are handed
    // over (update thread).
    void AdoptStreamer(CodecStreamer_c* streamer);
    // The streaming thread's step: waits up to the time for a request, fills
    // it and lists it as finished: 1; 0 when none came; -1 for the stop
    // request. Tests without threads call it by hand.
    i32 ServeStreamRequest(u32 waitMs);

    // Executes (or, when execute is false, only releases) one command whose
    // opcode has been read; false for the end marker.
    bool RunCommand(AudioCommandBuffer& buffer, u32 opcode, bool execute);
    // Runs the buffer to its end marker, drops what follows and resets it.
    void ExecuteBuffer(AudioCommandBuffer& buffer);
    // Drops every command of the buffer without running it, and resets it.
    void DiscardBuffer(AudioCommandBuffer& buffer);

protected:
    static bool ValidListener(i32 i) { return i >= 0 && i < kListenerCount; }
    void AddBus(Bus_c* bus);
    // Starts "AudioUpdateThread" and "AudioStreamingThread".
    bool StartThreads();
    void HandOverFinishedStreams();
    static u32 UpdateThreadMain(void* device);
    static u32 StreamingThreadMain(void* device);

    AudioCommandBuffer* m_buffers[2] = {nullptr, nullptr};
    i32 m_writeIndex = 0;
    i32 m_readIndex = 1;
    mutable CriticalSection_c m_resourceLock;  // the bus and group arrays
    std::vector<Bus_c*> m_buses;               // counted
    std::vector<AudioGroup_c*> m_groups;       // counted
    Voice_c* m_voices[kVoiceCount] = {};
    Semaphore_c m_bufferFree{1};
    Semaphore_c m_bufferReady{0};
    CriticalSection_c m_finishedLock;
    SignalledQueue m_streamQueue;
    std::vector<CodecStreamer_c*> m_finished;
    std::vector<CodecStreamer_c*> m_adopted;  // update thread
    ThreadHandle_t m_updateThread = nullptr;
    ThreadHandle_t m_streamingThread = nullptr;
    Event_c m_stopUpdate{false};
    std::atomic<bool> m_running{false};
    math::v4 m_listenerPosition[kListenerCount];
    math::v4 m_listenerVelocity[kListenerCount];
    math::v4 m_listenerFront[kListenerCount];
    math::v4 m_listenerTop[kListenerCount];
    math::v4 m_listenerRight[kListenerCount];
    std::atomic<i32> m_falloffMode{kFalloffLinear};
    std::atomic<f32> m_maxDistance{2000.0f};
    std::atomic<f32> m_rolloff{2.0f};
    std::atomic<f32> m_minDistance{1.0f};
    std::atomic<f32> m_speedOfSound{3433000.0f};
    std::atomic<f32> m_setting1{1.0f};
    std::atomic<f32> m_setting2{0.0f};
    AudioSettings_s m_settings;
    u32 m_bytesPerSample = 2;
    u32 m_bytesPerFrame = 4;
    std::atomic<AudioTapHook_t> m_tapHook{nullptr};
    ResourceRef<AudioGroup_c> m_defaultGroup;
    ResourceRef<MasterBus_c> m_masterBus;
    std::atomic<i32> m_listenerCount{1};
    bool m_shutDown = false;
};

inline AudioDevice_c* GetAudioDevice() { return AudioDevice_c::GetInstance(); }
// The write buffer of the device, or null when there is no device (command
// writers then do nothing).
inline AudioCommandBuffer* GetAudioWriteBuffer() {
    AudioDevice_c* device = GetAudioDevice();
    return device ? device->GetWriteBuffer() : nullptr;
}

// Appends one command to the device's write buffer (main thread); nothing
// without a device.
template <typename... Operands>
void QueueAudioCommand(u32 opcode, const Operands&... operands) {
    if (AudioCommandBuffer* b = GetAudioWriteBuffer()) b->Append(opcode, operands...);
}

}  // namespace orm
