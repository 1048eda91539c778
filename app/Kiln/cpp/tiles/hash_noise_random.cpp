/*
 * Maps hash-based random values to integers. ScaleToInt sends a value r to the inclusive range
 * lo..hi. NextIndices writes n indices in 0..hi into out, taken from the n seeds after seed, and
 * then advances seed by n.
 */
#include "app/Kiln/cpp/tiles/hash_noise_random.h"

#include <algorithm>
#include <cmath>

namespace kiln {

i32 HashNoiseRandom::ScaleToInt(f32 r, i32 lo, i32 hi)
{
    // Widening to i64 keeps hi + 1 - lo from overflowing when the range spans all of i32.
    const f32 span = f32(i64(hi) + 1 - i64(lo));
    const f32 v = std::floor(r * span + f32(lo));
    i32 n;
    // NaN and out-of-range values saturate before the cast, which would otherwise be undefined.
    // The clamp then brings r = 1 back into range: lo 0, hi 3 gives 4, then 3.
    if (std::isnan(v))
        n = lo;
    else if (v >= 2147483648.0f)
        n = 2147483647;
    else if (v <= -2147483648.0f)
        n = -2147483647 - 1;
    else
        n = i32(v);
    return std::clamp(n, lo, std::max(lo, hi));
}

void HashNoiseRandom::NextIndices(i32& seed, i32 hi, i32 n, i32* out)
{
    // The same operations in the same order as Next and NextInt, lane by
    // lane. For lo = 0 the product r x (hi + 1) is never negative, so its
    // floor is its truncation.
    using U4 = u32 __attribute__((vector_size(16)));
    using I4 = i32 __attribute__((vector_size(16)));
    using F4 = f32 __attribute__((vector_size(16)));
    const u32 first = u32(seed);
    const f32 span = f32(i64(hi) + 1);
    i32 k = 0;
    for (; k + 4 <= n; k += 4) {
        const u32 s = first + u32(k) + 1u;
        const U4 v = U4{s, s + 1u, s + 2u, s + 3u};
        const U4 m = v ^ (v << 13);
        const U4 h = (m * (m * m * 15731u + 789221u) - 771171059u) & 0x7FFFFFFFu;
        const F4 f = __builtin_convertvector(I4(h), F4);
        // r lies in (0, 1], so r x span can reach hi + 1, which the comparison below lowers to hi.
        const F4 r = ((1.0f - f / 1073741824.0f) + 1.0f) * 0.5f;
        const I4 index = __builtin_convertvector(r * span, I4);
        const I4 top = I4{hi, hi, hi, hi};
        const I4 clamped = index < top ? index : top;
        __builtin_memcpy(out + k, &clamped, sizeof(clamped));
    }
    // The scalar loop covers the last n mod 4 seeds.
    for (; k < n; ++k) {
        const i32 index = i32(ToFloat(Hash(i32(first + u32(k) + 1u))) * span);
        out[k] = index < hi ? index : hi;
    }
    // The seed advances by n, or stays unchanged when n is not positive.
    seed = i32(first + u32(n > 0 ? n : 0));
}

}  // namespace kiln
