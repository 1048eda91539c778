/*
 * Implements the reverb. The constructor sizes the pre-delay, comb and allpass lines for the
 * sample rate. SetParameters checks and clamps an I3DL2 set, and Configure turns the stored values
 * into gains, tap positions, comb lengths, feedback and damping. Process runs each mono frame
 * through a damped room gain, the pre-delay line, four weighted early taps, eight parallel combs
 * and two allpasses in series. Configure must run after every parameter change, and it pulls comb
 * positions back inside the new lengths so the line contents survive the change.
 */
#include "engine/audio/mixer/reverb_effect.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orm {
namespace {

// Comb and allpass lengths at 44.1 kHz (mutually prime, 25-37 ms).
constexpr u32 kCombBase[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr u32 kAllpassBase[2] = {556, 441};
// Early reflection taps after the reflections delay, in seconds at full density.
constexpr f32 kTapTimes[4] = {0.0f, 0.0043f, 0.0097f, 0.0151f};
constexpr f32 kTapWeights[4] = {0.4f, 0.3f, 0.2f, 0.1f};
// The longest reflections delay plus the longest reverb delay, plus room for the last early tap
// (0.0151 s at full density).
constexpr f32 kMaxPreDelay = 0.3f + 0.1f + 0.02f;

// Millibels to amplitude: -600 mB gives 10^-0.3, about 0.501.
f32 MillibelsToGain(f32 mB) { return std::pow(10.0f, mB / 2000.0f); }

// Coefficient d of the one-pole low-pass y = (1 - d) x + d y whose gain at w
// (radians per sample) is r (unity at 0 Hz); 0 when r >= 1.
f32 OnePoleForGain(f32 r, f32 w) {
    if (r >= 1.0f) return 0.0f;
    r = std::max(r, 1e-4f);
    const f32 c = std::cos(w);
    const f32 a = 1.0f - r * r;
    const f32 b = 1.0f - r * r * c;
    if (a <= 0.0f) return 0.0f;
    // Solves a d² - 2b d + a = 0, which comes from setting the squared gain (1-d)²/(1 - 2d cos w +
    // d²) equal to r². The roots multiply to 1, so the smaller root is the stable one; the cap at
    // 0.999 keeps the pole inside the unit circle.
    const f32 disc = std::max(b * b - a * a, 0.0f);
    return std::clamp((b - std::sqrt(disc)) / a, 0.0f, 0.999f);
}

}  // namespace

MixReverbEffect_c::MixReverbEffect_c(u32 sampleRate) : m_sampleRate(std::max(sampleRate, 1000u)) {
    const f32 scale = static_cast<f32>(m_sampleRate) / 44100.0f;
    // The pre-delay line holds about 0.42 s of frames plus 2, so every tap fits.
    m_delay.assign(static_cast<size_t>(kMaxPreDelay * m_sampleRate) + 2, 0.0f);
    // Each comb line gets two extra entries. Configure treats size - 2 as the full-density length
    // and uses only a prefix of the line.
    for (int i = 0; i < 8; ++i) m_combs[i].line.assign(static_cast<size_t>(kCombBase[i] * scale) + 2, 0.0f);
    for (int i = 0; i < 2; ++i) m_allpasses[i].line.assign(static_cast<size_t>(kAllpassBase[i] * scale) + 1, 0.0f);
    // Derives the working values from the parameters as constructed, so they exist before any
    // SetParameters.
    Configure();
}

bool MixReverbEffect_c::SetParameters(const void* parameters, u32 size) {
    if (!parameters || size != sizeof(I3DL2Reverb_s)) return false;
    I3DL2Reverb_s p;
    std::memcpy(&p, parameters, sizeof(p));
    // Reads the twelve floats from room onward. A single non-finite one refuses the whole set
    // before anything is stored.
    const f32* values = &p.room;
    for (int i = 0; i < 12; ++i)
        if (!std::isfinite(values[i])) return false;
    p.room = std::clamp(p.room, -10000.0f, 0.0f);
    p.roomHF = std::clamp(p.roomHF, -10000.0f, 0.0f);
    p.roomRolloffFactor = std::clamp(p.roomRolloffFactor, 0.0f, 10.0f);
    p.decayTime = std::clamp(p.decayTime, 0.1f, 20.0f);
    p.decayHFRatio = std::clamp(p.decayHFRatio, 0.1f, 2.0f);
    p.reflections = std::clamp(p.reflections, -10000.0f, 1000.0f);
    p.reflectionsDelay = std::clamp(p.reflectionsDelay, 0.0f, 0.3f);
    p.reverb = std::clamp(p.reverb, -10000.0f, 2000.0f);
    p.reverbDelay = std::clamp(p.reverbDelay, 0.0f, 0.1f);
    p.diffusion = std::clamp(p.diffusion, 0.0f, 100.0f);
    p.density = std::clamp(p.density, 0.0f, 100.0f);
    p.hfReference = std::clamp(p.hfReference, 20.0f, 20000.0f);
    m_parameters = p;
    Configure();
    return true;
}

void MixReverbEffect_c::Configure() {
    const I3DL2Reverb_s& p = m_parameters;
    const f32 rate = static_cast<f32>(m_sampleRate);
    // hfReference is capped at 0.49 of the rate to keep w below pi; 5000 Hz at 44100 gives w of
    // about 0.712.
    const f32 w = 2.0f * 3.14159265f * std::min(p.hfReference, 0.49f * rate) / rate;
    m_roomGain = MillibelsToGain(p.room);
    m_roomDamp = OnePoleForGain(MillibelsToGain(p.roomHF), w);
    m_reflectionsGain = MillibelsToGain(p.reflections);
    m_reverbGain = MillibelsToGain(p.reverb);
    // Full diffusion (100) gives an allpass coefficient of 0.6.
    m_diffusion = 0.6f * p.diffusion / 100.0f;
    const f32 spread = 0.25f + 0.75f * p.density / 100.0f;
    const u32 maxTap = static_cast<u32>(m_delay.size()) - 1;
    for (int i = 0; i < 4; ++i)
        m_reflectionTaps[i] = std::min(static_cast<u32>((p.reflectionsDelay + kTapTimes[i] * spread) * rate), maxTap);
    m_lateTap = std::min(static_cast<u32>((p.reflectionsDelay + p.reverbDelay) * rate), maxTap);
    const f32 combScale = 0.5f + 0.5f * p.density / 100.0f;
    for (int i = 0; i < 8; ++i) {
        Comb_s& c = m_combs[i];
        // Density scales the combs to 0.5 to 1.0 of their length; at density 0 and 44.1 kHz, the
        // first comb uses 558 frames.
        const u32 length = std::clamp(static_cast<u32>(static_cast<f32>(c.line.size() - 2) * combScale), 1u,
                                      static_cast<u32>(c.line.size()));
        m_combLength[i] = length;
        // A comb that shrank below its position restarts at 0 rather than indexing past its
        // length.
        if (c.pos >= length) c.pos = 0;
        // 60 dB down after the decay time; the high frequencies after decay time x ratio.
        const f32 passes = p.decayTime * rate / static_cast<f32>(length);
        // Gives -60 dB after the decay time. Example: 1.49 s with 1116 frames at 44.1 kHz makes
        // about 58.9 passes and a feedback of about 0.889.
        c.feedback = std::pow(10.0f, -3.0f / passes);
        // The ratio is capped at 1, so high frequencies never decay slower than low ones; at a
        // ratio of 1 or more, damp is 0.
        const f32 hfFeedback = std::pow(10.0f, -3.0f / (passes * std::min(p.decayHFRatio, 1.0f)));
        c.damp = OnePoleForGain(hfFeedback / c.feedback, w);
    }
}

// Clears line contents and filter states but keeps positions and derived values.
void MixReverbEffect_c::Reset() {
    std::fill(m_delay.begin(), m_delay.end(), 0.0f);
    for (Comb_s& c : m_combs) {
        std::fill(c.line.begin(), c.line.end(), 0.0f);
        c.state = 0.0f;
    }
    for (Allpass_s& a : m_allpasses) std::fill(a.line.begin(), a.line.end(), 0.0f);
    m_roomState = 0.0f;
}

void MixReverbEffect_c::Process(f32* samples, u32 frames, u32 channels) {
    if (channels != 1) return;
    const u32 delaySize = static_cast<u32>(m_delay.size());
    f32 combIn[8];
    for (int i = 0; i < 8; ++i) {
        // Equal late energy whatever the decay: a longer decay is a longer, quieter tail.
        const f32 g = m_combs[i].feedback;
        // The factor sqrt(1 - g²) evens out each comb's output energy, and 0.35355339 is
        // 1/sqrt(8), which shares that energy over the eight combs.
        combIn[i] = m_reverbGain * std::sqrt(std::max(1.0f - g * g, 0.0f)) * 0.35355339f;
    }
    for (u32 n = 0; n < frames; ++n) {
        const f32 x = samples[n] * m_roomGain;
        m_roomState = x + (m_roomState - x) * m_roomDamp;
        // The frame is written before the taps are read, so a tap of 0 returns the current input.
        m_delay[m_delayPos] = m_roomState;
        auto tap = [&](u32 back) { return m_delay[(m_delayPos + delaySize - back) % delaySize]; };
        f32 early = 0.0f;
        for (int i = 0; i < 4; ++i) early += tap(m_reflectionTaps[i]) * kTapWeights[i];
        early *= m_reflectionsGain;
        const f32 lateIn = tap(m_lateTap);
        f32 late = 0.0f;
        for (int i = 0; i < 8; ++i) {
            Comb_s& c = m_combs[i];
            const f32 y = c.line[c.pos];
            // The damping low-pass sits in the feedback path, so each pass loses more
            // high-frequency energy.
            c.state = y + (c.state - y) * c.damp;
            c.line[c.pos] = lateIn * combIn[i] + c.state * c.feedback;
            // Wraps at the configured length, not at the line size.
            if (++c.pos >= m_combLength[i]) c.pos = 0;
            late += y;
        }
        for (Allpass_s& a : m_allpasses) {
            const f32 buffered = a.line[a.pos];
            // The allpass output is the delayed value minus the input, and the line stores the
            // input plus the delayed value times the diffusion.
            const f32 out = buffered - late;
            a.line[a.pos] = late + buffered * m_diffusion;
            if (++a.pos >= a.line.size()) a.pos = 0;
            late = out;
        }
        if (++m_delayPos >= delaySize) m_delayPos = 0;
        // Replaces the input with the wet signal only.
        samples[n] = early + late;
    }
}

}  // namespace orm
