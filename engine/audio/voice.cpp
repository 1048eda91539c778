/*
 * Implements the shared part of a voice: its state machine, volume fades, pan and distance-based
 * stereo gains, and the link between a streamer's filled buffers and the back end's source. Play
 * resets a reused voice, takes the sound, and borrows a source through the virtual AcquireSource.
 * It then starts at once or waits until a streamer has filled its first buffers. Tick moves a
 * Playing voice to Ending when its source runs out, and an Ending voice to Free once no stream
 * requests are pending. The Queue writers post commands instead of changing the voice directly.
 */
#include "engine/audio/voice.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_device.h"
#include "engine/audio/codec_streamer.h"
#include "engine/audio/sound.h"

namespace orm {
namespace {
std::atomic<u32> g_voiceIdCounter{0};
}

Voice_c::~Voice_c() { Reset(); }

void Voice_c::SetState(i32 state) {
    // Each reservation takes a new id from the shared counter, plus one, so ids start at 1 and the
    // 0 that Reset stores means none.
    if (state == kVoiceReserved) m_id.store(g_voiceIdCounter.fetch_add(1, std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    if (state == kVoiceReserved || state == kVoicePlaying) m_ended.store(false, std::memory_order_relaxed);
    if (state == kVoiceEnding) m_ended.store(true, std::memory_order_relaxed);
    // The state is stored last with release order, so a reader that loads it with acquire order
    // also sees the id and ended flag written above.
    m_state.store(state, std::memory_order_release);
}

math::v4 Voice_c::GetPosition() const {
    return {m_position[0].load(std::memory_order_relaxed), m_position[1].load(std::memory_order_relaxed),
            m_position[2].load(std::memory_order_relaxed), 0.0f};
}

void Voice_c::SetSound(ResourceRef<Sound_c> sound) {
    // The raw pointer goes into an atomic key before the reference moves in, so the key can be
    // read without touching the reference.
    m_soundKey.store(sound.Get(), std::memory_order_release);
    m_sound = std::move(sound);
}

CodecStreamer_c* Voice_c::TakeStreamer() {
    CodecStreamer_c* s = m_streamer;
    m_streamer = nullptr;
    return s;
}

void Voice_c::Reset() {
    if (CodecStreamer_c* streamer = TakeStreamer()) {
        // A streamer with requests in flight lives on until they are handed over.
        AudioDevice_c* device = GetAudioDevice();
        // Without a device, the streamer is deleted even with requests pending.
        if (device && streamer->GetPendingRequests() > 0) device->AdoptStreamer(streamer);
        else delete streamer;
    }
    SetSound({});
    m_targetVolume = m_fadeStartVolume = 1.0f;
    m_currentVolume.store(1.0f, std::memory_order_relaxed);
    m_fadeStartTime = m_fadeEndTime = 0;
    m_pan = 0.0f;
    m_speed = 1.0f;
    m_fadeOutTime.store(0.0f, std::memory_order_relaxed);
    m_stopWhenQuiet.store(false, std::memory_order_relaxed);
    m_positional = false;
    m_loop.store(false, std::memory_order_relaxed);
    for (auto& p : m_position) p.store(0.0f, std::memory_order_relaxed);
    m_velocity = {};
    m_outputFlags = 1;
    m_id.store(0, std::memory_order_relaxed);
    m_startWhenReady = false;
    m_streamEnded = false;
}

// ---------------------------------------------------------------------------
// Setters (update thread)

void Voice_c::SetOutputBus(ResourceRef<Bus_c> bus, u32 flags) {
    // A null bus means the master bus. If that is not found either, the current bus and flags stay
    // as they were.
    if (!bus) {
        AudioDevice_c* device = GetAudioDevice();
        if (device) bus = device->FindBus(kMasterBusId);
        if (!bus) return;
    }
    // The bus wires the voice up before the voice stores it, so during ConnectVoice m_outputBus
    // still holds the previous bus.
    bus->ConnectVoice(this, flags);
    m_outputBus = std::move(bus);
    m_outputFlags = flags;
}

void Voice_c::SetOutputBusById(i32 id, u32 flags) {
    AudioDevice_c* device = GetAudioDevice();
    // An unknown id or a missing device gives a null bus, which SetOutputBus turns into the master
    // bus.
    SetOutputBus(device ? device->FindBus(id) : ResourceRef<Bus_c>(), flags);
}

void Voice_c::SetGroup(ResourceRef<AudioGroup_c> group) {
    if (!group) {
        AudioDevice_c* device = GetAudioDevice();
        // A null group becomes the device's default group. Without a device it stays null, and
        // ApplyGain then uses 1.
        if (device) group = ResourceRef<AudioGroup_c>(device->GetDefaultGroup());
    }
    m_group = std::move(group);
}

void Voice_c::SetFilterRecord(i32 index, const VoiceFilter_s& filter, bool enable) {
    SetFilter(index, filter.type, filter.frequency, filter.q, filter.oneOverQ, enable);
}

void Voice_c::SetFilter(i32 index, i32 type, f32 frequency, f32 q, f32 oneOverQ, bool enable) {
    // Only filter 0 exists; any other index is ignored before anything is stored.
    if (index != 0) return;
    m_filters[0].type = type;
    m_filters[0].frequency = frequency;
    m_filters[0].q = q;
    m_filters[0].oneOverQ = oneOverQ;
    ApplyFilter(0, enable);
}

// NaN becomes centre; otherwise the pan is clamped to -1 (all left) through 1 (all right).
void Voice_c::SetPan(f32 pan) { m_pan = std::isnan(pan) ? 0.0f : std::clamp(pan, -1.0f, 1.0f); }

void Voice_c::SetPosition(const math::v4& position) {
    m_position[0].store(position.x, std::memory_order_relaxed);
    m_position[1].store(position.y, std::memory_order_relaxed);
    m_position[2].store(position.z, std::memory_order_relaxed);
}

void Voice_c::FadeVolume(f32 target, i32 milliseconds) {
    const u32 now = GetAudioDevice() ? GetAudioDevice()->NowMs() : 0;
    m_fadeStartTime = now;
    // Example: now 1000 and 250 ms give an end of 1250. The fade starts from the current volume,
    // not from the old target.
    m_fadeEndTime = now + static_cast<u32>(milliseconds);
    m_fadeStartVolume = GetCurrentVolume();
    m_targetVolume = std::isnan(target) ? 0.0f : std::clamp(target, 0.0f, 1.0f);
}

void Voice_c::SetVolume(f32 volume) {
    m_currentVolume.store(std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f), std::memory_order_relaxed);
}

// Cancels any fade: start, target and current all take the new value, so UpdateFade returns at
// once while current equals target.
void Voice_c::SetVolumeNow(f32 volume) {
    m_targetVolume = volume;
    m_fadeStartVolume = volume;
    m_fadeEndTime = 0;
    SetVolume(volume);
}

// NaN becomes 1. The range 0 to 2 matches the maximum frequency ratio the mixer back end acquires
// its source voices with.
void Voice_c::SetSpeed(f32 speed) { m_speed = std::isnan(speed) ? 1.0f : std::clamp(speed, 0.0f, 2.0f); }

void Voice_c::Kill() {
    // Stop comes first, then ReleaseSource, which resets the voice and clears its id, then the
    // Killed state, which issues no new id.
    Stop();
    ReleaseSource();
    SetState(kVoiceKilled);
}

// ---------------------------------------------------------------------------
// Playing

void Voice_c::Play(const PlayParams_s& params) {
    if (!params.sound) return;
    // A voice that held a sound before (reserved again) starts from a clean state.
    if (m_sound || m_streamer) Reset();
    SetSound(params.sound);
    SetGroup(params.group);
    SetLoop(params.loop != 0);
    Sound_c* sound = m_sound.Get();
    m_streamEnded = false;
    // The streamer is created before the source is borrowed. A codec that gives no streamer, or an
    // invalid one, ends the voice below.
    if (sound->IsStreamed() && sound->GetCodec()) m_streamer = sound->GetCodec()->CreateStreamer(this, sound);
    AcquireSource();
    if (!HasSource() || (sound->IsStreamed() && (!m_streamer || !m_streamer->IsValid()))) {
        // Nothing to play on: the voice goes back to free at its next tick.
        SetState(kVoiceEnding);
        return;
    }
    if (m_streamer) {
        // Starting waits for the first fills. Two are queued now, and OnStreamBufferFilled moves
        // the voice on as they arrive.
        SetState(kVoiceStarting);
        m_streamer->QueueFills(2);
    }
    m_targetVolume = m_fadeStartVolume = params.volume;
    m_currentVolume.store(-10.0f, std::memory_order_relaxed);
    m_fadeEndTime = 0;
    SetPositional(params.positional != 0);
    SetPosition(params.position);
    SetVelocity(params.velocity);
    SetSpeed(params.speed);
    SetOutputBus(params.bus, params.outputFlags);
    SetPan(params.pan);
    // SetVolume is virtual: the back end applies the clamped volume to its source here, now that
    // the source exists.
    SetVolume(params.volume);
    // Runs after bus, position and pan are set, so the first matrix reflects all of them.
    UpdateOutputMatrix();
    StartOrDefer(params.startPaused != 0);
}

void Voice_c::StartOrDefer(bool paused) {
    // While a streamer is still counting down its initial buffers, the start is deferred.
    // m_startWhenReady records whether OnStreamBufferFilled should then start the voice or leave
    // it Ready.
    if (m_streamer && m_streamer->GetInitialCountdown() > 0 && !m_streamEnded) {
        m_startWhenReady = !paused;
        return;
    }
    Start();
    // The voice reaches Paused by way of Playing, since a pause is applied to a started source.
    if (paused) Pause();
}

void Voice_c::StopWithFade() {
    const f32 fadeOut = GetFadeOutTime();
    if (fadeOut > 0.0f) {
        m_stopWhenQuiet.store(true, std::memory_order_relaxed);
        // The fade time is in milliseconds, and the 2e9 cap keeps the conversion within i32 range.
        // Tick stops the voice once the fade reaches quiet.
        QueueFadeVolume(0.0f, static_cast<i32>(std::min(fadeOut, 2e9f)));
    } else {
        QueueStop();
    }
}

void Voice_c::Tick() {
    switch (GetState()) {
        case kVoicePlaying: {
            // The matrix is refreshed every tick, so group volume, pan and listener movement take
            // effect without a separate call.
            UpdateOutputMatrix();
            if (!m_sound) {
                Stop();
                break;
            }
            // A source that has run out, or a stream that has fully played, ends the voice.
            if (!IsSourcePlaying()) {
                SetState(kVoiceEnding);
                break;
            }
            // Once a stop-when-quiet voice has faded to kQuietVolume, fades and stream refills are
            // skipped and the voice is stopped just below.
            if (!(IsStopWhenQuiet() && GetCurrentVolume() <= kQuietVolume)) {
                UpdateFade();
                if (m_streamer) SyncStreamBuffers();
            }
            if (IsStopWhenQuiet() && GetCurrentVolume() <= kQuietVolume) Stop();
            break;
        }
        // A stopped voice passes through Ending before Free. Ending holds until the streamer has
        // no requests pending, then releases the source and frees the voice.
        case kVoiceStopped: SetState(kVoiceEnding); break;
        case kVoiceEnding:
            if (!m_streamer || m_streamer->GetPendingRequests() < 1) {
                ReleaseSource();
                SetState(kVoiceFree);
            }
            break;
        default: break;
    }
}

void Voice_c::UpdateFade() {
    const f32 current = GetCurrentVolume();
    if (current == m_targetVolume) return;
    // Without a device, now is taken as the end time, so the fade completes at once.
    const u32 now = GetAudioDevice() ? GetAudioDevice()->NowMs() : m_fadeEndTime;
    const f32 total = static_cast<f32>(m_fadeEndTime - m_fadeStartTime) * 0.001f;
    const f32 elapsed = static_cast<f32>(now - m_fadeStartTime) * 0.001f;
    const f32 volume =
        total > elapsed ? m_fadeStartVolume + (m_targetVolume - m_fadeStartVolume) * elapsed / total : m_targetVolume;
    SetVolume(volume);
}

f32 Voice_c::DistanceGain(f32 distance) const {
    AudioDevice_c* device = GetAudioDevice();
    if (!device) return 1.0f;
    const f32 m = device->GetMinDistance();
    const f32 M = device->GetMaxDistance();
    const f32 r = device->GetRolloff();
    f32 c = distance;
    // The distance is clamped into the device's min to max range before the falloff curve is
    // applied.
    if (c < m) c = m;
    if (c > M) c = M;
    switch (device->GetFalloffMode()) {
        // Linear example: min 1, max 11, rolloff 1 and distance 6 give 1 - 5/10 = 0.5.
        case kFalloffLinear: return M > m ? 1.0f - r * (c - m) / (M - m) : 1.0f;
        case kFalloffInverse: {
            const f32 d = m + r * (c - m);
            // Inverse example: min 1, rolloff 1 and distance 4 give 1/4.
            return d != 0.0f ? m / d : 1.0f;
        }
        // Exponential example: min 1, rolloff 2 and distance 4 give 4^-2 = 1/16.
        case kFalloffExponential: return m > 0.0f ? std::pow(c / m, -r) : 1.0f;
        // An unknown falloff mode silences the voice.
        default: return 0.0f;
    }
}

f32 Voice_c::ApplyGain(f32 value) const {
    // Without a sound the value passes through unchanged, and the group volume is not applied
    // either.
    if (!m_sound) return value;
    const f32 group = m_group ? m_group->GetVolume() : 1.0f;
    return value * m_sound->GetVolume() * group;
}

void Voice_c::ComputeOutputGains(f32* left, f32* right) const {
    f32 l = 0.0f, r = 0.0f;
    if (m_positional) {
        AudioDevice_c* device = GetAudioDevice();
        const i32 listeners = device ? device->GetListenerCount() : 0;
        const math::v4 position = GetPosition();
        // Each listener adds its distance gain, split by the cosine between the direction to the
        // voice and the listener's right vector: 1 puts it all right, -1 all left, 0 half on each
        // side. With no listeners both gains stay 0.
        for (i32 i = 0; i < listeners; ++i) {
            const math::v4 v = position - *device->GetListenerPosition(i);
            const f32 d = v.Length3();
            // A voice exactly on the listener has no direction: it is centred.
            f32 dot = 0.0f;
            if (d > 0.0f) dot = std::clamp((v.x * device->GetListenerRight(i)->x + v.y * device->GetListenerRight(i)->y +
                                             v.z * device->GetListenerRight(i)->z) / d, -1.0f, 1.0f);
            const f32 a = DistanceGain(d);
            l += (1.0f - dot) * 0.5f * a;
            r += (1.0f + dot) * 0.5f * a;
        }
        // Sums over several listeners can exceed 1, hence the clamp after the sound and group
        // gains.
        l = std::clamp(ApplyGain(l), 0.0f, 1.0f);
        r = std::clamp(ApplyGain(r), 0.0f, 1.0f);
    } else {
        // Before sound and group volume, pan -1 gives left 1 and right 0, and pan 0 gives 0.5 on
        // each side.
        l = ApplyGain((1.0f - m_pan) * 0.5f);
        r = ApplyGain((1.0f + m_pan) * 0.5f);
    }
    *left = l;
    *right = r;
}

// ---------------------------------------------------------------------------
// Streams

void Voice_c::OnStreamBufferFilled(i32 index, i32 byteCount) {
    const i32 state = GetState();
    // Fills that arrive after the voice has stopped, ended, been killed or been freed are ignored.
    if (state == kVoiceStopped || state == kVoiceEnding || state == kVoiceKilled || state == kVoiceFree) return;
    if (m_streamEnded) return;  // buffers filled after the end are dropped
    // A short or rejected buffer ends the stream, and later fills are dropped by the check above.
    if (!SubmitStreamBuffer(index, byteCount)) m_streamEnded = true;
    // A Starting voice moves on once the initial countdown is done or the stream has already
    // ended. It starts if a start was requested, and otherwise becomes Ready.
    if (GetState() == kVoiceStarting && m_streamer && (m_streamer->GetInitialCountdown() <= 0 || m_streamEnded)) {
        if (m_startWhenReady) Start();
        else SetState(kVoiceReady);
    }
}

// ---------------------------------------------------------------------------
// Command writers

void Voice_c::QueueStop() { QueueAudioCommand(kAudioCmdStop, Self()); }
// Each writer posts the matching command with this voice, instead of changing the voice here.
void Voice_c::QueuePause() { QueueAudioCommand(kAudioCmdPause, Self()); }
void Voice_c::QueueResume() { QueueAudioCommand(kAudioCmdResume, Self()); }
void Voice_c::QueueSetVolume(f32 volume) { QueueAudioCommand(kAudioCmdSetVolume, Self(), volume); }
void Voice_c::QueueSetPan(f32 pan) { QueueAudioCommand(kAudioCmdSetPan, Self(), pan); }
void Voice_c::QueueSetGroup(AudioGroup_c* group) { QueueAudioCommand(kAudioCmdSetGroup, Self(), Counted(group)); }
void Voice_c::QueueFadeVolume(f32 target, i32 milliseconds) {
    QueueAudioCommand(kAudioCmdFadeVolume, Self(), target, milliseconds);
}
void Voice_c::QueueSetPosition(const math::v4& position) { QueueAudioCommand(kAudioCmdSetPosition, Self(), position); }
void Voice_c::QueueSetPositional(bool positional) { QueueAudioCommand(kAudioCmdSetPositional, Self(), positional); }
void Voice_c::QueueSetSpeed(f32 speed) { QueueAudioCommand(kAudioCmdSetSpeed, Self(), speed); }
void Voice_c::QueueSetOutputBus(Bus_c* bus, u32 flags) {
    QueueAudioCommand(kAudioCmdSetOutputBus, Self(), Counted(bus), flags);
}

}  // namespace orm
