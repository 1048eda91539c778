// The random draws of the visual effects: the engine's integer noise of an
// increasing counter, mapped to (0, 1]. The same counter sequence gives the same
// draws, so an effect repeats exactly for the same calls.
#pragma once
#include "engine/core/random.h"

namespace kiln {

// The unit value of noise counter n: ((1 - h * 2^-30) + 1) * 0.5, in float.
inline f32 EffectNoiseUnit(i32 n) { return (orm::IntegerNoise(n) + 1.0f) * 0.5f; }

// Advances the counter (wrapping) and returns the unit value of its new value.
inline f32 NextEffectNoiseUnit(i32& counter) {
    counter = static_cast<i32>(static_cast<u32>(counter) + 1u);
    return EffectNoiseUnit(counter);
}

}  // namespace kiln
