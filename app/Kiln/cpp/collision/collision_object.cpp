/*
 * Implements the geometry behind collision objects: segment primitives against segments, boxes and
 * circles, the placing of an object's shape in the world, and the pairwise intersection and
 * containment tests. A shape setter stores local parameters in m_a and m_b and zeroes the world
 * shape and bounds. UpdateWorldShape must therefore run after any change of shape, position,
 * offset or angle and before a test, because the tests read only the world shape and the stored
 * radius. Intersect and Inside take their test from a nine-entry table indexed by the two kinds.
 */
#include "app/Kiln/cpp/collision/collision_object.h"

#include <algorithm>
#include <cmath>

namespace kiln {

namespace {

// The next collision object's id; it wraps as an unsigned count would.
u32 g_nextCollisionObjectId = 0x80000000u;

Vec2 Sub(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }

f32 DistanceSq(Vec2 a, Vec2 b)
{
    const f32 dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Each ratio N / D within [0, 1], tested without dividing.
bool WithinUnit(f32 n, f32 d) { return d > 0.0f ? (n >= 0.0f && n <= d) : (n <= 0.0f && n >= d); }

}  // namespace

// Solves a0 + s·da = b0 + t·db with 2D cross products: d is the cross of the two directions, n1/d
// is t on B and n2/d is s on A, and both must lie in [0, 1]. Example: A (0,0)→(2,0) and B
// (1,-1)→(1,1) give d = -4 and n1 = n2 = -2, so s = t = 0.5 and they cross at (1,0).
bool SegmentsIntersect(Vec2 a0, Vec2 a1, Vec2 b0, Vec2 b1)
{
    const Vec2 da = Sub(a1, a0), db = Sub(b1, b0), e = Sub(b0, a0);
    const f32 d = db.x * da.y - db.y * da.x;
    if (!(std::fabs(d) >= 1e-6f)) return false;
    const f32 n1 = e.y * da.x - e.x * da.y;
    const f32 n2 = e.y * db.x - e.x * db.y;
    return WithinUnit(n1, d) && WithinUnit(n2, d);
}

bool SegmentIntersectsAabb(Vec2 boxMin, Vec2 boxMax, Vec2 start, Vec2 end)
{
    const f32 loX = std::min(start.x, end.x), hiX = std::max(start.x, end.x);
    const f32 loY = std::min(start.y, end.y), hiY = std::max(start.y, end.y);
    // Only an edge whose line lies strictly between the segment's two ends on that axis can be
    // crossed, so the others are skipped before the SegmentsIntersect call.
    for (f32 x : {boxMin.x, boxMax.x})
        if (x > loX && x < hiX && SegmentsIntersect(start, end, {x, boxMin.y}, {x, boxMax.y})) return true;
    for (f32 y : {boxMin.y, boxMax.y})
        if (y > loY && y < hiY && SegmentsIntersect(start, end, {boxMin.x, y}, {boxMax.x, y})) return true;
    return false;
}

// Finds the segment point nearest the centre by projecting onto the segment, and uses an end
// instead when the parameter t falls outside [0, 1]. Example: (0,0)→(4,0) with centre (2,3) and
// radius 3 gives t = 0.5, foot (2,0) and distance squared 9, which passes because the boundary
// counts.
bool SegmentIntersectsCircle(Vec2 start, Vec2 end, Vec2 centre, f32 radius)
{
    const f32 rr = radius * radius;
    const Vec2 d = Sub(end, start);
    const f32 lengthSq = d.x * d.x + d.y * d.y;
    if (lengthSq < 1e-6f * 1e-6f) return DistanceSq(start, centre) <= rr;
    const Vec2 toCentre = Sub(centre, start);
    const f32 t = (toCentre.x * d.x + toCentre.y * d.y) / lengthSq;
    if (t < 0.0f) return DistanceSq(start, centre) <= rr;
    if (t > 1.0f) return DistanceSq(end, centre) <= rr;
    const Vec2 foot{start.x + d.x * t, start.y + d.y * t};
    return DistanceSq(foot, centre) <= rr;
}

// The counter is unsigned, so its increment wraps rather than overflowing; the cast makes the
// first id the smallest i32.
CollisionObject::CollisionObject() : m_uniqueId(i32(g_nextCollisionObjectId++)) {}

void CollisionObject::SetAABB(f32 width, f32 height)
{
    m_a = {width, height};
    m_b = {width * 0.5f, height * 0.5f};
    m_kind = kCollisionShapeBox;
    m_world = {};
    m_boundsMin = m_boundsMax = {};
}

void CollisionObject::SetCircle(f32 radius)
{
    m_a = {radius, radius * radius};
    m_b = {};
    m_kind = kCollisionShapeCircle;
    m_world = {};
    m_boundsMin = m_boundsMax = {};
}

void CollisionObject::SetSegment(Vec2 start, Vec2 end)
{
    m_a = start;
    m_b = end;
    m_kind = kCollisionShapeSegment;
    m_world = {};
    m_boundsMin = m_boundsMax = {};
}

void CollisionObject::UpdateWorldShape()
{
    // Only the offset is turned by the angle, not the shape, so a box stays axis-aligned. Example:
    // pos (5,5), offset (1,0) and angle pi/2 give w of about (5,6), and half extents (2,1) then
    // give the box (3,5)-(7,7).
    Vec2 turned = m_offset;
    if (m_angle != 0.0f) {
        const f32 s = std::sin(m_angle), c = std::cos(m_angle);
        turned = {m_offset.x * c - m_offset.y * s, m_offset.x * s + m_offset.y * c};
    }
    const Vec2 w{m_pos.x + turned.x, m_pos.y + turned.y};
    m_worldPos = w;
    // m_world holds the min and max corners for a box, the centre followed by zeros for a circle,
    // and both world ends for a segment; an object without a shape keeps its world shape and
    // bounds.
    switch (m_kind) {
        case kCollisionShapeBox:
            m_world = {w.x - m_b.x, w.y - m_b.y, w.x + m_b.x, w.y + m_b.y};
            m_boundsMin = {m_world.x, m_world.y};
            m_boundsMax = {m_world.z, m_world.w};
            break;
        case kCollisionShapeCircle:
            m_world = {w.x, w.y, 0, 0};
            m_boundsMin = {w.x - m_a.x, w.y - m_a.x};
            m_boundsMax = {w.x + m_a.x, w.y + m_a.x};
            break;
        case kCollisionShapeSegment:
            m_world = {w.x + m_a.x, w.y + m_a.y, w.x + m_b.x, w.y + m_b.y};
            m_boundsMin = {std::min(m_world.x, m_world.z), std::min(m_world.y, m_world.w)};
            m_boundsMax = {std::max(m_world.x, m_world.z), std::max(m_world.y, m_world.w)};
            break;
        default: break;
    }
}

bool CollisionObject::HasCollisionWith(const CollisionObject& other) const
{
    return std::find(m_collided.begin(), m_collided.end(), other.m_uniqueId) != m_collided.end();
}

void CollisionObject::Release()
{
    m_gameObject.Release();
    // Swapping with an empty vector frees the storage, which clear alone would keep; bit 0 of
    // m_flags is the disabled flag that IsEnabled reads.
    std::vector<i32>().swap(m_collided);
    m_flags |= 1;
}

namespace {

using Obj = CollisionObject;

Vec2 BoxMin(const Obj& o) { return {o.GetWorldShape().x, o.GetWorldShape().y}; }
Vec2 BoxMax(const Obj& o) { return {o.GetWorldShape().z, o.GetWorldShape().w}; }
Vec2 Centre(const Obj& o) { return {o.GetWorldShape().x, o.GetWorldShape().y}; }
f32 Radius(const Obj& o) { return o.GetParamA().x; }
f32 RadiusSq(const Obj& o) { return o.GetParamA().y; }
Vec2 Start(const Obj& o) { return {o.GetWorldShape().x, o.GetWorldShape().y}; }
Vec2 End(const Obj& o) { return {o.GetWorldShape().z, o.GetWorldShape().w}; }

bool BoxBox(const Obj& a, const Obj& b)
{
    return BoxMax(b).x >= BoxMin(a).x && BoxMax(a).x >= BoxMin(b).x && BoxMax(b).y >= BoxMin(a).y &&
           BoxMax(a).y >= BoxMin(b).y;
}
bool BoxCircle(const Obj& box, const Obj& circle)
{
    const Vec2 c = Centre(circle);
    // Clamping the centre into the box gives the box point nearest to it. Example: box (0,0)-(2,2)
    // and a circle at (4,1) with radius 2 give p = (2,1) and distance squared 4, so the two touch
    // and count as intersecting.
    const Vec2 p{std::clamp(c.x, BoxMin(box).x, BoxMax(box).x), std::clamp(c.y, BoxMin(box).y, BoxMax(box).y)};
    return DistanceSq(p, c) <= RadiusSq(circle);
}
bool CircleCircle(const Obj& a, const Obj& b)
{
    const f32 r = Radius(a) + Radius(b);
    return r * r >= DistanceSq(Centre(a), Centre(b));
}
bool BoxSegment(const Obj& box, const Obj& s) { return SegmentIntersectsAabb(BoxMin(box), BoxMax(box), Start(s), End(s)); }
bool CircleSegment(const Obj& c, const Obj& s) { return SegmentIntersectsCircle(Start(s), End(s), Centre(c), Radius(c)); }
bool SegmentSegment(const Obj& a, const Obj& b) { return SegmentsIntersect(Start(a), End(a), Start(b), End(b)); }

bool PointInBox(const Obj& box, Vec2 p)
{
    return p.x >= BoxMin(box).x && p.x <= BoxMax(box).x && p.y >= BoxMin(box).y && p.y <= BoxMax(box).y;
}
bool PointInCircle(const Obj& c, Vec2 p) { return DistanceSq(p, Centre(c)) <= RadiusSq(c); }

bool BoxInBox(const Obj& a, const Obj& b)
{
    return BoxMin(b).x >= BoxMin(a).x && BoxMin(b).y >= BoxMin(a).y && BoxMax(a).x >= BoxMax(b).x &&
           BoxMax(a).y >= BoxMax(b).y;
}
bool CircleInBox(const Obj& box, const Obj& c)
{
    const Vec2 p = Centre(c);
    const f32 r = Radius(c);
    // Requires the circle's bounding square to lie inside the box, which for an axis-aligned box
    // is the same as the circle lying inside.
    return BoxMin(box).x <= p.x - r && BoxMin(box).y <= p.y - r && p.x + r <= BoxMax(box).x && p.y + r <= BoxMax(box).y;
}
bool SegmentInBox(const Obj& box, const Obj& s) { return PointInBox(box, Start(s)) && PointInBox(box, End(s)); }
bool BoxInCircle(const Obj& c, const Obj& box)
{
    const Vec2 lo = BoxMin(box), hi = BoxMax(box);
    return PointInCircle(c, lo) && PointInCircle(c, {lo.x, hi.y}) && PointInCircle(c, hi) &&
           PointInCircle(c, {hi.x, lo.y});
}
bool CircleInCircle(const Obj& a, const Obj& b)
{
    const f32 r = Radius(a) - Radius(b);
    return r * r >= DistanceSq(Centre(a), Centre(b));
}
bool SegmentInCircle(const Obj& c, const Obj& s) { return PointInCircle(c, Start(s)) && PointInCircle(c, End(s)); }
bool Never(const Obj&, const Obj&) { return false; }

using PairTest = bool (*)(const Obj&, const Obj&);

// The index is first kind times three plus second kind; entries whose first kind is the higher one
// swap the arguments for the shared test. Example: segment (2) against circle (1) is entry 7,
// which calls CircleSegment(circle, segment).
const PairTest kIntersectTests[9] = {
    &BoxBox,
    &BoxCircle,
    &BoxSegment,
    +[](const Obj& c, const Obj& b) { return BoxCircle(b, c); },
    &CircleCircle,
    &CircleSegment,
    +[](const Obj& s, const Obj& b) { return BoxSegment(b, s); },
    +[](const Obj& s, const Obj& c) { return CircleSegment(c, s); },
    &SegmentSegment,
};

const PairTest kInsideTests[9] = {
    &BoxInBox, &CircleInBox, &SegmentInBox, &BoxInCircle, &CircleInCircle, &SegmentInCircle, &Never, &Never, &Never,
};

bool HasShape(const Obj& o) { return o.GetKind() >= 0 && o.GetKind() <= 2; }

}  // namespace

bool CollisionObject::Intersect(const CollisionObject& first, const CollisionObject& second)
{
    if (!HasShape(first) || !HasShape(second)) return false;
    return kIntersectTests[first.GetKind() * 3 + second.GetKind()](first, second);
}

bool CollisionObject::Inside(const CollisionObject& first, const CollisionObject& second)
{
    if (!HasShape(first) || !HasShape(second)) return false;
    return kInsideTests[first.GetKind() * 3 + second.GetKind()](first, second);
}

}  // namespace kiln
