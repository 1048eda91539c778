// The mixer's reverb: a mono effect driven by the I3DL2 reverb values. Early
// reflections are taps of a pre-delay line; the late reverb is eight damped
// feedback combs (their feedback set by the decay time, their damping by the
// high-frequency ratio) followed by allpass diffusers. It outputs the wet
// signal only.
#pragma once
#include <vector>

#include "engine/audio/i3dl2_reverb.h"
#include "engine/audio/mixer/mixer.h"

namespace orm {

class MixReverbEffect_c : public MixEffect_i {
public:
    explicit MixReverbEffect_c(u32 sampleRate);

    // Mono only; other channel counts pass through unchanged.
    void Process(f32* samples, u32 frames, u32 channels) override;
    // An I3DL2Reverb_s; values are clamped to the I3DL2 ranges, a non-finite
    // one refuses the whole set.
    bool SetParameters(const void* parameters, u32 size) override;
    void Reset() override;

    const I3DL2Reverb_s& GetParameters() const { return m_parameters; }

private:
    struct Comb_s {
        std::vector<f32> line;
        u32 pos = 0;
        f32 feedback = 0.0f;
        f32 damp = 0.0f;
        f32 state = 0.0f;
    };
    struct Allpass_s {
        std::vector<f32> line;
        u32 pos = 0;
    };

    void Configure();

    u32 m_sampleRate;
    I3DL2Reverb_s m_parameters;
    // Derived values.
    f32 m_roomGain = 0.0f;
    f32 m_roomDamp = 0.0f;
    f32 m_reflectionsGain = 0.0f;
    f32 m_reverbGain = 0.0f;
    f32 m_diffusion = 0.0f;
    u32 m_reflectionTaps[4] = {};
    u32 m_lateTap = 0;
    u32 m_combLength[8] = {};
    // State.
    f32 m_roomState = 0.0f;
    std::vector<f32> m_delay;
    u32 m_delayPos = 0;
    Comb_s m_combs[8];
    Allpass_s m_allpasses[2];
};

}  // namespace orm
