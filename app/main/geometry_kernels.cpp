/*
 * Float routines on Vec2 for segment, box, circle, polygon and capsule tests. Each is a pure
 * function that returns by value or through the optional hit pointer, and every division sits
 * behind a guard on a near-zero length or denominator. SegmentIntersectsAabb reduces each box edge
 * to a SegmentIntersectsSegment call.
 */
#include "app/main/geometry_kernels.h"

#include <cmath>
#include <utility>

namespace {

f32 Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
Vec2 Sub(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 Add(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
Vec2 Mul(Vec2 a, f32 s) { return {a.x * s, a.y * s}; }
Vec2 Div(Vec2 a, f32 s) { return {a.x / s, a.y / s}; }
f32 Length(Vec2 a) { return std::sqrt(Dot(a, a)); }

}  // namespace

bool SegmentIntersectsSegment(Vec2 p1, Vec2 p2, Vec2 q1, Vec2 q2, Vec2* hit) {
    const f32 dx = p2.x - p1.x, dy = p2.y - p1.y;
    const f32 den = (q2.x - q1.x) * dy - (q2.y - q1.y) * dx;
    if (std::fabs(den) < 1e-6f) return false;
    // s/den and t/den are the crossing's parameters along q and along p; they are held in 0-1 by
    // comparing with den rather than dividing. Example: p (0,0)-(2,0) and q (1,-1)-(1,1) give den
    // -4, s -2, t -2 and hit (1, 0).
    const f32 s = (q1.y - p1.y) * dx - (q1.x - p1.x) * dy;
    const f32 t = (q1.y - p1.y) * (q2.x - q1.x) - (q1.x - p1.x) * (q2.y - q1.y);
    if (den > 0) {
        if (s < 0 || s > den || t < 0 || t > den) return false;
    } else {
        if (s > 0 || s < den || t > 0 || t < den) return false;
    }
    if (hit) *hit = {p1.x + (t / den) * dx, p1.y + (t / den) * dy};
    return true;
}

bool SegmentIntersectsAabb(Vec2 a, Vec2 b, Vec2 start, Vec2 end, Vec2* hit) {
    Vec2 s = start, e = end;
    if (e.x < s.x) std::swap(s, e);
    // An edge is tried only when the segment's x range strictly spans that edge's line. The swap
    // below reorders the ends by y for the horizontal edges.
    if (s.x < a.x && a.x < e.x && SegmentIntersectsSegment(s, e, {a.x, a.y}, {a.x, b.y}, hit)) return true;
    if (s.x < b.x && b.x < e.x && SegmentIntersectsSegment(s, e, {b.x, b.y}, {b.x, a.y}, hit)) return true;
    if (e.y < s.y) std::swap(s, e);
    if (s.y < a.y && a.y < e.y && SegmentIntersectsSegment(s, e, {a.x, a.y}, {b.x, a.y}, hit)) return true;
    if (s.y < b.y && b.y < e.y && SegmentIntersectsSegment(s, e, {a.x, b.y}, {b.x, b.y}, hit)) return true;
    return false;
}

bool SegmentIntersectsCircle(Vec2 a, Vec2 b, Vec2 o, f32 r) {
    const Vec2 d = Sub(b, a);
    const f32 g = r * r;
    const Vec2 ao = Sub(o, a);
    const bool inside = g >= Dot(ao, ao);
    const f32 dd = Dot(d, d);
    if (dd < 1e-6f) return inside;
    const f32 l = Dot(ao, d);
    // f is the foot of the perpendicular from o. When it lies before a or past b, that end decides
    // the answer.
    const Vec2 f = Add(a, Mul(d, l / dd));
    const Vec2 fo = Sub(f, o);
    if (g < Dot(fo, fo)) return false;
    if (l < 0) return inside;
    const Vec2 ob = Sub(o, b);
    if (Dot(ob, d) > 0) return g >= Dot(ob, ob);
    return true;
}

bool PointInPolygon(Vec2 p, const Vec2* points, i32 count) {
    if (count < 3) return false;
    bool inside = false;
    Vec2 u = points[count - 1];
    for (i32 i = 0; i < count; ++i) {
        const Vec2 v = points[i];
        const bool a = p.y <= u.y, b = p.y <= v.y;
        // Toggles for each edge straddling p's height that crosses to the right of p. u starts at
        // the last corner so that the ring is closed.
        if (a != b && b == ((v.y - p.y) * (u.x - v.x) >= (v.x - p.x) * (u.y - v.y))) inside = !inside;
        u = v;
    }
    return inside;
}

f32 MovingPointCircleTime(Vec2 p, Vec2 v, Vec2 o, f32 r) {
    const f32 h = Length(v);
    const Vec2 e = Sub(o, p);
    const f32 l = Dot(e, e);
    if (h >= 1e-7f) {
        // c is the distance along the motion to the closest approach. Example: p (0,0), v (10,0),
        // o (5,0) and r 1 give (5 - 1 - 1e-4) / 10, about 0.4.
        const f32 c = Dot(Div(v, h), e);
        if (c >= r) {
            if (c > h + r || r * r < l - c * c) return -1.0f;
            return (c - std::sqrt(r * r - (l - c * c)) - 1e-4f) / h;
        }
    }
    return r * r > l ? 0.0f : -1.0f;
}

Vec2 SeparatePointFromCapsule(Vec2 a, Vec2 b, Vec2 p, f32 r) {
    const Vec2 ab = Sub(b, a);
    const f32 len = Length(ab);
    if (len < 1e-4f) return r > Length(Sub(p, a)) ? Vec2{1, 1} : Vec2{0, 0};
    const f32 k = Dot(Sub(p, a), ab) / (len * len);
    const Vec2 f = Add(a, Mul(ab, k));
    const f32 fp = Length(Sub(f, p));
    if (fp > r) return {0, 0};
    if (k > 1 + r / len || k < -r / len) return {0, 0};
    auto pushOut = [&](Vec2 c) -> Vec2 {
        const f32 q = Length(Sub(p, c));
        if (r < q || q == 0) return {0, 0};
        return Add(Sub(c, p), Mul(Div(Sub(p, c), q), r));
    };
    if (k < 0) return pushOut(a);
    if (k > 1) return pushOut(b);
    if (fp == 0) return {0, 0};
    // Example: a (0,0), b (10,0), p (5,0.5) and r 1 give k 0.5, fp 0.5 and the push (0, 0.5),
    // which lifts p to the surface at (5, 1).
    return Add(Sub(f, p), Mul(Div(Sub(p, f), fp), r));
}

Vec2 ClosestSegmentPoint(Vec2 a, Vec2 b, Vec2 p) {
    // This test also catches a equal to b, so the division below never sees a zero length.
    if (Dot(Sub(b, a), Sub(p, a)) <= 0) return a;
    const Vec2 w = Sub(a, b);
    const f32 t = Dot(Sub(p, b), w);
    if (t <= 0) return b;
    return Add(b, Mul(w, t / Dot(w, w)));
}
