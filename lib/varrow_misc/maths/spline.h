// Splines of 3-D points over three node kinds: straight segments
// (LinearSplineNode), a Catmull-Rom curve through the nodes (CatmullSplineNode)
// and cubic Bezier segments with in and out handles (BezierSplineNode).
//
// Node i's segment runs to node i + 1, and from the last node back to node 0
// when the spline is closed; the last node of an open spline has no segment.
// Init measures every segment (1,001 single-precision steps for the curved
// kinds) and shares the normalised time 0..1 out by length. Editing nodes
// rebuilds nothing: callers run Init. Everything is in 32-bit floats.
#pragma once
#include <vector>

#include "engine/common/handle.h"
#include "engine/common/native_memory.h"
#include "engine/core/types.h"
#include "engine/core/v3.h"
#include "engine/core/v4.h"

namespace varrow_misc {

template <class Node>
class Spline;

// The fields every node kind starts with, in this order.
template <class Node>
struct SplineNodeFields {
    f32 startTime = 0.0f;   // normalised time at which the segment starts
    f32 timeSpan = 0.0f;    // the segment's share of the normalised time
    f32 length = 0.0f;      // arc length of the segment
    Spline<Node>* owner = nullptr;
    i32 index = -1;         // place in the owner's nodes
    math::v4 position;      // w is carried but never used

    math::v3 Position() const { return {position.x, position.y, position.z}; }
};

struct LinearSplineNode : SplineNodeFields<LinearSplineNode> {
    math::v4 direction;  // unit direction of the segment
    math::v4 segment;    // from this node to the next

    void Rebuild();
    math::v3 Evaluate(f32 t) const;
};

struct CatmullSplineNode : SplineNodeFields<CatmullSplineNode> {
    math::v4 direction;

    void Rebuild();
    math::v3 Evaluate(f32 t) const;
};

struct BezierSplineNode : SplineNodeFields<BezierSplineNode> {
    math::v4 inHandle;   // offset from position to the control point before the node
    math::v4 outHandle;  // offset from position to the control point after the node
    math::v4 direction;

    void Rebuild();
    math::v3 Evaluate(f32 t) const;
};

template <class Node>
class Spline : public common::StrongHandledObject<Spline<Node>, true, false> {
public:
    static constexpr u32 kClosed = 1;

    // Room for count nodes when count > 0.
    explicit Spline(i32 count = 0);
    ~Spline() override = default;

    std::vector<Node> nodes;
    u32 flags = 0;
    f32 totalLength = 0.0f;

    i32 Count() const { return i32(nodes.size()); }
    bool IsClosed() const { return (flags & kClosed) != 0; }
    void SetClosed(bool closed) { flags = closed ? (flags | kClosed) : (flags & ~kClosed); }

    // Node index mod n on a closed spline; on an open one the node, or null
    // past the end.
    const Node* NodeAt(u32 index) const;

    // Appends a copy of the record as a new node (owner and index set); returns
    // its index.
    i32 AddNode(const Node& record);
    i32 AddNode(const math::v4& position);
    // Inserts a copy of the record at index (an index at or past the count
    // appends); later nodes move up. Returns the index used.
    i32 InsertNode(const Node& record, u32 index);
    // Removes node index (at or past the last node: the last node); false on
    // a spline without nodes.
    bool RemoveNode(u32 index);
    // No nodes, total length 0; the room is kept.
    void RemoveAllNodes();

    // Renumbers the nodes, rebuilds each and shares out the time. Returns the
    // node count.
    i32 Init();

    math::v3 PositionAtTime(f32 t) const;
    // The node whose span holds t (clamped to 0..1), or -1.
    i32 NodeIndexByTime(f32 t) const;
    // The time nearest the point, searched from `from` while below `to` and
    // then refined; not clamped.
    f32 NearTime(const math::v3& point, f32 from, f32 to) const;
    // Distance of the spline from a point and from the line through origin
    // along direction, each with the time where it is reached.
    void DistanceFromPoint(const math::v3& point, f32& distance, f32& time) const;
    void DistanceFromRay(const math::v3& origin, const math::v3& direction, f32& distance, f32& time) const;
    // The point of node index's segment at local time t.
    math::v3 NodePoint(i32 index, f32 t) const { return nodes[size_t(index)].Evaluate(t); }

    // Linear splines: every position moved by the offset (w set to 0).
    void Move(const math::v3& offset);

    // Step count of the curved kinds' length sums (t += 0.001 while t <= 0.999999).
    static i32 LengthStepCount();

private:
    void Grow();

    common::NativeCharge m_charge;  // the room for nodes (native_memory.h)
};

using LinearSpline = Spline<LinearSplineNode>;
using CatmullSpline = Spline<CatmullSplineNode>;
using BezierSpline = Spline<BezierSplineNode>;

extern template class Spline<LinearSplineNode>;
extern template class Spline<CatmullSplineNode>;
extern template class Spline<BezierSplineNode>;

// Most nodes a spline made from a length step may get.
constexpr i32 kMaxSampledSplineNodes = 1000000;

// Samples a Catmull-Rom spline of total length L by length into an open linear
// spline: a node at lengths 0, step, 2 step, ... while below L and one at the
// end, then Init; no nodes when L is not above 0. False, out untouched, when
// step is not above 0 (or not a number) or would give more than
// kMaxSampledSplineNodes nodes.
bool SampleByLength(const CatmullSpline& source, f32 step, common::StrongHandle<LinearSpline>& out);

}  // namespace varrow_misc
