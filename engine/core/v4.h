// Four floats: positions, directions and velocities in 3-D (w unused by most
// callers).
#pragma once
#include <cmath>

#include "engine/core/types.h"

namespace math {

struct v4 {
    f32 x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;

    v4 operator-(const v4& o) const { return {x - o.x, y - o.y, z - o.z, 0.0f}; }
    f32 Dot3(const v4& o) const { return x * o.x + y * o.y + z * o.z; }
    f32 Length3() const { return std::sqrt(Dot3(*this)); }
    // this x o, on x, y and z.
    v4 Cross3(const v4& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x, 0.0f}; }
};

}  // namespace math
