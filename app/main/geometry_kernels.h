// 2-D geometry kernels of the global script library, also called by native
// collision code. Only x and y of the vectors are used.
#pragma once
#include "engine/core/types.h"

struct Vec2 {
    f32 x = 0, y = 0;
};

// The crossing of segment p1-p2 with segment q1-q2 (ends included); false
// for parallel segments (|den| < 1e-6) or no crossing.
bool SegmentIntersectsSegment(Vec2 p1, Vec2 p2, Vec2 q1, Vec2 q2, Vec2* hit);
// The first box edge the segment crosses, in the fixed order: the vertical
// edge through a, the one through b, the horizontal edge through a, the one
// through b (not the nearest hit).
bool SegmentIntersectsAabb(Vec2 a, Vec2 b, Vec2 start, Vec2 end, Vec2* hit);
// Whether the segment a-b touches the circle of centre o and radius r.
bool SegmentIntersectsCircle(Vec2 a, Vec2 b, Vec2 o, f32 r);
// Even-odd containment; false for fewer than 3 points.
bool PointInPolygon(Vec2 p, const Vec2* points, i32 count);
// The fraction of the motion v from p travelled before touching the circle
// (1e-4 short of it); 0 from inside, -1 when it never touches.
f32 MovingPointCircleTime(Vec2 p, Vec2 v, Vec2 o, f32 r);
// The vector that moves p out to the surface of the capsule a-b of radius r;
// (0, 0) when p is outside.
Vec2 SeparatePointFromCapsule(Vec2 a, Vec2 b, Vec2 p, f32 r);
// The point of segment a-b nearest to p.
Vec2 ClosestSegmentPoint(Vec2 a, Vec2 b, Vec2 p);
