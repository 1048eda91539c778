// The uniform Catmull-Rom segment: the curve from P1 (t = 0) to P2 (t = 1)
// that leaves P1 along (P2 - P0) / 2 and reaches P2 along (P3 - P1) / 2.
// Everything is in single precision; the spline types, the script's CatmullRom
// functions and the power-cable drawer all evaluate it through this header, so
// they give the same bits for the same points.
#pragma once
#include "engine/core/v3.h"

namespace varrow_misc {

// The segment with its polynomial's coefficients worked out once:
// 0.5 (2 P1 + (P2 - P0) t + (2 P0 - 5 P1 + 4 P2 - P3) t^2 + (3 P1 - P0 - 3 P2 + P3) t^3).
struct CatmullRomSegment {
    math::v3 a, b, c, d;

    CatmullRomSegment(const math::v3& p0, const math::v3& p1, const math::v3& p2, const math::v3& p3)
        : a(Term0(p1)), b(p2 - p0), c(Term2(p0, p1, p2, p3)), d(Term3(p0, p1, p2, p3)) {}

    // The point at t, with t^2 and t^3 given (t * t and t * t * t).
    math::v3 At(f32 t, f32 t2, f32 t3) const {
        return {0.5f * (a.x + b.x * t + c.x * t2 + d.x * t3), 0.5f * (a.y + b.y * t + c.y * t2 + d.y * t3),
                0.5f * (a.z + b.z * t + c.z * t2 + d.z * t3)};
    }
    math::v3 At(f32 t) const {
        const f32 t2 = t * t;
        return At(t, t2, t2 * t);
    }

private:
    static math::v3 Term0(const math::v3& p1) { return {2.0f * p1.x, 2.0f * p1.y, 2.0f * p1.z}; }
    static f32 Term2(f32 p0, f32 p1, f32 p2, f32 p3) { return 2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3; }
    static f32 Term3(f32 p0, f32 p1, f32 p2, f32 p3) { return 3.0f * p1 - p0 - 3.0f * p2 + p3; }
    static math::v3 Term2(const math::v3& p0, const math::v3& p1, const math::v3& p2, const math::v3& p3) {
        return {Term2(p0.x, p1.x, p2.x, p3.x), Term2(p0.y, p1.y, p2.y, p3.y), Term2(p0.z, p1.z, p2.z, p3.z)};
    }
    static math::v3 Term3(const math::v3& p0, const math::v3& p1, const math::v3& p2, const math::v3& p3) {
        return {Term3(p0.x, p1.x, p2.x, p3.x), Term3(p0.y, p1.y, p2.y, p3.y), Term3(p0.z, p1.z, p2.z, p3.z)};
    }
};

// The point at t of the segment from P1 to P2.
inline math::v3 CatmullRomPoint(f32 t, const math::v3& p0, const math::v3& p1, const math::v3& p2,
                                const math::v3& p3) {
    return CatmullRomSegment(p0, p1, p2, p3).At(t);
}

}  // namespace varrow_misc
