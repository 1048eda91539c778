/*
 * Implements the output-independent half of the audio device: two command buffers handed between
 * the main thread and the update thread, the streaming thread's request loop, the group and bus
 * arrays, the listeners and the voice table. Init creates the buffers and StartThreads starts the
 * two threads. Update on the main thread and Tick on the update thread pass the buffers back and
 * forth through the m_bufferFree and m_bufferReady semaphores. RunCommand decodes one command by
 * reading its operands in the order Append wrote them, so writer and reader must agree on every
 * opcode's layout. Shutdown stops both threads before it discards unrun commands and releases
 * voices, streamers, buses and groups.
 */
#include "engine/audio/audio_device.h"

#include <algorithm>
#include <chrono>

#include "engine/audio/codec_streamer.h"
#include "engine/audio/sound.h"

namespace orm {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Under a sanitizer the 64 KB update stack becomes 512 KB and the 256 KB streaming stack 2 MB.
constexpr u32 kStackScale = 8;  // instrumented frames are several times larger
#else
constexpr u32 kStackScale = 1;
#endif

u32 SystemTickMs() {
    using namespace std::chrono;
    // The count is cut to 32 bits, so it wraps after 2^32 ms, about 49.7 days.
    return static_cast<u32>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// One clock shared by every device; NowMs calls whatever function is stored here.
std::atomic<AudioDevice_c::Clock_t> g_clock{&SystemTickMs};

}  // namespace

u32 AudioDevice_c::NowMs() const { return g_clock.load(std::memory_order_relaxed)(); }

// Passing null puts the system tick count back.
void AudioDevice_c::SetClockForTesting(Clock_t clock) { g_clock.store(clock ? clock : &SystemTickMs); }

// Every listener starts at the origin facing +z with +y up, and SetListener also derives its right
// vector. The default group is made here, before Init, so it exists even if Init is never called.
AudioDevice_c::AudioDevice_c() {
    const math::v4 zero;
    const math::v4 front{0.0f, 0.0f, 1.0f, 0.0f};
    const math::v4 top{0.0f, 1.0f, 0.0f, 0.0f};
    for (i32 i = 0; i < kListenerCount; ++i) SetListener(i, zero, zero, front, top);
    m_defaultGroup = CreateGroup("Default", 1.0f);
}

// Shutdown is named with its class because the call is made from the destructor.
AudioDevice_c::~AudioDevice_c() {
    // A device that never ran its shutdown (a failed Init) releases what it made.
    if (!m_shutDown) AudioDevice_c::Shutdown();
    m_masterBus.Reset();
    m_defaultGroup.Reset();
}

// ---------------------------------------------------------------------------
// Set-up and shutdown

bool AudioDevice_c::Init(const AudioSettings_s& settings) {
    // Only missing buffers are created, so a second Init keeps the existing ones and their
    // contents.
    for (auto& buffer : m_buffers)
        if (!buffer) buffer = new AudioCommandBuffer();
    Register(true);
    m_settings = settings;
    // A sample format of 2 means 4 bytes per sample; any other value means 2.
    m_bytesPerSample = settings.sampleFormat == 2 ? 4 : 2;
    // A negative channel count counts as 0; for example, 2 channels of 16-bit give 4 bytes per
    // frame.
    m_bytesPerFrame = m_bytesPerSample * static_cast<u32>(std::max(settings.channels, 0));
    return true;
}

bool AudioDevice_c::StartThreads() {
    // Set before the threads exist so the update loop does not see false and exit at once. On a
    // partial failure the thread that did start is left running; Shutdown joins whichever handle
    // is non-null.
    m_running.store(true, std::memory_order_release);
    m_updateThread = CreateNamedThread("AudioUpdateThread", &UpdateThreadMain, this, kUpdateThreadStack * kStackScale,
                                       kThreadPriorityNormal, 0);
    m_streamingThread = CreateNamedThread("AudioStreamingThread", &StreamingThreadMain, this,
                                          kStreamingThreadStack * kStackScale, kThreadPriorityNormal, 0);
    return m_updateThread && m_streamingThread;
}

u32 AudioDevice_c::UpdateThreadMain(void* argument) {
    auto* device = static_cast<AudioDevice_c*>(argument);
    while (device->m_running.load(std::memory_order_acquire)) {
        device->Tick();
        // Shutdown sets this event so the wait ends early and the loop rechecks m_running.
        device->m_stopUpdate.Wait(kUpdateIntervalMs);
    }
    return 0;
}

u32 AudioDevice_c::StreamingThreadMain(void* argument) {
    auto* device = static_cast<AudioDevice_c*>(argument);
    // A timeout returns 0 and the loop waits again; only the null pushed by Shutdown returns -1.
    while (device->ServeStreamRequest(kWaitInfinite) >= 0) {
    }
    return 0;
}

i32 AudioDevice_c::ServeStreamRequest(u32 waitMs) {
    void* item = nullptr;
    if (!m_streamQueue.WaitPop(&item, waitMs)) return 0;
    if (!item) return -1;  // the stop request
    auto* streamer = static_cast<CodecStreamer_c*>(item);
    // The fill runs outside the lock, so the update thread can hand over other finished streams
    // meanwhile.
    streamer->Fill();
    std::lock_guard<CriticalSection_c> lock(m_finishedLock);
    m_finished.push_back(streamer);
    return 1;
}

void AudioDevice_c::Shutdown() {
    // Set first so that the destructor does not run this a second time.
    m_shutDown = true;
    // The update thread is stopped before the buffers are discarded and freed, so it cannot be
    // executing one of them.
    if (m_updateThread) {
        m_running.store(false, std::memory_order_release);
        m_stopUpdate.Set();
        JoinThread(m_updateThread);
        Thread_c::CloseHandle(m_updateThread);
        m_updateThread = nullptr;
    }
    if (m_streamingThread) {
        m_streamQueue.Push(nullptr);
        JoinThread(m_streamingThread);
        Thread_c::CloseHandle(m_streamingThread);
        m_streamingThread = nullptr;
    }
    // Streams finished before the streaming thread stopped are handed over while their voices
    // still exist.
    HandOverFinishedStreams();
    // Commands that never ran still hold references and objects.
    for (auto& buffer : m_buffers) {
        if (!buffer) continue;
        // Every command is run with execute false, so the references taken by WriteResource are
        // released and the objects placed by Emplace are destroyed.
        DiscardBuffer(*buffer);
        delete buffer;
        buffer = nullptr;
    }
    for (auto& voice : m_voices) {
        delete voice;
        voice = nullptr;
    }
    for (CodecStreamer_c* s : m_adopted) delete s;
    m_adopted.clear();
    // The arrays are emptied under the lock, and the references are dropped after it is left.
    std::vector<Bus_c*> buses;
    std::vector<AudioGroup_c*> groups;
    {
        std::lock_guard<CriticalSection_c> lock(m_resourceLock);
        buses.swap(m_buses);
        groups.swap(m_groups);
    }
    for (Bus_c* bus : buses) bus->Release();
    for (AudioGroup_c* group : groups) group->Release();
    m_defaultGroup.Reset();
}

// ---------------------------------------------------------------------------
// Groups, buses, listeners

ResourceRef<AudioGroup_c> AudioDevice_c::CreateGroup(const char* name, f32 volume) {
    auto* group = new AudioGroup_c(name, volume);
    // The reference held by m_groups, released in Shutdown.
    group->AddRef();  // the array's
    {
        std::lock_guard<CriticalSection_c> lock(m_resourceLock);
        m_groups.push_back(group);
    }
    return ResourceRef<AudioGroup_c>(group);
}

ResourceRef<AudioGroup_c> AudioDevice_c::FindGroup(const char* name) {
    std::lock_guard<CriticalSection_c> lock(m_resourceLock);
    for (AudioGroup_c* group : m_groups)
        if (group->HasName(name)) return ResourceRef<AudioGroup_c>(group);
    return {};
}

void AudioDevice_c::AddBus(Bus_c* bus) {
    // The array's reference is taken before locking.
    bus->AddRef();
    std::lock_guard<CriticalSection_c> lock(m_resourceLock);
    m_buses.push_back(bus);
}

ResourceRef<Bus_c> AudioDevice_c::FindBus(i32 id) {
    std::lock_guard<CriticalSection_c> lock(m_resourceLock);
    for (Bus_c* bus : m_buses)
        if (bus->GetId() == id) return ResourceRef<Bus_c>(bus);
    return {};
}

i32 AudioDevice_c::GetBusCount() {
    std::lock_guard<CriticalSection_c> lock(m_resourceLock);
    return static_cast<i32>(m_buses.size());
}

i32 AudioDevice_c::GetGroupCount() {
    std::lock_guard<CriticalSection_c> lock(m_resourceLock);
    return static_cast<i32>(m_groups.size());
}

void AudioDevice_c::SetListenerCount(i32 count) {
    // Example: 7 becomes 4 and -1 becomes 0.
    m_listenerCount.store(std::clamp(count, 0, kListenerCount), std::memory_order_relaxed);
}

void AudioDevice_c::SetFalloff(f32 maximum, f32 rolloff, f32 minimum) {
    m_maxDistance.store(maximum, std::memory_order_relaxed);
    m_rolloff.store(rolloff, std::memory_order_relaxed);
    m_minDistance.store(minimum, std::memory_order_relaxed);
}

void AudioDevice_c::QueueListener(i32 i, const math::v4& position, const math::v4& velocity, const math::v4& front,
                                  const math::v4& top) {
    QueueAudioCommand(kAudioCmdSetListener, i, position, velocity, front, top);
}

void AudioDevice_c::SetListener(i32 i, const math::v4& position, const math::v4& velocity, const math::v4& front,
                                const math::v4& top) {
    if (!ValidListener(i)) return;
    m_listenerPosition[i] = position;
    m_listenerVelocity[i] = velocity;
    m_listenerFront[i] = front;
    m_listenerTop[i] = top;
    // The right vector is top crossed with front, normalised with w set to 0; if it has zero
    // length, for example when top and front are parallel, it is stored unnormalised.
    math::v4 right = top.Cross3(front);
    const f32 length = right.Length3();
    if (length > 0.0f) right = {right.x / length, right.y / length, right.z / length, 0.0f};
    m_listenerRight[i] = right;
}

// ---------------------------------------------------------------------------
// Voices

Voice_c* AudioDevice_c::AllocateVoice(const Sound_c* sound) {
    (void)sound;
    // Slots are searched in order. Marking a voice reserved keeps a second call in the same frame
    // from getting it before its play command runs.
    for (Voice_c* voice : m_voices) {
        if (voice && voice->GetState() == kVoiceFree) {
            voice->SetState(kVoiceReserved);
            return voice;
        }
    }
    return nullptr;
}

Voice_c* AudioDevice_c::PlaySound(const PlayParams_s& params) {
    if (!params.sound) return nullptr;
    AudioCommandBuffer* b = GetWriteBuffer();
    // The buffer is checked before a voice is taken, so no voice is reserved without a command to
    // play it.
    if (!b) return nullptr;
    Voice_c* voice = AllocateVoice(params.sound.Get());
    if (!voice) return nullptr;
    // Layout: opcode, then the voice pointer at an even word index (word 2, after one padding
    // word, in an empty buffer), then a copy of the params built in place, which RunCommand
    // destroys.
    b->Append(kAudioCmdPlay, static_cast<const void*>(voice), params);
    return voice;
}

i32 AudioDevice_c::CountVoicesOfSound(const Sound_c* sound) const {
    i32 count = 0;
    // Only the sound pointers are compared; the voice state is ignored.
    for (const Voice_c* voice : m_voices)
        if (voice && voice->GetSoundKey() == sound) ++count;
    return count;
}

bool AudioDevice_c::StopVoicesOfSound(const Sound_c* sound) {
    for (Voice_c* voice : m_voices)
        if (voice && voice->GetState() == kVoicePlaying && voice->GetSoundKey() == sound) voice->StopWithFade();
    return true;
}

// ---------------------------------------------------------------------------
// Streaming

void AudioDevice_c::PushStreamRequest(CodecStreamer_c* streamer) { m_streamQueue.Push(streamer); }

void AudioDevice_c::AdoptStreamer(CodecStreamer_c* streamer) {
    if (!streamer) return;
    streamer->DetachVoice();
    // A streamer with no request in flight is deleted at once; otherwise HandOverFinishedStreams
    // deletes it once its last request is handed over.
    if (streamer->GetPendingRequests() < 1) {
        delete streamer;
        return;
    }
    m_adopted.push_back(streamer);
}

void AudioDevice_c::HandOverFinishedStreams() {
    // The lock is held for the whole loop, so the streaming thread waits here before it can list
    // another finished fill.
    std::lock_guard<CriticalSection_c> lock(m_finishedLock);
    for (CodecStreamer_c* streamer : m_finished) {
        streamer->HandOver();
        // Only adopted streamers with no voice and no pending request are deleted; the others stay
        // with their voice.
        if (!streamer->GetVoice() && streamer->GetPendingRequests() < 1) {
            auto it = std::find(m_adopted.begin(), m_adopted.end(), streamer);
            if (it != m_adopted.end()) {
                m_adopted.erase(it);
                delete streamer;
            }
        }
    }
    m_finished.clear();
}

// ---------------------------------------------------------------------------
// Commands

void AudioDevice_c::Update(f32 frameTime) {
    (void)frameTime;
    // m_bufferFree starts at 1, so the first Update swaps at once. Trace: write 0 and read 1
    // become read 0 and write 1, and Tick runs buffer 0. If the update thread is not done, the
    // main thread keeps writing into the same buffer and tries again next frame.
    if (!m_bufferFree.TryWait(0)) return;  // the update thread still has its buffer
    // Written before Signal, so the update thread sees the new index once it takes m_bufferReady.
    m_readIndex = m_writeIndex;
    m_writeIndex = m_writeIndex + 1 == 2 ? 0 : m_writeIndex + 1;
    m_bufferReady.Signal();
}

bool AudioDevice_c::Tick() {
    HandOverFinishedStreams();
    if (m_bufferReady.TryWait(0)) {
        if (AudioCommandBuffer* b = m_buffers[m_readIndex]) ExecuteBuffer(*b);
        // Signalled only after ExecuteBuffer has reset the buffer, so the main thread never writes
        // into a buffer that is still being read.
        m_bufferFree.Signal();
    }
    // Voices are ticked on every step, whether or not a buffer came.
    for (Voice_c* voice : m_voices)
        if (voice) voice->Tick();
    return true;
}

void AudioDevice_c::ExecuteBuffer(AudioCommandBuffer& buffer) {
    bool execute = true;
    while (!buffer.AtEnd()) {
        const u32 opcode = buffer.ReadWord();
        // After the end marker, commands are still read so their resources are released and their
        // objects destroyed, but they are not run.
        if (!RunCommand(buffer, opcode, execute)) execute = false;
    }
    buffer.Reset();
}

void AudioDevice_c::DiscardBuffer(AudioCommandBuffer& buffer) {
    while (!buffer.AtEnd()) RunCommand(buffer, buffer.ReadWord(), false);
    buffer.Reset();
}

bool AudioDevice_c::RunCommand(AudioCommandBuffer& b, u32 opcode, bool execute) {
    // Operands are read (and resources taken over) whether or not the command
    // runs; resources are released and objects destroyed at the end of each case.
    switch (opcode) {
        case kAudioCmdPlay: {
            // A missing operand past the end reads as null and moves the read position to the end,
            // which ends the buffer's loop.
            Voice_c* v = b.ReadPointer<Voice_c>();
            PlayParams_s* params = b.Object<PlayParams_s>();
            // With no params, nothing was constructed, so there is nothing to destroy.
            if (!params) return true;
            if (execute && v) v->Play(*params);
            // Built with placement new by Emplace; Reset does not run destructors, so this is the
            // only place the copy is destroyed.
            params->~PlayParams_s();
            return true;
        }
        case kAudioCmdStart: {
            Voice_c* v = b.ReadPointer<Voice_c>();
            if (execute && v) v->StartOrDefer(false);
            return true;
        }
        case kAudioCmdNothing: return true;
        case kAudioCmdStop: {
            Voice_c* v = b.ReadPointer<Voice_c>();
            if (execute && v) v->Stop();
            return true;
        }
        case kAudioCmdPause: {
            Voice_c* v = b.ReadPointer<Voice_c>();
            if (execute && v) v->Pause();
            return true;
        }
        case kAudioCmdResume: {
            Voice_c* v = b.ReadPointer<Voice_c>();
            if (execute && v) {
                const i32 state = v->GetState();
                // A voice that has not started yet is started rather than resumed.
                if (state == kVoiceStarting || state == kVoiceReady) v->StartOrDefer(false);
                else v->Resume();
            }
            return true;
        }
        case kAudioCmdSetFadeOutTime: {
            Voice_c* v = b.ReadPointer<Voice_c>();
            const f32 ms = b.ReadFloat();
            if (execute && v) v->SetFadeOutTime(ms);
            return true;
        }
        case kAudioCmdSetVolume: {
            Voice_c* v = b.ReadPointer<Voice_c>();
            const f32 volume = b.ReadFloat();
            if (execute && v) v->SetVolumeNow(volume);
            return true;
        }
        case kAudioCmdSetLoop: {
            Voice_c* v = b.ReadPointer<Voice_c>();
            const bool loop = b.ReadFlag();
            if (execute && v) v->SetLoop(loop);
            return true;
        }
        case kAudioCmdSetPan: {
            Voice_c* v = b.ReadPointer<Voice_c>();
            const f32 pan = b.ReadFloat();
            if (execute && v) v->SetPan(pan);
            return true;
        }
        case kAudioCmdSetGroup: {
            Voice_c* v = b.ReadPointer<Voice_c>();
            // With execute false, or no voice, the reference is released at the end of the case.
            ResourceRef<AudioGroup_c> group = b.TakeResource<AudioGroup_c>();
            if (execute && v) v->SetGroup(std::move(group));
            return true;
        }
        case kAudioCmdFadeVolume: {
            Voice_c* v = b.ReadPointer<Voice_c>();
            const f32 target = b.ReadFloat();
            const i32 ms = b.ReadInt();
            if (execute && v) v->FadeVolume(target, ms);
            return true;
        }
        case kAudioCmdSetPosition:
        // Both commands share the layout voice pointer then vector; the opcode picks the setter.
        case kAudioCmdSetVelocity: {
            Voice_c* v = b.ReadPointer<Voice_c>();
            const math::v4* vector = b.Object<math::v4>();
            if (execute && v && vector) {
                if (opcode == kAudioCmdSetPosition) v->SetPosition(*vector);
                else v->SetVelocity(*vector);
            }
            return true;
        }
        case kAudioCmdSetPositional: {
            Voice_c* v = b.ReadPointer<Voice_c>();
            const bool positional = b.ReadFlag();
            if (execute && v) v->SetPositional(positional);
            return true;
        }
        case kAudioCmdSetFilter: {
            Voice_c* v = b.ReadPointer<Voice_c>();
            const i32 index = b.ReadInt();
            const i32 type = b.ReadInt();
            const f32 frequency = b.ReadFloat();
            const f32 q = b.ReadFloat();
            const f32 oneOverQ = b.ReadFloat();
            const bool enable = b.ReadFlag();
            if (execute && v) v->SetFilter(index, type, frequency, q, oneOverQ, enable);
            return true;
        }
        case kAudioCmdSetFilterRecord: {
            Voice_c* v = b.ReadPointer<Voice_c>();
            const i32 index = b.ReadInt();
            const VoiceFilter_s* record = b.Object<VoiceFilter_s>();
            // The flag comes straight after the record's words, in the order the writer appended
            // them.
            const bool enable = b.ReadFlag();
            if (execute && v && record) v->SetFilterRecord(index, *record, enable);
            return true;
        }
        case kAudioCmdApplyFilter: {
            Voice_c* v = b.ReadPointer<Voice_c>();
            const i32 index = b.ReadInt();
            const bool enable = b.ReadFlag();
            if (execute && v) v->ApplyFilter(index, enable);
            return true;
        }
        case kAudioCmdKill: {
            Voice_c* v = b.ReadPointer<Voice_c>();
            if (execute && v) v->Kill();
            return true;
        }
        case kAudioCmdSetSpeed: {
            Voice_c* v = b.ReadPointer<Voice_c>();
            const f32 speed = b.ReadFloat();
            if (execute && v) v->SetSpeed(speed);
            return true;
        }
        case kAudioCmdSetOutputBus: {
            Voice_c* v = b.ReadPointer<Voice_c>();
            ResourceRef<Bus_c> bus = b.TakeResource<Bus_c>();
            const u32 flags = b.ReadWord();
            if (execute && v) v->SetOutputBus(std::move(bus), flags);
            return true;
        }
        case kAudioCmdSetOutputBusById: {
            Voice_c* v = b.ReadPointer<Voice_c>();
            const i32 id = b.ReadInt();
            const u32 flags = b.ReadWord();
            if (execute && v) v->SetOutputBusById(id, flags);
            return true;
        }
        case kAudioCmdGroupSetName: {
            ResourceRef<AudioGroup_c> group = b.TakeResource<AudioGroup_c>();
            String_c* name = b.Object<String_c>();
            if (!name) return true;
            if (execute && group) group->SetName(name->CStr());
            // Placement-built like the play params, so it is destroyed by hand.
            name->~String_c();
            return true;
        }
        case kAudioCmdGroupSetVolume: {
            ResourceRef<AudioGroup_c> group = b.TakeResource<AudioGroup_c>();
            const f32 volume = b.ReadFloat();
            if (execute && group) group->SetVolume(volume);
            return true;
        }
        case kAudioCmdBusConnect: {
            ResourceRef<Bus_c> bus = b.TakeResource<Bus_c>();
            ResourceRef<Bus_c> target = b.TakeResource<Bus_c>();
            const u32 flags = b.ReadWord();
            if (execute && bus) bus->ConnectOutput(std::move(target), flags);
            return true;
        }
        case kAudioCmdBusConnectById: {
            ResourceRef<Bus_c> bus = b.TakeResource<Bus_c>();
            const i32 id = b.ReadInt();
            const u32 flags = b.ReadWord();
            // The id is looked up when the command runs; when no bus has it, a null reference is
            // passed on.
            if (execute && bus) bus->ConnectOutput(FindBus(id), flags);
            return true;
        }
        case kAudioCmdFilterBusFilter: {
            ResourceRef<FilterBus_c> bus = b.TakeResource<FilterBus_c>();
            const f32 volume = b.ReadFloat();
            const f32 frequency = b.ReadFloat();
            const f32 oneOverQ = b.ReadFloat();
            if (execute && bus) bus->ApplyFilter(volume, frequency, oneOverQ);
            return true;
        }
        case kAudioCmdReverbBusReverb: {
            ResourceRef<ReverbBus_c> bus = b.TakeResource<ReverbBus_c>();
            ReverbBusParams_s* params = b.Object<ReverbBusParams_s>();
            if (!params) return true;
            if (execute && bus) bus->ApplyReverb(*params);
            params->~ReverbBusParams_s();
            return true;
        }
        case kAudioCmdReverbBusFilter: {
            ResourceRef<ReverbBus_c> bus = b.TakeResource<ReverbBus_c>();
            const f32 frequency = b.ReadFloat();
            const u32 word = b.ReadWord();
            if (execute && bus) bus->ApplyFilter(frequency, word);
            return true;
        }
        case kAudioCmdReverbBusVolume: {
            ResourceRef<ReverbBus_c> bus = b.TakeResource<ReverbBus_c>();
            const f32 volume = b.ReadFloat();
            if (execute && bus) bus->ApplyVolume(volume);
            return true;
        }
        case kAudioCmdMasterBusVolume: {
            ResourceRef<MasterBus_c> bus = b.TakeResource<MasterBus_c>();
            const f32 volume = b.ReadFloat();
            if (execute && bus) bus->ApplyVolume(volume);
            return true;
        }
        case kAudioCmdReserved31:
        case kAudioCmdReserved32: {
            // These opcodes do nothing, but their operands (a counted bus and one word) are still
            // consumed, so the reference is released and the next opcode is read from the right
            // word.
            ResourceRef<Bus_c> bus = b.TakeResource<Bus_c>();
            b.ReadWord();
            return true;
        }
        case kAudioCmdSetListener: {
            const i32 index = b.ReadInt();
            const math::v4* position = b.Object<math::v4>();
            const math::v4* velocity = b.Object<math::v4>();
            const math::v4* front = b.Object<math::v4>();
            const math::v4* top = b.Object<math::v4>();
            // Once one Object read returns null, the read position is at the end and every later
            // read is null too, so a non-null top means all four vectors are there. The index is
            // checked in SetListener.
            if (execute && top) SetListener(index, *position, *velocity, *front, *top);
            return true;
        }
        // ExecuteBuffer stops running commands from here on.
        case kAudioCmdEnd: return false;
        default: return true;  // an unknown word is skipped by itself
    }
}

}  // namespace orm
