/*
 * A software mixer. Source voices read queued 16-bit PCM buffers, resample them with a 32.32
 * fixed-point step and linear interpolation, and can filter them. Each voice then adds its output
 * into the inputs of submix or master voices through a gain matrix per send. Submixes are kept
 * sorted by processing stage, and RenderBlock clears every input, then runs sources, then submixes
 * in list order, then the master, so each submix's input is complete before it is passed on.
 * Public setters and the render calls take the mixer's one mutex, while Process, Fetch, Filter and
 * ClearQueueLocked run with it already held. Buffer-end callbacks wait until the resampler has
 * consumed a buffer's last frame, because reading runs ahead of playback.
 */
#include "engine/audio/mixer/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace orm {
namespace {

// One source frame in the 32.32 resampling positions: the high 32 bits are a frame index and the
// low 32 bits a fraction.
constexpr u64 kOne = u64(1) << 32;
// Maps a signed 16-bit sample into [-1, 1): -32768 becomes -1 and 32767 about 0.99997.
constexpr f32 kSampleScale = 1.0f / 32768.0f;

// Used to turn away NaN and infinities from callers before they reach any gain or filter state.
bool Finite(f32 v) { return std::isfinite(v); }

// Flush-to-zero and denormals-are-zero while mixing: long filter and reverb
// tails would otherwise decay into slow denormal arithmetic.
class DenormalGuard {
public:
    // Saves the SSE control register and ORs in the mode bits; the destructor writes the saved
    // value back, so the mode lasts only for one render call. Without SSE the guard does nothing.
    DenormalGuard() {
#if defined(__SSE__)
        m_saved = _mm_getcsr();
        _mm_setcsr(m_saved | 0x8040);
#endif
    }
    ~DenormalGuard() {
#if defined(__SSE__)
        _mm_setcsr(m_saved);
#endif
    }

private:
    unsigned m_saved = 0;
};

// dst (D channels) += src (S channels) x gains g[d * S + s], ramping from `from`
// to `to` across the block (constant when equal).
template <u32 S, u32 D>
void MixBlock(const f32* src, f32* dst, u32 frames, const f32* from, const f32* to, bool ramp) {
    // Constant gains: g is laid out with one row of S source gains per destination channel.
    if (!ramp) {
        f32 g[S * D];
        for (u32 k = 0; k < S * D; ++k) g[k] = to[k];
        for (u32 i = 0; i < frames; ++i)
            for (u32 d = 0; d < D; ++d) {
                f32 sum = 0.0f;
                for (u32 s = 0; s < S; ++s) sum += src[i * S + s] * g[d * S + s];
                dst[i * D + d] += sum;
            }
        return;
    }
    f32 g[S * D], dg[S * D];
    // The gain step is (to - from) / frames and is added before each frame, so the last frame
    // reaches `to`. For example, from 0 to 1 over 4 frames gives 0.25, 0.5, 0.75 and 1.0.
    const f32 inv = 1.0f / static_cast<f32>(frames);
    for (u32 k = 0; k < S * D; ++k) {
        dg[k] = (to[k] - from[k]) * inv;
        g[k] = from[k];
    }
    for (u32 i = 0; i < frames; ++i) {
        for (u32 k = 0; k < S * D; ++k) g[k] += dg[k];
        for (u32 d = 0; d < D; ++d) {
            f32 sum = 0.0f;
            for (u32 s = 0; s < S; ++s) sum += src[i * S + s] * g[d * S + s];
            dst[i * D + d] += sum;
        }
    }
}

// Dispatches on the channel pair packed as s * 4 + d; only mono and stereo pairs have a case, and
// any other pair adds nothing to dst.
void MixAny(u32 s, u32 d, const f32* src, f32* dst, u32 frames, const f32* from, const f32* to, bool ramp) {
    switch (s * 4 + d) {
        case 1 * 4 + 1: MixBlock<1, 1>(src, dst, frames, from, to, ramp); break;
        case 1 * 4 + 2: MixBlock<1, 2>(src, dst, frames, from, to, ramp); break;
        case 2 * 4 + 1: MixBlock<2, 1>(src, dst, frames, from, to, ramp); break;
        case 2 * 4 + 2: MixBlock<2, 2>(src, dst, frames, from, to, ramp); break;
        default: break;
    }
}

// Two-state filter run in place on one interleaved channel, stepping by stride. ic1 and ic2 carry
// the states between blocks. Low-pass outputs v2 and band-pass outputs v1; high-pass outputs the
// input minus k·v1 and v2, and notch outputs the input minus k·v1 only.
template <MixFilterType_e Type>
void FilterChannel(f32* x, u32 frames, u32 stride, f32 a1, f32 a2, f32 a3, f32 k, f32& ic1, f32& ic2) {
    f32 s1 = ic1, s2 = ic2;
    for (u32 i = 0; i < frames; ++i) {
        const f32 v0 = x[i * stride];
        const f32 v3 = v0 - s2;
        const f32 v1 = a1 * s1 + a2 * v3;
        const f32 v2 = s2 + a2 * s1 + a3 * v3;
        // Each state moves to 2·v − s, and the next sample uses the new value.
        s1 = 2.0f * v1 - s1;
        s2 = 2.0f * v2 - s2;
        if constexpr (Type == kMixLowPass) x[i * stride] = v2;
        if constexpr (Type == kMixBandPass) x[i * stride] = v1;
        if constexpr (Type == kMixHighPass) x[i * stride] = v0 - k * v1 - v2;
        if constexpr (Type == kMixNotch) x[i * stride] = v0 - k * v1;
    }
    // Written back so the next block continues from the same state without a jump.
    ic1 = s1;
    ic2 = s2;
}

}  // namespace

// Gives the 2·sin(π·fc/rate) form that SetFilterParameters takes. A cutoff that is not positive
// (or NaN), or a zero rate, gives 0. A cutoff at or above a sixth of the rate gives 1.0, which
// FilterActive skips for low-pass. Examples at 48000 Hz: 8000 Hz gives 1.0, and 4000 Hz gives
// 2·sin(π/12) ≈ 0.518. The min with 4e9 keeps the cast to u32 in range.
f32 MixCutoffFrequencyToRadians(f32 cutoffHz, u32 sampleRate) {
    if (!(cutoffHz > 0.0f) || sampleRate == 0) return 0.0f;
    if (static_cast<u32>(std::min(cutoffHz * 6.0f, 4e9f)) >= sampleRate) return 1.0f;
    return 2.0f * std::sin(3.14159265358979f * cutoffHz / static_cast<f32>(sampleRate));
}

// ---------------------------------------------------------------------------
// MixVoice_c

MixVoice_c::MixVoice_c(Mixer_c* mixer, Kind_e kind, u32 channels, u32 flags, u32 stage)
    : m_mixer(mixer), m_kind(kind), m_channels(channels), m_flags(flags), m_stage(stage) {
    // Source voices have no input; submix and master voices get one quantum of interleaved input
    // that senders add into.
    if (kind != kSource) m_input.assign(static_cast<size_t>(kMixMaxQuantum) * channels, 0.0f);
}

MixVoice_c::~MixVoice_c() = default;

// Default routing. With equal channel counts, each channel goes to the same channel at 1.0. A mono
// source goes to every destination channel at 1.0. Otherwise each source channel adds
// 1/sourceChannels to every destination channel, so stereo into mono is 0.5 each. Setting fresh
// makes the first mix jump to these gains without a ramp.
void MixVoice_c::SetDefaultMatrix(Send_s& send, u32 sourceChannels) {
    const u32 d = send.output ? send.output->m_channels : 0;
    std::fill(std::begin(send.matrix), std::end(send.matrix), 0.0f);
    for (u32 dc = 0; dc < d; ++dc)
        for (u32 sc = 0; sc < sourceChannels; ++sc) {
            f32 level = 0.0f;
            if (sourceChannels == d) level = sc == dc ? 1.0f : 0.0f;
            else if (sourceChannels == 1) level = 1.0f;
            else level = 1.0f / static_cast<f32>(sourceChannels);
            send.matrix[sc + sourceChannels * dc] = level;
        }
    send.fresh = true;
}

// A linear search; SetOutputVoices turns away duplicate outputs, so at most one send matches.
MixVoice_c::Send_s* MixVoice_c::FindSend(const MixVoice_c* destination) {
    for (Send_s& s : m_sends)
        if (s.output == destination) return &s;
    return nullptr;
}

const MixVoice_c::Send_s* MixVoice_c::FindSend(const MixVoice_c* destination) const {
    for (const Send_s& s : m_sends)
        if (s.output == destination) return &s;
    return nullptr;
}

// Nothing sends to null or to itself, and a master never sends. The only master accepted is this
// mixer's, and any other target must be a submix registered here. A submix may feed only a submix
// of a strictly higher stage, which keeps every send ahead of its target in render order; sources
// may feed any submix.
bool MixVoice_c::CanSendTo(const MixVoice_c* destination) const {
    if (!destination || destination == this || m_kind == kMaster) return false;
    if (destination->m_kind == kMaster) return destination == m_mixer->m_master;
    if (destination->m_kind != kSubmix) return false;
    const auto& list = m_mixer->m_submixes;
    if (std::find(list.begin(), list.end(), destination) == list.end()) return false;
    return m_kind == kSource || destination->m_stage > m_stage;
}

// Replaces all sends at once. Null sends means one send to the master, which fails when there is
// no master or this voice is the master. Otherwise every entry must pass CanSendTo and name a
// distinct output. Any failure returns false and leaves the old sends in place; a count of 0
// routes the voice nowhere.
bool MixVoice_c::SetOutputVoices(const MixSend_s* sends, u32 count) {
    std::lock_guard<std::mutex> lock(m_mixer->m_lock);
    std::vector<Send_s> list;
    if (!sends) {
        if (!m_mixer->m_master || m_kind == kMaster) return false;
        Send_s s;
        s.output = m_mixer->m_master;
        list.push_back(s);
    } else {
        for (u32 i = 0; i < count; ++i) {
            if (!CanSendTo(sends[i].output)) return false;
            for (const Send_s& s : list)
                if (s.output == sends[i].output) return false;
            Send_s s;
            s.output = sends[i].output;
            s.flags = sends[i].flags;
            list.push_back(s);
        }
    }
    for (Send_s& s : list) SetDefaultMatrix(s, m_channels);
    m_sends.swap(list);
    return true;
}

bool MixVoice_c::SetOutputMatrix(MixVoice_c* destination, u32 sourceChannels, u32 destinationChannels,
                                 const f32* levels) {
    if (!levels) return false;
    std::lock_guard<std::mutex> lock(m_mixer->m_lock);
    // A null destination picks the send only when there is exactly one.
    Send_s* send = destination ? FindSend(destination) : (m_sends.size() == 1 ? &m_sends[0] : nullptr);
    // Both channel counts must match exactly; levels follow the matrix order, one row of source
    // levels per destination channel.
    if (!send || sourceChannels != m_channels || destinationChannels != send->output->m_channels) return false;
    const u32 n = sourceChannels * destinationChannels;
    // Every level is checked before any is stored, so one non-finite value leaves the matrix
    // unchanged. The new gains ramp in on the next block.
    for (u32 k = 0; k < n; ++k)
        if (!Finite(levels[k])) return false;
    for (u32 k = 0; k < n; ++k) send->matrix[k] = std::clamp(levels[k], -kMixMaxVolume, kMixMaxVolume);
    return true;
}

bool MixVoice_c::GetOutputMatrix(MixVoice_c* destination, u32 sourceChannels, u32 destinationChannels,
                                 f32* levels) const {
    if (!levels) return false;
    std::lock_guard<std::mutex> lock(m_mixer->m_lock);
    const Send_s* send = destination ? FindSend(destination) : (m_sends.size() == 1 ? &m_sends[0] : nullptr);
    if (!send || sourceChannels != m_channels || destinationChannels != send->output->m_channels) return false;
    std::copy(send->matrix, send->matrix + sourceChannels * destinationChannels, levels);
    return true;
}

bool MixVoice_c::SetVolume(f32 volume) {
    // Non-finite values fail; others clamp to ±kMixMaxVolume, so negative volumes are kept.
    if (!Finite(volume)) return false;
    std::lock_guard<std::mutex> lock(m_mixer->m_lock);
    m_volume = std::clamp(volume, -kMixMaxVolume, kMixMaxVolume);
    return true;
}

f32 MixVoice_c::GetVolume() const {
    std::lock_guard<std::mutex> lock(m_mixer->m_lock);
    return m_volume;
}

bool MixVoice_c::SetChannelVolumes(u32 channels, const f32* volumes) {
    // Checks run before the lock and before any store, so a bad entry changes nothing.
    if (!volumes || channels != m_channels) return false;
    for (u32 c = 0; c < channels; ++c)
        if (!Finite(volumes[c])) return false;
    std::lock_guard<std::mutex> lock(m_mixer->m_lock);
    for (u32 c = 0; c < channels; ++c) m_channelVolumes[c] = std::clamp(volumes[c], -kMixMaxVolume, kMixMaxVolume);
    return true;
}

bool MixVoice_c::SetFilterParameters(const MixFilterParameters_s& p) {
    // Only voices created with kMixVoiceUseFilter have a filter. oneOverQ must be above zero;
    // frequency is clamped to [0, 1].
    if (!(m_flags & kMixVoiceUseFilter)) return false;
    if (!Finite(p.frequency) || !Finite(p.oneOverQ) || p.type < kMixLowPass || p.type > kMixNotch) return false;
    if (!(p.oneOverQ > 0.0f)) return false;
    std::lock_guard<std::mutex> lock(m_mixer->m_lock);
    m_filter.type = p.type;
    m_filter.frequency = std::clamp(p.frequency, 0.0f, 1.0f);
    m_filter.oneOverQ = std::min(p.oneOverQ, kMixMaxFilterOneOverQ);
    // Radians 2 sin(pi fc / rate) stand for the cutoff fc; g = tan(pi fc / rate).
    const f32 half = m_filter.frequency * 0.5f;
    // With frequency = 2 sin θ, half = sin θ, and half/√(1−half²) = tan θ. At 1.0, half = 0.5 and
    // g ≈ 0.577. With k = 1.414, a1 = 1/(1 + 0.577·1.991) ≈ 0.465.
    const f32 g = half / std::sqrt(1.0f - half * half);
    const f32 k = m_filter.oneOverQ;
    FilterCoefficients_s& c = m_filterCoefficients;
    c.a1 = 1.0f / (1.0f + g * (g + k));
    c.a2 = g * c.a1;
    c.a3 = g * c.a2;
    c.k = k;
    return true;
}

MixFilterParameters_s MixVoice_c::GetFilterParameters() const {
    std::lock_guard<std::mutex> lock(m_mixer->m_lock);
    return m_filter;
}

bool MixVoice_c::SetEffectParameters(u32 effect, const void* parameters, u32 size) {
    std::lock_guard<std::mutex> lock(m_mixer->m_lock);
    // Each voice holds at most one effect, at index 0; any other index or no effect returns false.
    if (effect != 0 || !m_effect) return false;
    return m_effect->SetParameters(parameters, size);
}

bool MixVoice_c::EnableEffect(u32 effect) {
    std::lock_guard<std::mutex> lock(m_mixer->m_lock);
    if (effect != 0 || !m_effect) return false;
    // Reset runs only when going from disabled to enabled, so enabling an effect that is already
    // running keeps its tail.
    if (!m_effectEnabled) m_effect->Reset();
    m_effectEnabled = true;
    return true;
}

bool MixVoice_c::DisableEffect(u32 effect) {
    std::lock_guard<std::mutex> lock(m_mixer->m_lock);
    if (effect != 0 || !m_effect) return false;
    m_effectEnabled = false;
    return true;
}

bool MixVoice_c::IsEffectEnabled(u32 effect) const {
    std::lock_guard<std::mutex> lock(m_mixer->m_lock);
    return effect == 0 && m_effect && m_effectEnabled;
}

// The mixer removes every send that targets this voice and deletes the object; the pointer is
// dangling after the call.
void MixVoice_c::DestroyVoice() { m_mixer->Destroy(this); }

bool MixVoice_c::FilterActive() const {
    if (!(m_flags & kMixVoiceUseFilter)) return false;
    // A low-pass at 1.0 counts as a pass-through and is skipped; other types run even at 1.0.
    return !(m_filter.type == kMixLowPass && m_filter.frequency >= 1.0f);
}

// Filters interleaved samples in place one channel at a time, each channel with its own state.
void MixVoice_c::Filter(f32* samples, u32 frames) {
    const FilterCoefficients_s& k = m_filterCoefficients;
    for (u32 c = 0; c < m_channels; ++c) {
        FilterState_s& st = m_filterState[c];
        f32* x = samples + c;
        switch (m_filter.type) {
            case kMixLowPass: FilterChannel<kMixLowPass>(x, frames, m_channels, k.a1, k.a2, k.a3, k.k, st.ic1, st.ic2); break;
            case kMixBandPass: FilterChannel<kMixBandPass>(x, frames, m_channels, k.a1, k.a2, k.a3, k.k, st.ic1, st.ic2); break;
            case kMixHighPass: FilterChannel<kMixHighPass>(x, frames, m_channels, k.a1, k.a2, k.a3, k.k, st.ic1, st.ic2); break;
            case kMixNotch: FilterChannel<kMixNotch>(x, frames, m_channels, k.a1, k.a2, k.a3, k.k, st.ic1, st.ic2); break;
        }
    }
}

// Each send's target gain is its matrix entry × channel volume × voice volume. A fresh send jumps
// straight to the target. Otherwise any change since the last block ramps across this block, and
// applied keeps what was reached for the next comparison. Adds into the output's input, which
// RenderBlock clears first.
void MixVoice_c::MixToSends(const f32* block, u32 frames) {
    const u32 s = m_channels;
    for (Send_s& send : m_sends) {
        MixVoice_c* out = send.output;
        const u32 d = out->m_channels;
        f32 target[kMixMaxChannels * kMixMaxChannels] = {};
        for (u32 dc = 0; dc < d; ++dc)
            for (u32 sc = 0; sc < s; ++sc)
                target[dc * s + sc] = send.matrix[sc + s * dc] * m_channelVolumes[sc] * m_volume;
        bool ramp = false;
        if (send.fresh) {
            send.fresh = false;
        } else {
            for (u32 k = 0; k < s * d; ++k) ramp |= send.applied[k] != target[k];
        }
        MixAny(s, d, block, out->m_input.data(), frames, send.applied, target, ramp);
        std::copy(target, target + s * d, send.applied);
    }
}

// ---------------------------------------------------------------------------
// MixSourceVoice_c

MixSourceVoice_c::MixSourceVoice_c(Mixer_c* mixer, const WaveFormat_s& format, u32 flags, f32 maxRatio,
                                   MixVoiceCallback_i* callback)
    : MixVoice_c(mixer, kSource, format.channels, flags, 0),
      m_sampleRate(format.samplesPerSec),
      m_maxRatio(maxRatio),
      m_callback(callback) {
    // The step depends on the mixer's rate and is worked out again whenever the ratio or the
    // source rate changes.
    UpdateStep();
}

// Step = ratio × sourceRate / mixerRate in 32.32. For example, 44100 Hz at ratio 1 into 48000 Hz
// gives 0.91875 × 2^32 ≈ 3946001203.
void MixSourceVoice_c::UpdateStep() {
    const f64 step = static_cast<f64>(m_ratio) * m_sampleRate / m_mixer->m_sampleRate;
    m_step = static_cast<u64>(std::llround(step * static_cast<f64>(kOne)));
}

bool MixSourceVoice_c::Start() {
    std::lock_guard<std::mutex> lock(m_mixer->m_lock);
    // Only toggles m_started; RenderBlock skips stopped voices, which keep their queue and
    // position.
    m_started = true;
    return true;
}

bool MixSourceVoice_c::Stop() {
    std::lock_guard<std::mutex> lock(m_mixer->m_lock);
    m_started = false;
    return true;
}

bool MixSourceVoice_c::IsStarted() const {
    std::lock_guard<std::mutex> lock(m_mixer->m_lock);
    return m_started;
}

// The play region is [playBegin, playEnd), where length 0 means to the end; the loop region must
// lie inside it and end after playBegin. For example, 1000 frames with playBegin 100 and loopCount
// 2 from 500 plays 100–1000, then 500–1000 twice.
bool MixSourceVoice_c::SubmitSourceBuffer(const MixBuffer_s& b) {
    const u32 frameBytes = m_channels * 2;
    const u32 frames = b.audioBytes / frameBytes;
    if (frames == 0 || !b.audioData) return false;
    QueuedBuffer_s q;
    q.buffer = b;
    q.position = b.playBegin;
    if (b.playBegin >= frames) return false;
    if (b.playLength > frames - b.playBegin) return false;
    q.playEnd = b.playLength ? b.playBegin + b.playLength : frames;
    q.loopsLeft = b.loopCount;
    q.loopBegin = q.loopEnd = 0;
    if (b.loopCount > 0) {
        // Loop counts above kMixMaxLoopCount fail unless equal to kMixLoopInfinite.
        if (b.loopCount > kMixMaxLoopCount && b.loopCount != kMixLoopInfinite) return false;
        if (b.loopBegin >= q.playEnd) return false;
        if (b.loopLength > q.playEnd - b.loopBegin) return false;
        q.loopBegin = b.loopBegin;
        q.loopEnd = b.loopLength ? b.loopBegin + b.loopLength : q.playEnd;
        if (q.loopEnd <= b.playBegin) return false;
    }
    std::lock_guard<std::mutex> lock(m_mixer->m_lock);
    // Queued buffers and buffers whose end is not yet reported share the capacity, which keeps the
    // pending ring from overflowing.
    if (m_queueCount + m_pendingCount >= kMixMaxQueuedBuffers) return false;
    m_queue[(m_queueHead + m_queueCount) % kMixMaxQueuedBuffers] = q;
    ++m_queueCount;
    return true;
}

// Pending ends are in finishing order. With all false, an end fires only once m_framesPlayed
// reaches the read count stamped at its last frame. Callbacks are made with the mixer lock held.
void MixSourceVoice_c::FirePendingEnds(bool all) {
    while (m_pendingCount > 0) {
        const PendingEnd_s& p = m_pending[m_pendingHead];
        if (!all && p.at > m_framesPlayed) break;
        // Copied before the head moves on, since the slot can then be reused.
        const PendingEnd_s end = p;
        m_pendingHead = (m_pendingHead + 1) % kMixMaxQueuedBuffers;
        --m_pendingCount;
        if (m_callback) {
            m_callback->OnBufferEnd(end.context);
            if (end.streamEnd) m_callback->OnStreamEnd();
        }
    }
}

// Drops queued buffers from newest to oldest and reports each with OnBufferEnd, never OnStreamEnd.
// Without keepCurrent, pending ends fire at once and read-ahead is discarded.
void MixSourceVoice_c::ClearQueueLocked(bool keepCurrent) {
    if (!keepCurrent) {
        // The frames read ahead go with the buffers: start again from silence.
        FirePendingEnds(true);
        m_carryCount = 0;
        m_fraction = 0;
    }
    // Keeps the head buffer only if there is one.
    const u32 keep = keepCurrent && m_queueCount > 0 ? 1 : 0;
    while (m_queueCount > keep) {
        const u32 last = (m_queueHead + m_queueCount - 1) % kMixMaxQueuedBuffers;
        void* context = m_queue[last].buffer.context;
        --m_queueCount;
        if (m_callback) m_callback->OnBufferEnd(context);
    }
}

bool MixSourceVoice_c::FlushSourceBuffers() {
    std::lock_guard<std::mutex> lock(m_mixer->m_lock);
    // A started voice keeps the buffer it is reading; a stopped one drops everything.
    ClearQueueLocked(m_started);
    return true;
}

MixVoiceState_s MixSourceVoice_c::GetState() const {
    std::lock_guard<std::mutex> lock(m_mixer->m_lock);
    MixVoiceState_s state;
    // Counts buffers not yet reported, so the current context may belong to a buffer already fully
    // read ahead.
    state.buffersQueued = m_queueCount + m_pendingCount;
    if (m_pendingCount > 0) state.currentBufferContext = m_pending[m_pendingHead].context;
    else if (m_queueCount > 0) state.currentBufferContext = m_queue[m_queueHead].buffer.context;
    // Source frames consumed by the resampler, not output frames.
    state.samplesPlayed = m_framesPlayed;
    return state;
}

bool MixSourceVoice_c::SetFrequencyRatio(f32 ratio) {
    if (!Finite(ratio)) return false;
    std::lock_guard<std::mutex> lock(m_mixer->m_lock);
    // Clamped to [0, m_maxRatio]; at 0 the step is 0 and the voice holds its interpolated sample.
    m_ratio = std::clamp(ratio, 0.0f, m_maxRatio);
    UpdateStep();
    return true;
}

f32 MixSourceVoice_c::GetFrequencyRatio() const {
    std::lock_guard<std::mutex> lock(m_mixer->m_lock);
    return m_ratio;
}

bool MixSourceVoice_c::SetSourceSampleRate(u32 sampleRate) {
    if (sampleRate < kMixMinSampleRate || sampleRate > kMixMaxSampleRate) return false;
    std::lock_guard<std::mutex> lock(m_mixer->m_lock);
    m_sampleRate = sampleRate;
    UpdateStep();
    return true;
}

u32 MixSourceVoice_c::GetSourceSampleRate() const {
    std::lock_guard<std::mutex> lock(m_mixer->m_lock);
    return m_sampleRate;
}

// Pulls count frames from the queue as floats and filters them before resampling. An empty queue
// gives silence but still advances m_framesRead, the read clock that pending ends are stamped
// with.
void MixSourceVoice_c::Fetch(f32* out, u32 count) {
    const u32 ch = m_channels;
    const bool filter = FilterActive();
    while (count > 0) {
        if (m_queueCount == 0) {
            std::fill(out, out + static_cast<size_t>(count) * ch, 0.0f);
            m_framesRead += count;
            return;
        }
        QueuedBuffer_s& q = m_queue[m_queueHead];
        // While loops remain, the segment ends at loopEnd; after that it ends at playEnd.
        const u32 end = q.loopsLeft > 0 ? q.loopEnd : q.playEnd;
        const u32 take = std::min(count, end - q.position);
        const u8* src = q.buffer.audioData + static_cast<size_t>(q.position) * ch * 2;
        const u32 samples = take * ch;
        for (u32 k = 0; k < samples; ++k) {
            i16 v;
            // memcpy reads the byte buffer without an aligned 16-bit access; samples are in host
            // byte order.
            std::memcpy(&v, src + 2 * k, 2);
            out[k] = static_cast<f32>(v) * kSampleScale;
        }
        if (filter) Filter(out, take);
        out += samples;
        count -= take;
        q.position += take;
        m_framesRead += take;
        if (q.position < end) continue;
        // An infinite loop never counts down.
        if (q.loopsLeft > 0) {
            if (q.loopsLeft != kMixLoopInfinite) --q.loopsLeft;
            q.position = q.loopBegin;
            continue;
        }
        // A finished buffer moves to the pending ring, stamped with the read count at its last
        // frame.
        PendingEnd_s& p = m_pending[(m_pendingHead + m_pendingCount) % kMixMaxQueuedBuffers];
        p.at = m_framesRead;
        p.context = q.buffer.context;
        p.streamEnd = (q.buffer.flags & kMixEndOfStream) != 0;
        ++m_pendingCount;
        m_queueHead = (m_queueHead + 1) % kMixMaxQueuedBuffers;
        --m_queueCount;
    }
}

// Output frame i sits at m_fraction + i·step, counted from the first carried frame, and
// interpolation needs frames idx and idx+1. Frames in [consumed, need) carry over to the next
// block. For example, step 0.5 over 4 frames gives lastPos 1.5, need 3, consumed 2 and one carried
// frame.
void MixSourceVoice_c::Process(u32 frames, f32* scratch, f32* block) {
    const u32 ch = m_channels;
    const u64 step = m_step;
    const u64 lastPos = m_fraction + static_cast<u64>(frames - 1) * step;
    const u64 endPos = m_fraction + static_cast<u64>(frames) * step;
    const u32 consumed = static_cast<u32>(endPos >> 32);
    // The max covers large steps, for example step 3 over 4 frames: need 11 but consumed 12.
    // Skipped frames are still fetched so the end stamps stay aligned.
    const u32 need = std::max(static_cast<u32>(lastPos >> 32) + 2, consumed);
    std::copy(m_carry, m_carry + m_carryCount * ch, scratch);
    if (need > m_carryCount) Fetch(scratch + m_carryCount * ch, need - m_carryCount);

    // At 1:1 with no fraction the frames are copied; the one extra fetched frame stays as carry.
    if (step == kOne && m_fraction == 0) {
        std::copy(scratch, scratch + static_cast<size_t>(frames) * ch, block);
    } else if (ch == 1) {
        u64 pos = m_fraction;
        for (u32 i = 0; i < frames; ++i, pos += step) {
            const u32 idx = static_cast<u32>(pos >> 32);
            // The low 32 bits of the position as a fraction in [0, 1).
            const f32 t = static_cast<f32>(static_cast<u32>(pos)) * (1.0f / 4294967296.0f);
            const f32 a = scratch[idx];
            block[i] = a + (scratch[idx + 1] - a) * t;
        }
    } else {
        u64 pos = m_fraction;
        for (u32 i = 0; i < frames; ++i, pos += step) {
            const u32 idx = static_cast<u32>(pos >> 32);
            const f32 t = static_cast<f32>(static_cast<u32>(pos)) * (1.0f / 4294967296.0f);
            const f32* a = scratch + 2 * idx;
            block[2 * i] = a[0] + (a[2] - a[0]) * t;
            block[2 * i + 1] = a[1] + (a[3] - a[1]) * t;
        }
    }

    m_carryCount = need - consumed;
    std::copy(scratch + static_cast<size_t>(consumed) * ch, scratch + static_cast<size_t>(need) * ch, m_carry);
    // Only the fraction is kept; the whole frames are dropped with the consumed scratch frames.
    m_fraction = endPos & (kOne - 1);
    // Ends fire before the block is mixed into the sends.
    m_framesPlayed += consumed;
    FirePendingEnds(false);
    MixToSends(block, frames);
}

// ---------------------------------------------------------------------------
// Mixer_c

Mixer_c::Mixer_c(u32 sampleRate) : m_sampleRate(std::clamp(sampleRate, kMixMinSampleRate, kMixMaxSampleRate)) {
    // The most source frames one block can need: the highest rate at the highest ratio.
    const f64 maxStep = static_cast<f64>(kMixMaxFrequencyRatio) * kMixMaxSampleRate / m_sampleRate;
    // Scratch must hold the carry plus the frames fetched at the largest step; block holds one
    // quantum of the widest voice.
    const size_t frames = static_cast<size_t>(std::ceil(maxStep * kMixMaxQuantum)) + 4;
    m_scratch.assign(frames * kMixMaxChannels, 0.0f);
    m_block.assign(static_cast<size_t>(kMixMaxQuantum) * kMixMaxChannels, 0.0f);
}

// Deletes every voice still registered, so pointers handed out earlier are dangling afterwards.
Mixer_c::~Mixer_c() {
    std::lock_guard<std::mutex> lock(m_lock);
    for (MixSourceVoice_c* v : m_sources) delete v;
    for (MixSubmixVoice_c* v : m_submixes) delete v;
    delete m_master;
}

u32 Mixer_c::GetOutputChannels() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_master ? m_master->m_channels : 0;
}

MixMasterVoice_c* Mixer_c::CreateMasteringVoice(u32 channels, u32 sampleRate, MixEffect_i* effect) {
    // One master per mixer, at the mixer's rate; an effect given here starts enabled.
    if (channels < 1 || channels > kMixMaxChannels || sampleRate != m_sampleRate) return nullptr;
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_master) return nullptr;
    m_master = new MixMasterVoice_c(this, MixVoice_c::kMaster, channels, 0, 0);
    m_master->m_effect = effect;
    m_master->m_effectEnabled = effect != nullptr;
    return m_master;
}

MixSubmixVoice_c* Mixer_c::CreateSubmixVoice(u32 channels, u32 sampleRate, u32 flags, u32 processingStage,
                                             const MixSend_s* sends, u32 sendCount, MixEffect_i* effect) {
    if (channels < 1 || channels > kMixMaxChannels || sampleRate != m_sampleRate) return nullptr;
    auto* voice = new MixSubmixVoice_c(this, MixVoice_c::kSubmix, channels, flags, processingStage);
    voice->m_effect = effect;
    voice->m_effectEnabled = effect != nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // upper_bound places the voice after others of the same stage, keeping the list sorted.
        // The voice is destroyed if routing fails.
        auto at = std::upper_bound(m_submixes.begin(), m_submixes.end(), processingStage,
                                   [](u32 stage, const MixSubmixVoice_c* v) { return stage < v->m_stage; });
        m_submixes.insert(at, voice);
    }
    if (!voice->SetOutputVoices(sends, sendCount)) {
        Destroy(voice);
        return nullptr;
    }
    return voice;
}

MixSourceVoice_c* Mixer_c::CreateSourceVoice(const WaveFormat_s& format, u32 flags, f32 maxFrequencyRatio,
                                             MixVoiceCallback_i* callback, const MixSend_s* sends, u32 sendCount) {
    // Only 16-bit PCM whose blockAlign equals channels × 2; the ratio cap matches what the scratch
    // size in the constructor assumes.
    if (format.formatTag != kWaveFormatPcm || format.bitsPerSample != 16) return nullptr;
    if (format.channels < 1 || format.channels > kMixMaxChannels || format.blockAlign != format.channels * 2)
        return nullptr;
    if (format.samplesPerSec < kMixMinSampleRate || format.samplesPerSec > kMixMaxSampleRate) return nullptr;
    if (!Finite(maxFrequencyRatio) || maxFrequencyRatio < 0.0f) return nullptr;
    const f32 ratio = std::min(maxFrequencyRatio, kMixMaxFrequencyRatio);
    auto* voice = new MixSourceVoice_c(this, format, flags, ratio, callback);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_sources.size() >= m_sourceLimit) {
            delete voice;
            return nullptr;
        }
        m_sources.push_back(voice);
    }
    if (!voice->SetOutputVoices(sends, sendCount)) {
        Destroy(voice);
        return nullptr;
    }
    return voice;
}

// Drops every send that targets voice, unregisters it and clears the master if it is the master.
// All of this runs under the lock, so a render never sees the voice half-removed. Null does
// nothing.
void Mixer_c::Destroy(MixVoice_c* voice) {
    if (!voice) return;
    std::lock_guard<std::mutex> lock(m_lock);
    auto drop = [voice](MixVoice_c* v) {
        auto& sends = v->m_sends;
        sends.erase(std::remove_if(sends.begin(), sends.end(), [voice](const MixVoice_c::Send_s& s) { return s.output == voice; }),
                    sends.end());
    };
    for (MixSourceVoice_c* v : m_sources) drop(v);
    for (MixSubmixVoice_c* v : m_submixes) drop(v);
    m_sources.erase(std::remove(m_sources.begin(), m_sources.end(), voice), m_sources.end());
    m_submixes.erase(std::remove(m_submixes.begin(), m_submixes.end(), voice), m_submixes.end());
    if (voice == m_master) m_master = nullptr;
    delete voice;
}

void Mixer_c::SetSourceVoiceLimit(u32 limit) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_sourceLimit = limit;
}

void Mixer_c::StartEngine() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_running = true;
}

void Mixer_c::StopEngine() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_running = false;
}

bool Mixer_c::IsEngineRunning() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_running;
}

// Called with the lock held and a master present; frames must not exceed kMixMaxQuantum. Order:
// clear the inputs, mix started sources, run submixes in stage order (filter, effect, sends), then
// the master.
void Mixer_c::RenderBlock(f32* out, u32 frames) {
    MixMasterVoice_c* master = m_master;
    const u32 outCh = master->m_channels;
    for (MixSubmixVoice_c* v : m_submixes) std::fill(v->m_input.begin(), v->m_input.begin() + frames * v->m_channels, 0.0f);
    std::fill(master->m_input.begin(), master->m_input.begin() + frames * outCh, 0.0f);

    for (MixSourceVoice_c* v : m_sources)
        if (v->m_started) v->Process(frames, m_scratch.data(), m_block.data());
    for (MixSubmixVoice_c* v : m_submixes) {
        f32* in = v->m_input.data();
        if (v->FilterActive()) v->Filter(in, frames);
        if (v->m_effect && v->m_effectEnabled) v->m_effect->Process(in, frames, v->m_channels);
        v->MixToSends(in, frames);
    }
    f32* in = master->m_input.data();
    if (master->m_effect && master->m_effectEnabled) master->m_effect->Process(in, frames, outCh);
    // Master output is its input × master volume × channel volume, with no matrix.
    for (u32 i = 0; i < frames; ++i)
        for (u32 c = 0; c < outCh; ++c) out[i * outCh + c] = in[i * outCh + c] * master->m_volume * master->m_channelVolumes[c];
}

// Without a master or while stopped, writes silence for kMixMaxChannels channels when no master
// exists. Works in quantum-sized blocks and zeroes any non-finite sample.
void Mixer_c::RenderFloat(f32* out, u32 frames) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_master || !m_running) {
        const u32 ch = m_master ? m_master->m_channels : kMixMaxChannels;
        std::fill(out, out + static_cast<size_t>(frames) * ch, 0.0f);
        return;
    }
    DenormalGuard guard;
    const u32 ch = m_master->m_channels;
    while (frames > 0) {
        const u32 n = std::min(frames, kMixMaxQuantum);
        RenderBlock(out, n);
        for (u32 k = 0; k < n * ch; ++k)
            if (!Finite(out[k])) out[k] = 0.0f;
        out += static_cast<size_t>(n) * ch;
        frames -= n;
    }
}

// Scales by 32768, clamps and rounds: 1.0 gives 32767 and -0.5 gives -16384. Infinities clamp to
// the limits; only NaN becomes 0.
void Mixer_c::Render(i16* out, u32 frames) {
    std::lock_guard<std::mutex> lock(m_lock);
    const u32 ch = m_master ? m_master->m_channels : kMixMaxChannels;
    if (!m_master || !m_running) {
        std::fill(out, out + static_cast<size_t>(frames) * ch, i16(0));
        return;
    }
    DenormalGuard guard;
    f32 block[kMixMaxQuantum * kMixMaxChannels];
    while (frames > 0) {
        const u32 n = std::min(frames, kMixMaxQuantum);
        RenderBlock(block, n);
        for (u32 k = 0; k < n * ch; ++k) {
            f32 v = block[k] * 32768.0f;
            v = v == v ? v : 0.0f;  // a NaN from an effect is silence
            v = std::min(std::max(v, -32768.0f), 32767.0f);
            out[k] = static_cast<i16>(std::lrint(v));
        }
        out += static_cast<size_t>(n) * ch;
        frames -= n;
    }
}

}  // namespace orm
