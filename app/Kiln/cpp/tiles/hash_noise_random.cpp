#include "app/Kiln/cpp/tiles/hash_noise_random.h"

#include <algorithm>
#include <cmath>

namespace kiln {

i32 HashNoiseRandom::ScaleToInt(f32 r, i32 lo, i32 hi)
{
    const f32 span = f32(i64(hi) + 1 - i64(lo));
    const f32 v = std::floor(r * span + f32(lo));
    i32 n;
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

}  // namespace kiln
