/*
 * Lends mixer source voices and takes them back, reusing an idle one with the same tag and channel
 * count before creating another. The callbacks run on the mixing thread and report to the voice
 * through the slot's atomics.
 */
#include "engine/audio/source_voice_pool.h"

namespace orm {

void SourceVoiceCallback_c::OnBufferEnd(void* context) {
    (void)context;  // no context is ever submitted
    // A streamed slot counts each finished buffer for the voice's refills; for a memory slot, a
    // buffer end means playback is over.
    if (m_slot->streamed.load(std::memory_order_relaxed)) m_slot->finishedBuffers.fetch_add(1, std::memory_order_acq_rel);
    else m_slot->playing.store(false, std::memory_order_release);
}

void SourceVoiceCallback_c::OnStreamEnd() { m_slot->playing.store(false, std::memory_order_release); }

SourceVoiceSlot_s* SourceVoicePool_c::Acquire(const WaveFormat_s& format, bool streamed, f32 maxFrequencyRatio) {
    MixVoice_c* master = m_mixer ? m_mixer->GetMasterVoice() : nullptr;
    if (!master) return nullptr;
    const MixSend_s send{0, master};
    SourceVoiceSlot_s* slot = nullptr;
    for (size_t i = 0; i < m_idle.size(); ++i) {
        SourceVoiceSlot_s* s = m_idle[i];
        if (s->format.formatTag == format.formatTag && s->format.channels == format.channels) {
            slot = s;
            // Swap-and-pop removal takes constant time and does not keep the idle order.
            m_idle[i] = m_idle.back();
            m_idle.pop_back();
            break;
        }
    }
    if (slot) {
        // Stopped and emptied before it changes hands.
        slot->voice->Stop();
        slot->voice->FlushSourceBuffers();
    } else {
        slot = new SourceVoiceSlot_s();
        // A new voice sends only to the master voice, with its filter enabled and the caller's
        // maximum frequency ratio.
        slot->voice = m_mixer->CreateSourceVoice(format, kMixVoiceUseFilter, maxFrequencyRatio, &slot->callback, &send, 1);
        if (!slot->voice) {
            delete slot;
            return nullptr;
        }
        slot->format = format;
    }
    slot->streamed.store(streamed, std::memory_order_relaxed);
    slot->finishedBuffers.store(0, std::memory_order_relaxed);
    slot->playing.store(false, std::memory_order_relaxed);
    // A reused slot may have played another rate, so the rate is always set. If the mixer refuses
    // it, the slot goes back to the idle list instead of being destroyed.
    if (!slot->voice->SetSourceSampleRate(format.samplesPerSec)) {
        m_idle.push_back(slot);
        return nullptr;
    }
    // Sends and filter are reset because a bus's ConnectVoice or the voice's filter may have
    // changed them while the slot was lent.
    slot->voice->SetOutputVoices(&send, 1);
    slot->voice->SetFilterParameters(MixFilterParameters_s{});
    return slot;
}

void SourceVoicePool_c::Release(SourceVoiceSlot_s* slot) {
    if (slot) m_idle.push_back(slot);
}

void SourceVoicePool_c::DestroyAll() {
    // Only idle slots are destroyed; a slot still lent out is untouched.
    for (SourceVoiceSlot_s* slot : m_idle) {
        slot->voice->Stop();
        slot->voice->FlushSourceBuffers();
        slot->voice->DestroyVoice();
        delete slot;
    }
    m_idle.clear();
}

}  // namespace orm
