// Editable 2-D polygons: an ordered list of points with a closed flag and a
// cached bounding box, with containment, overlap and crossing tests,
// orientation repair, nearest-point queries, perimeter and area, removal of
// self-crossing loops, corner smoothing and conversion into splines.
//
// Geometry is in 32-bit floats, counter-clockwise with y up. The "ring" of a
// polygon is every edge (v[i], v[(i + 1) mod n]), the closing edge included,
// whatever the closed flag says; operations that respect the flag say so.
#pragma once
#include <atomic>
#include <vector>

#include "engine/common/handle.h"
#include "engine/common/native_memory.h"
#include "engine/core/types.h"
#include "engine/core/v4.h"

namespace varrow_misc {

// A vertex slot: x and y, then two words that are copied with the slot and
// never read. The triangulator, the walker and the display library read
// vertex arrays with this 16-byte stride.
struct PolygonVertex {
    f32 x = 0.0f, y = 0.0f;
    u32 extra[2] = {0, 0};
};
static_assert(sizeof(PolygonVertex) == 16, "vertex slots are 16 bytes");

struct Point2 {
    f32 x = 0.0f, y = 0.0f;
};

// The even-odd crossing test of p against the ring of count vertex slots,
// starting with the edge (v[count - 1], v[0]); false for fewer than 3.
bool PointInPolygon(const Point2& p, const PolygonVertex* vertices, i32 count);

// Whether segments a->b and s->t cross (touching at an end counts; parallel
// and collinear segments, |denominator| < 1e-6, never do); the crossing point
// goes to at when given.
bool SegmentsCross(const Point2& a, const Point2& b, const Point2& s, const Point2& t, Point2* at = nullptr);

// Box of count vertex slots: (0, 0)-(0, 0) for none.
void ComputeBoundingBox2d(const PolygonVertex* vertices, i32 count, math::v4& min, math::v4& max);

class Polygon2d : public common::StrongHandledObject<Polygon2d, true, false> {
public:
    Polygon2d() = default;
    ~Polygon2d() override = default;

    // Change its length through the methods below: walkers keep an index of
    // the chains they hold by it (EnterChain).
    std::vector<PolygonVertex> vertices;
    bool closed = true;
    bool boundsDirty = false;
    math::v4 boundsMin;
    math::v4 boundsMax;

    i32 Count() const { return i32(vertices.size()); }
    Point2 At(i32 i) const { return {vertices[size_t(i)].x, vertices[size_t(i)].y}; }

    void AddVertex(const PolygonVertex& vertex);
    void AddVertex(f32 x, f32 y);
    // Removes the last vertex; false when there is none.
    bool PopVertex();
    // No vertices, a zero box, closed.
    void Clear();

    void UpdateBoundingBox();
    // Refreshes the box when it is stale.
    void RefreshBoundingBox() {
        if (boundsDirty) UpdateBoundingBox();
    }

    bool IsInside(const Point2& p);
    bool IsOverlapBounds(const Point2& min, const Point2& max);
    bool IsIntersectPolygon(Polygon2d& other);
    bool IsSelfIntersecting() const;

    bool IsClockwise() const;
    // Reverses a clockwise polygon; true when it did.
    bool FixClockwiseNess();
    // Drops neighbours within the tolerance of the vertex kept before them and a
    // last vertex within it of the first; returns the neighbours dropped.
    i32 FixDuplicatePoints(f32 tolerance);

    void Translate(const Point2& offset);
    void Scale(const Point2& scale, const Point2& centre);

    // The nearest vertex (the first of equals), -1 when empty.
    i32 FindClosestPointIndex(const Point2& p) const;
    // The vertex of lowest score for a walker at p heading along dir; index -1
    // and the largest finite float when empty.
    void FindClosestPointAngularInfo(const Point2& p, const Point2& dir, f32 side, f32 angleWeight,
                                     f32 turnWeight, i32& index, f32& score) const;
    // Distance to the nearest edge (n edges when closed, n - 1 when open), 1e9
    // without an edge.
    f32 FindClosestEdgeDistance(const Point2& p) const;

    Point2 ComputeAverageCenter() const;
    // The path length from vertex from to vertex to along the ring (the whole
    // ring when they are equal). Both must lie in 0..n-1.
    f32 ComputeCircumference(i32 from, i32 to) const;
    // Twice the enclosed area.
    f32 ComputeSurface() const;

    // Cuts the loops that self-crossings make, keeping the shorter (or the
    // longer) side each time; returns the number of cuts.
    i32 ClipIntersectingParts(bool keepLonger);
    // Corner cutting: each pass puts the midpoints of the edges between the
    // fixed first and last vertices (one vertex more a pass). Nothing below 3
    // vertices.
    void Smooth(i32 iterations);

    // The 12-vertex diagonal cross of the script's NewPolygon2dDummy.
    void MakeDummy(const Point2& centre, f32 size, bool isClosed);

    // A walker's chain takes the polygon in and lets it go. While any chain
    // holds it, each change of its vertex count through the methods above
    // moves ChainedCountEdits() on, which tells the walkers that their index
    // of the chain is stale.
    void EnterChain() { ++m_chains; }
    void LeaveChain() { --m_chains; }
    static u64 ChainedCountEdits() { return s_chainedCountEdits.load(std::memory_order_relaxed); }

private:
    void CountChanged() {
        if (m_chains > 0) s_chainedCountEdits.fetch_add(1, std::memory_order_relaxed);
    }

    static inline std::atomic<u64> s_chainedCountEdits{0};
    i32 m_chains = 0;
    // Charges the vertices (native_memory.h) after their room changed.
    void Charge() { m_charge.Set(common::CapacityBytes(vertices)); }

    common::NativeCharge m_charge;
};

}  // namespace varrow_misc
