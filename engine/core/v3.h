// Three floats: points and directions in 3-D.
#pragma once
#include <cmath>

#include "engine/core/types.h"

namespace math {

struct v3 {
    f32 x = 0.0f, y = 0.0f, z = 0.0f;

    v3 operator+(const v3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    v3 operator-(const v3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    v3 operator*(f32 s) const { return {x * s, y * s, z * s}; }
    f32 Dot(const v3& o) const { return x * o.x + y * o.y + z * o.z; }
    // Euclidean length, the square root of the vector's dot product with itself.
    f32 Length() const { return std::sqrt(Dot(*this)); }
    // Right-handed cross product: the x axis crossed with the y axis gives the z axis, (0, 0, 1).
    v3 Cross(const v3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
};

}  // namespace math
