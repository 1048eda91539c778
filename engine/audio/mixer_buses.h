// The buses of the mixer back end: a filter bus is a stereo submix voice with a
// state-variable filter and a volume; the master bus is the mixer's master
// voice with the tap effect, which offers every mixed block to the device's tap
// hook; a reverb bus is a mono submix voice with the mixer's reverb.
#pragma once
#include "engine/audio/audio_resource.h"
#include "engine/audio/mixer/mixer.h"
#include "engine/audio/mixer/reverb_effect.h"

namespace orm {

class AudioDevice_c;

// Passes the master voice's samples through unchanged, calling the device's
// tap hook with each block (floats: 4 bytes a sample).
class MixerTap_c : public MixEffect_i {
public:
    explicit MixerTap_c(const AudioDevice_c* device) : m_device(device) {}
    void Process(f32* samples, u32 frames, u32 channels) override;

private:
    const AudioDevice_c* m_device;
};

// The filter kind's mixer filter type (low-pass for anything unknown).
MixFilterType_e MixFilterTypeOf(i32 kind);

class MixerFilterBus_c : public FilterBus_c {
public:
    MixerFilterBus_c(Mixer_c* mixer, i32 id, const FilterBusParams_s& params);
    ~MixerFilterBus_c() override;
    void ConnectVoice(Voice_c* voice, u32 flags) override;
    MixVoice_c* GetPlatformVoice() const override { return m_voice; }
    void ConnectOutput(ResourceRef<Bus_c> bus, u32 flags) override;
    void ApplyFilter(f32 volume, f32 frequency, f32 oneOverQ) override;
    void ReleasePlatformVoice() override;
    i32 GetFilterKind() const { return m_kind; }

private:
    MixSubmixVoice_c* m_voice = nullptr;
    i32 m_kind;
};

class MixerMasterBus_c : public MasterBus_c {
public:
    MixerMasterBus_c(Mixer_c* mixer, const AudioDevice_c* device);
    ~MixerMasterBus_c() override;
    void ConnectVoice(Voice_c* voice, u32 flags) override;
    MixVoice_c* GetPlatformVoice() const override { return m_voice; }
    void ApplyVolume(f32 volume) override;
    void ReleasePlatformVoice() override;

private:
    MixMasterVoice_c* m_voice = nullptr;
    MixerTap_c* m_tap;
};

class MixerReverbBus_c : public ReverbBus_c {
public:
    static constexpr f32 kFilterOneOverQ = 1.4992504f;

    MixerReverbBus_c(Mixer_c* mixer, i32 id, const ReverbBusParams_s& params);
    ~MixerReverbBus_c() override;
    // Two sends: the master voice (dry) and the reverb (wet).
    void ConnectVoice(Voice_c* voice, u32 flags) override;
    MixVoice_c* GetPlatformVoice() const override { return m_voice; }
    void ConnectOutput(ResourceRef<Bus_c> bus, u32 flags) override;
    void ApplyReverb(const ReverbBusParams_s& params) override;
    void ApplyFilter(f32 frequency, u32 word) override;
    void ApplyVolume(f32 volume) override;
    void ReleasePlatformVoice() override;
    // The values as last applied.
    const I3DL2Reverb_s& GetReverb() const { return m_reverb; }

private:
    Mixer_c* m_mixer;
    I3DL2Reverb_s m_reverb;
    MixReverbEffect_c* m_effect;
    MixSubmixVoice_c* m_voice = nullptr;
};

}  // namespace orm
