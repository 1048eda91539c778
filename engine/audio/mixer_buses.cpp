/*
 * Backs the device's buses with mixer voices. A filter bus is a stereo submix at stage 1 with its
 * own filter. A reverb bus is a mono submix at stage 0 carrying a reverb effect. The master bus is
 * the mastering voice, whose effect hands the final mix to the device's tap hook. ConnectVoice
 * replaces a voice's sends and ConnectOutput replaces a bus's sends. A submix may only send to a
 * later stage or the master, so a reverb bus may feed a filter bus but not the reverse.
 */
#include "engine/audio/mixer_buses.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_device.h"
#include "engine/audio/voice.h"

namespace orm {
namespace {

constexpr u32 kBusRate = 44100;

// Makes the voice's source voice send to the given voices only.
void RouteVoice(Voice_c* voice, MixVoice_c* const* outputs, u32 count) {
    MixVoice_c* source = voice ? voice->GetPlatformVoice() : nullptr;
    if (!source) return;
    MixSend_s sends[2];
    u32 n = 0;
    // At most two sends are taken, and null outputs are skipped. When every output is null the
    // voice keeps its old sends.
    for (u32 i = 0; i < count && n < 2; ++i)
        if (outputs[i]) sends[n++] = {kMixSendUseFilter, outputs[i]};
    if (n > 0) source->SetOutputVoices(sends, n);
}

template <typename V>
void DestroyVoice(V*& voice) {
    // The pointer is nulled, so a second release does nothing.
    if (voice) voice->DestroyVoice();
    voice = nullptr;
}

void RouteBus(MixVoice_c* from, ResourceRef<Bus_c> bus) {
    MixVoice_c* to = bus ? bus->GetPlatformVoice() : nullptr;
    if (!from || !to) return;
    const MixSend_s send{kMixSendUseFilter, to};
    // The result is not checked: a refused send, such as one to an earlier stage, leaves the old
    // routing in place.
    from->SetOutputVoices(&send, 1);
}

}  // namespace

void MixerTap_c::Process(f32* samples, u32 frames, u32 channels) {
    // Passes the master voice's block to the device's tap hook when one is set. With no device or
    // no hook, the block goes on as it was.
    if (AudioTapHook_t hook = m_device ? m_device->GetTapHook() : nullptr) hook(samples, frames, channels, 4);
}

MixFilterType_e MixFilterTypeOf(i32 kind) {
    switch (kind) {
        case kAudioHighPass: return kMixHighPass;
        case kAudioBandPass: return kMixBandPass;
        // Every other kind, notch included, becomes a low-pass.
        default: return kMixLowPass;
    }
}

// ---------------------------------------------------------------------------
// Filter bus

MixerFilterBus_c::MixerFilterBus_c(Mixer_c* mixer, i32 id, const FilterBusParams_s& params)
    : FilterBus_c(id), m_kind(params.kind) {
    MixVoice_c* master = mixer ? mixer->GetMasterVoice() : nullptr;
    if (master) {
        const MixSend_s send{0, master};
        // kMixVoiceUseFilter is needed for SetFilterParameters to work on this voice.
        m_voice = mixer->CreateSubmixVoice(2, kBusRate, kMixVoiceUseFilter, 1, &send, 1, nullptr);
    }
    // Does nothing when no voice was made because there is no master voice.
    ApplyFilter(params.volume, params.frequency, params.oneOverQ);
}

MixerFilterBus_c::~MixerFilterBus_c() { ReleasePlatformVoice(); }

void MixerFilterBus_c::ReleasePlatformVoice() { DestroyVoice(m_voice); }

void MixerFilterBus_c::ConnectVoice(Voice_c* voice, u32 flags) {
    (void)flags;
    MixVoice_c* out = m_voice;
    RouteVoice(voice, &out, 1);
}

void MixerFilterBus_c::ConnectOutput(ResourceRef<Bus_c> bus, u32 flags) {
    (void)flags;
    RouteBus(m_voice, std::move(bus));
}

void MixerFilterBus_c::ApplyFilter(f32 volume, f32 frequency, f32 oneOverQ) {
    if (!m_voice) return;
    MixFilterParameters_s p;
    p.type = MixFilterTypeOf(m_kind);
    // For example, 5000 Hz gives 2 sin(pi x 5000 / 44100), about 0.697; a sixth of the rate or
    // more gives 1.0.
    p.frequency = MixCutoffFrequencyToRadians(frequency, kBusRate);
    p.oneOverQ = oneOverQ;
    m_voice->SetFilterParameters(p);
    m_voice->SetVolume(volume);
}

// ---------------------------------------------------------------------------
// Master bus

MixerMasterBus_c::MixerMasterBus_c(Mixer_c* mixer, const AudioDevice_c* device) : m_tap(new MixerTap_c(device)) {
    if (mixer) m_voice = mixer->CreateMasteringVoice(2, kBusRate, m_tap);
}

MixerMasterBus_c::~MixerMasterBus_c() {
    ReleasePlatformVoice();
    // The tap is deleted only after the voice that runs it is gone.
    delete m_tap;
}

void MixerMasterBus_c::ReleasePlatformVoice() { DestroyVoice(m_voice); }

void MixerMasterBus_c::ConnectVoice(Voice_c* voice, u32 flags) {
    (void)flags;
    MixVoice_c* out = m_voice;
    RouteVoice(voice, &out, 1);
}

void MixerMasterBus_c::ApplyVolume(f32 volume) {
    if (m_voice) m_voice->SetVolume(volume);
}

// ---------------------------------------------------------------------------
// Reverb bus

MixerReverbBus_c::MixerReverbBus_c(Mixer_c* mixer, i32 id, const ReverbBusParams_s& params)
    : ReverbBus_c(id), m_mixer(mixer), m_effect(new MixReverbEffect_c(kBusRate)) {
    MixVoice_c* master = mixer ? mixer->GetMasterVoice() : nullptr;
    if (master) {
        const MixSend_s send{0, master};
        // ApplyReverb, below, sets the effect's values and enables it.
        m_voice = mixer->CreateSubmixVoice(1, kBusRate, kMixVoiceUseFilter, 0, &send, 1, m_effect);
    }
    ApplyReverb(params);
}

MixerReverbBus_c::~MixerReverbBus_c() {
    ReleasePlatformVoice();
    delete m_effect;
}

void MixerReverbBus_c::ReleasePlatformVoice() { DestroyVoice(m_voice); }

void MixerReverbBus_c::ConnectVoice(Voice_c* voice, u32 flags) {
    (void)flags;
    // The voice sends dry to the master and wet to the reverb. With no reverb voice, both entries
    // are null and the routing is left alone.
    MixVoice_c* outputs[2] = {m_voice ? m_mixer->GetMasterVoice() : nullptr, m_voice};
    RouteVoice(voice, outputs, 2);
}

void MixerReverbBus_c::ConnectOutput(ResourceRef<Bus_c> bus, u32 flags) {
    (void)flags;
    RouteBus(m_voice, std::move(bus));
}

void MixerReverbBus_c::ApplyReverb(const ReverbBusParams_s& params) {
    if (!m_voice) return;
    I3DL2Reverb_s r = params.reverb;
    // The level values are whole millibels (a non-finite value is refused below).
    for (f32* level : {&r.room, &r.roomHF, &r.reflections, &r.reverb})
        if (std::isfinite(*level)) *level = std::trunc(std::clamp(*level, -1e6f, 1e6f));
    // The stored copy is updated only when the set is accepted, and it holds the clamped values.
    if (m_voice->SetEffectParameters(0, &r, sizeof(r))) m_reverb = m_effect->GetParameters();
    m_voice->EnableEffect(0);
}

void MixerReverbBus_c::ApplyFilter(f32 frequency, u32 word) {
    (void)word;
    if (!m_voice) return;
    MixFilterParameters_s p;
    p.type = kMixLowPass;
    p.frequency = MixCutoffFrequencyToRadians(frequency, kBusRate);
    // The Q is fixed, and the word argument is ignored.
    p.oneOverQ = kFilterOneOverQ;
    m_voice->SetFilterParameters(p);
}

void MixerReverbBus_c::ApplyVolume(f32 volume) {
    if (m_voice) m_voice->SetVolume(volume);
}

}  // namespace orm
