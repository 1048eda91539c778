/*
 * Connects an engine voice to a mixer source voice that it borrows from the pool for as long as it
 * plays. A sound held in memory is submitted whole when the slot is taken. A streamed sound
 * receives the streamer's buffers one at a time, and the buffers the mixing thread reports as
 * finished become refill requests. While no slot is held, the control and parameter methods leave
 * the mixer alone.
 */
#include "engine/audio/mixer_voice.h"

#include "engine/audio/codec_streamer.h"
#include "engine/audio/mixer_buses.h"
#include "engine/audio/mixer_sound.h"

namespace orm {

MixerVoice_c::~MixerVoice_c() { ReleaseSource(); }

void MixerVoice_c::Pause() {
    if (!m_slot || GetState() != kVoicePlaying) return;
    m_slot->voice->Stop();
    // Pause keeps the queued buffers, since only Stop flushes them, so Resume carries on from
    // where playback halted.
    m_slot->playing.store(false, std::memory_order_release);
    SetState(kVoicePaused);
}

void MixerVoice_c::Resume() {
    if (!m_slot || GetState() != kVoicePaused) return;
    m_slot->voice->Start();
    SetState(kVoicePlaying);
    m_slot->playing.store(true, std::memory_order_release);
}

void MixerVoice_c::ApplyFilter(i32 index, bool enable) {
    if (index != 0 || !m_slot) return;
    VoiceFilter_s& f = m_filters[0];
    f.enabled = enable ? 1 : 0;
    const u32 rate = m_sound ? m_sound->GetSampleRate() : m_slot->format.samplesPerSec;
    MixFilterParameters_s p;
    if (enable) {
        p.type = MixFilterTypeOf(f.type);
        p.frequency = MixCutoffFrequencyToRadians(f.frequency, rate);
        p.oneOverQ = f.oneOverQ;
    } else {
        p.type = kMixLowPass;
        // A disabled filter is a low-pass whose cutoff is the sample rate itself, with oneOverQ 1.
        // The rate comes from the slot's format when the voice has no sound.
        p.frequency = MixCutoffFrequencyToRadians(static_cast<f32>(rate), rate);
        p.oneOverQ = 1.0f;
    }
    m_slot->voice->SetFilterParameters(p);
}

void MixerVoice_c::SetVolume(f32 volume) {
    Voice_c::SetVolume(volume);
    if (!m_slot || !m_sound) return;
    // The group's volume is the output matrix's alone, which follows the group
    // at every tick: taken here as well, it would count twice for a voice
    // started after the group changed and once for one playing before.
    const f32 g = GetCurrentVolume() * m_sound->GetVolume();
    const f32 volumes[2] = {g, g};
    // Example: current volume 0.5 with sound volume 1.0 puts 0.5 on each channel.
    m_slot->voice->SetChannelVolumes(m_sound->GetChannels(), volumes);
}

void MixerVoice_c::SetSpeed(f32 speed) {
    Voice_c::SetSpeed(speed);
    if (m_slot) m_slot->voice->SetFrequencyRatio(GetSpeed());
}

void MixerVoice_c::Start() {
    if (!m_slot) return;
    m_slot->voice->Start();
    m_slot->playing.store(true, std::memory_order_release);
    SetState(kVoicePlaying);
}

void MixerVoice_c::Stop() {
    if (!m_slot) return;
    m_slot->voice->Stop();
    m_slot->voice->FlushSourceBuffers();
    m_slot->playing.store(false, std::memory_order_release);
    SetState(kVoiceStopped);
}

void MixerVoice_c::AcquireSource() {
    auto* sound = static_cast<MixerSound_c*>(m_sound.Get());
    if (!sound || !m_pool) return;
    const bool streamed = sound->IsStreamed();
    m_slot = m_pool->Acquire(sound->GetFormat(), streamed, 2.0f);
    // The counters restart with the slot, whose finished count the pool also sets to 0, so
    // IsSourcePlaying compares counts taken from the same start.
    m_seenBuffers = 0;
    m_submittedBuffers = 0;
    if (!m_slot || streamed) return;
    MixBuffer_s b;
    b.audioBytes = sound->GetDataSize();
    b.audioData = sound->GetData();
    b.playLength = sound->GetFrameCount();
    b.loopBegin = sound->GetLoopBegin();
    b.loopLength = sound->GetLoopLength();
    b.loopCount = sound->GetLoopCount();
    // Loops forever when the voice asks to loop, or when the sound loops and gives a loop count of
    // 0.
    if (IsLooping() || (sound->IsLooping() && b.loopCount == 0)) b.loopCount = kMixLoopInfinite;
    if (!m_slot->voice->SubmitSourceBuffer(b)) {
        // Nothing to play (an empty sound): the voice has no source.
        m_pool->Release(m_slot);
        m_slot = nullptr;
    }
}

bool MixerVoice_c::IsSourcePlaying() const {
    if (!m_slot || !m_slot->playing.load(std::memory_order_acquire)) return false;
    // Once the end is reached, a stream is done when every submitted buffer has finished: 5
    // submitted and finishedBuffers at 5 gives false.
    if (m_streamEnded && m_slot->finishedBuffers.load(std::memory_order_acquire) >= m_submittedBuffers) return false;
    return true;
}

void MixerVoice_c::ReleaseSource() {
    // Reset drops the sound and hands off the streamer first. The slot goes back without a stop
    // here, because the pool stops and flushes a slot before lending it again.
    Reset();
    if (m_slot && m_pool) m_pool->Release(m_slot);
    m_slot = nullptr;
    m_seenBuffers = 0;
    m_submittedBuffers = 0;
}

void MixerVoice_c::SyncStreamBuffers() {
    if (!m_slot || !m_streamer || m_streamEnded) return;
    const u32 finished = m_slot->finishedBuffers.load(std::memory_order_acquire);
    // Unsigned difference between the mixing thread's count and the buffers already refilled: seen
    // 3 and finished 5 queue 2 fills.
    const u32 n = finished - m_seenBuffers;
    if (n != 0) {
        m_streamer->QueueFills(static_cast<i32>(n));
        m_seenBuffers = finished;
    }
}

bool MixerVoice_c::SubmitStreamBuffer(i32 index, i32 byteCount) {
    if (!m_slot || !m_streamer || byteCount < 1) return false;
    const u32 full = m_streamer->GetBufferSize();
    const u32 count = static_cast<u32>(byteCount) > full ? full : static_cast<u32>(byteCount);
    MixBuffer_s b;
    b.flags = count < full ? kMixEndOfStream : 0;  // a short buffer is the stream's last
    b.audioBytes = count;
    b.audioData = m_streamer->GetBuffer(index);
    // Frames are bytes over channels times 2: 4096 bytes of stereo give 1024 frames. A buffer too
    // small for one frame is not submitted.
    b.playLength = count / (m_slot->format.channels * 2);
    if (b.playLength == 0 || !m_slot->voice->SubmitSourceBuffer(b)) return false;
    ++m_submittedBuffers;
    // True only for a full buffer; false makes OnStreamBufferFilled mark the stream as ended.
    return count == full;
}

void MixerVoice_c::UpdateOutputMatrix() {
    if (!m_sound || !m_slot || !m_outputBus) return;
    MixVoice_c* out = m_outputBus->GetPlatformVoice();
    if (!out) return;
    const u32 channels = m_sound->GetChannels();
    f32 matrix[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // The right gain lands at index 1 for mono and at index 3 for stereo, so a stereo source feeds
    // left to left and right to right, and the cross entries stay 0.
    ComputeOutputGains(&matrix[0], &matrix[channels == 1 ? 1 : channels + 1]);
    m_slot->voice->SetOutputMatrix(out, channels, 2, matrix);
}

}  // namespace orm
