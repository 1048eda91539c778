// The seeded integer-hash random source of the tile world and the tile
// drawer. Every draw advances the caller's seed by one, so a sequence of draws
// depends only on the seed and their order.
#pragma once
#include "engine/core/types.h"

namespace kiln {

class HashNoiseRandom {
public:
    // The hash of a seed value: a 31-bit integer.
    static u32 Hash(i32 seed)
    {
        const u32 n = u32(seed);
        const u32 m = n ^ (n << 13);
        return (m * (m * m * 15731u + 789221u) - 771171059u) & 0x7FFFFFFFu;
    }
    // The float of a hash value, in [0, 1].
    static f32 ToFloat(u32 v)
    {
        const f32 r = 1.0f - f32(i32(v)) / 1073741824.0f;
        return (r + 1.0f) * 0.5f;
    }
    // A float in [0, 1]; advances seed.
    static f32 Next(i32& seed)
    {
        seed = i32(u32(seed) + 1u);
        return ToFloat(Hash(seed));
    }
    // floor(Next x (hi + 1 - lo) + lo) clamped to [lo, hi].
    static i32 NextInt(i32& seed, i32 lo, i32 hi) { return ScaleToInt(Next(seed), lo, hi); }
    static i32 ScaleToInt(f32 r, i32 lo, i32 hi);
    // n draws of NextInt(seed, 0, hi) into out (0 <= hi < 2^24), four at a time.
    static void NextIndices(i32& seed, i32 hi, i32 n, i32* out);
};

}  // namespace kiln
