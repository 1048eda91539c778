/*
 * Builds and queries linear, Catmull-Rom and cubic Bezier curves in 3D, all held in one
 * Spline<Node> container. Nodes are appended or inserted into a vector, and each node keeps its
 * index and a pointer to its owner. Init has every node Rebuild its direction and segment length
 * from its neighbours' positions. It then gives each node a share of the 0..1 time range in
 * proportion to that length. PositionAtTime maps a global time to one node's local Evaluate, and
 * the nearest-point searches and SampleByLength all go through it, so Init has to run after nodes
 * are added, removed or edited. Curve lengths are sums of chord lengths over one shared table of
 * local times, built once.
 */
#include "lib/varrow_misc/maths/spline.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "lib/varrow_misc/maths/catmull_rom.h"

namespace varrow_misc {

namespace {

// Capacity of the step table arrays; the 1,001 steps the table takes fit below it.
constexpr i32 kMaxLengthSteps = 1024;
// Coarse samples of NearTime: a start far outside 0..1 must not sample for ever.
constexpr i32 kMaxNearTimeSamples = 1000000;

// Xyz drops w and Xyz0 sets it to 0, so offsets and directions stored as v4 carry w = 0.
math::v3 Xyz(const math::v4& v) { return {v.x, v.y, v.z}; }
math::v4 Xyz0(const math::v3& v) { return {v.x, v.y, v.z, 0.0f}; }

f32 DistanceSquared(const math::v3& a, const math::v3& b) {
    const f32 dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// (1/sqrt 3, 1/sqrt 3, 1/sqrt 3): the direction of a node with nothing to point at.
math::v4 DefaultDirection() {
    const f32 k = 1.0f / std::sqrt(3.0f);
    return {k, k, k, 0.0f};
}

// d divided by its length, or zero when it has none.
math::v4 UnitOrZero(const math::v3& d) {
    const f32 length = d.Length();
    if (length > 0.0f) return {d.x / length, d.y / length, d.z / length, 0.0f};
    return {};
}

// The cubic Bernstein weights at t: s^3, 3 s^2 t, 3 s t^2, t^3 with s = 1 - t.
struct BezierWeights {
    f32 w0, w1, w2, w3;
    // Example: t = 0.5 gives 0.125, 0.375, 0.375, 0.125; the four weights always sum to 1 because
    // they are the terms of (s + t)^3.
    explicit BezierWeights(f32 t) {
        const f32 s = 1.0f - t;
        w0 = s * s * s;
        w1 = 3.0f * s * s * t;
        w2 = 3.0f * s * t * t;
        w3 = t * t * t;
    }
};

// The local times of the length sums, t = t + 0.001 in single precision while
// t <= 0.999999 (1,001 steps, the last just past 1), with the powers and weights
// the curve evaluations take at them, worked out once.
struct LengthSteps {
    i32 count = 0;
    f32 t[kMaxLengthSteps], t2[kMaxLengthSteps], t3[kMaxLengthSteps];
    f32 w0[kMaxLengthSteps], w1[kMaxLengthSteps], w2[kMaxLengthSteps], w3[kMaxLengthSteps];

    LengthSteps() {
        f32 s = 0.0f;
        // s grows by repeated single-precision addition rather than as count * 0.001, which is
        // where the rounding described above comes from. The count bound keeps writes inside the
        // arrays.
        do {
            s = s + 0.001f;
            t[count] = s;
            t2[count] = s * s;
            t3[count] = s * s * s;
            const BezierWeights w(s);
            w0[count] = w.w0;
            w1[count] = w.w1;
            w2[count] = w.w2;
            w3[count] = w.w3;
            ++count;
        } while (s <= 0.999999f && count < kMaxLengthSteps);
    }
};

const LengthSteps& Steps() {
    // Built on the first call only; C++ runs a local static's initialisation once, even with
    // concurrent callers.
    static const LengthSteps steps;
    return steps;
}

// Sums |q(k) - q(k-1)| over the step points q(1..count), q(0) given, in order.
// The points are made in blocks first so that their evaluation vectorises; the
// sum itself stays sequential.
template <class PointAt>
f32 SumSteps(const math::v3& start, PointAt pointAt) {
    constexpr i32 kBlock = 128;
    const LengthSteps& steps = Steps();
    f32 x[kBlock + 1], y[kBlock + 1], z[kBlock + 1], d[kBlock];
    x[0] = start.x;
    y[0] = start.y;
    z[0] = start.z;
    f32 length = 0.0f;
    // Each block writes points k0+1..k0+n into slots 1..n, while slot 0 holds the previous block's
    // last point (or start), so the distances link without a gap across blocks. Example: 1,001
    // steps make seven blocks of 128 and a last one of 105.
    for (i32 k0 = 0; k0 < steps.count; k0 += kBlock) {
        const i32 n = std::min(kBlock, steps.count - k0);
        for (i32 k = 0; k < n; ++k) pointAt(k0 + k, x[k + 1], y[k + 1], z[k + 1]);
        for (i32 k = 0; k < n; ++k) {
            const f32 dx = x[k + 1] - x[k], dy = y[k + 1] - y[k], dz = z[k + 1] - z[k];
            d[k] = std::sqrt(dx * dx + dy * dy + dz * dz);
        }
        for (i32 k = 0; k < n; ++k) length += d[k];
        x[0] = x[n];
        y[0] = y[n];
        z[0] = z[n];
    }
    return length;
}

// The Catmull-Rom segment of a node: neighbours wrap on a closed spline; on an
// open one a missing neighbour is extrapolated. None without a next node.
std::optional<CatmullRomSegment> SegmentOf(const CatmullSplineNode& node) {
    const CatmullSpline* spline = node.owner;
    if (!spline) return std::nullopt;
    const i32 n = spline->Count();
    const i32 i = node.index;
    if (i < 0 || i >= n) return std::nullopt;
    const bool closed = spline->IsClosed();
    auto neighbour = [&](i32 j) -> const CatmullSplineNode* {
        // ((j % n) + n) % n maps -1 to n - 1 and n to 0, because C++ % keeps the sign of j.
        if (closed) return &spline->nodes[size_t(((j % n) + n) % n)];
        return j >= 0 && j < n ? &spline->nodes[size_t(j)] : nullptr;
    };
    const CatmullSplineNode* next = neighbour(i + 1);
    if (!next) return std::nullopt;
    const CatmullSplineNode* previous = neighbour(i - 1);
    const CatmullSplineNode* afterNext = neighbour(i + 2);
    const math::v3 p1 = node.Position(), p2 = next->Position();
    // A missing outer point is mirrored through the end: p1 = (0,0,0), p2 = (1,0,0) gives p0 =
    // (-1,0,0).
    const math::v3 p0 = previous ? previous->Position() : p1 * 2.0f - p2;
    const math::v3 p3 = afterNext ? afterNext->Position() : p2 * 2.0f - p1;
    return CatmullRomSegment(p0, p1, p2, p3);
}

// The Bezier control points B0..B3 of a node's segment; none without a next node.
struct BezierControls {
    math::v3 b0, b1, b2, b3;
    math::v3 At(const BezierWeights& w) const {
        return {w.w0 * b0.x + w.w1 * b1.x + w.w2 * b2.x + w.w3 * b3.x,
                w.w0 * b0.y + w.w1 * b1.y + w.w2 * b2.y + w.w3 * b3.y,
                w.w0 * b0.z + w.w1 * b1.z + w.w2 * b2.z + w.w3 * b3.z};
    }
};

std::optional<BezierControls> ControlsOf(const BezierSplineNode& node) {
    const BezierSpline* spline = node.owner;
    if (!spline || node.index < 0) return std::nullopt;
    // NodeAt wraps on a closed spline, so there the last node's segment runs to the first node.
    const BezierSplineNode* next = spline->NodeAt(u32(node.index) + 1);
    if (!next) return std::nullopt;
    const math::v3 p = node.Position(), q = next->Position();
    // Handles are offsets from their nodes and only their xyz is used: b1 = p + outHandle, b2 = q
    // + next's inHandle.
    return BezierControls{p, p + Xyz(node.outHandle), q + Xyz(next->inHandle), q};
}

// The direction of a curved node: towards the next node, or on from the
// previous one for the last node of an open spline.
template <class Node>
math::v4 CurvedDirection(const Node& node) {
    const Spline<Node>& spline = *node.owner;
    if (const Node* next = spline.NodeAt(u32(node.index) + 1)) return UnitOrZero(next->Position() - node.Position());
    if (const Node* previous = spline.NodeAt(u32(node.index) - 1))
        return UnitOrZero(node.Position() - previous->Position());
    return {};
}

// Distance of p from the infinite line through o along d.
f32 DistanceFromLine(const math::v3& o, const math::v3& d, const math::v3& p) {
    const math::v3 v = p - o;
    // d × (d × v) lies in the plane of d and v at right angles to d, so |n·v| / |n| is the part of
    // v across the line. When v is parallel to d, both n and n·v are zero and the result is 0.
    const math::v3 n = d.Cross(d.Cross(v));
    const f32 nv = std::fabs(n.Dot(v));
    const f32 nl = n.Length();
    return nl > 0.0f ? nv / nl : nv;
}

// The search of DistanceFromPoint and DistanceFromRay over a distance measure:
// 50 coarse samples, then 14 refining passes.
template <class Node, class Measure>
void NearestBySamples(const Spline<Node>& spline, Measure measure, f32& distance, f32& time) {
    f32 best = 1e8f, bestTime = 0.0f;
    // Coarse pass at t = 0, 0.02, ... while t stays below 0.99999; t = 1 itself is never sampled.
    for (f32 t = 0.0f; t < 0.99999f; t += 0.02f) {
        const f32 d = measure(spline.PositionAtTime(t));
        if (d < best) {
            best = d;
            bestTime = t;
        }
    }
    f32 kept = best;
    f32 step = 0.01f;
    // Each pass probes 1e-6 either side of bestTime and moves one step towards the smaller
    // measure, with ties moving forward. The step halves from 0.01 down to 0.01 / 8192 ≈ 1.2e-6.
    // bestTime may leave 0..1, where PositionAtTime returns the end nodes.
    do {
        const f32 a = measure(spline.PositionAtTime(bestTime - 1e-6f));
        const f32 b = measure(spline.PositionAtTime(bestTime + 1e-6f));
        if (a < b) {
            bestTime -= step;
            kept = a;
        } else {
            bestTime += step;
            kept = b;
        }
        step *= 0.5f;
    } while (step > 1e-6f);
    // distance is the winning probe's measure from the last pass, taken before that pass's move,
    // not recomputed at time.
    distance = kept;
    time = bestTime;
}

}  // namespace

// --- node kinds ------------------------------------------------------------------

void LinearSplineNode::Rebuild() {
    length = 0.0f;
    direction = DefaultDirection();
    segment = {};
    // A lone node, or one outside any spline, keeps length 0 and the default direction.
    if (!owner || owner->Count() < 2 || index < 0) return;
    if (const LinearSplineNode* next = owner->NodeAt(u32(index) + 1)) {
        const math::v3 s = next->Position() - Position();
        // segment holds the whole offset to the next node, so Evaluate only scales it by t.
        segment = Xyz0(s);
        length = s.Length();
        if (length > 0.0f) direction = {s.x / length, s.y / length, s.z / length, 0.0f};
    } else if (const LinearSplineNode* previous = owner->NodeAt(u32(index) - 1)) {
        direction = UnitOrZero(Position() - previous->Position());
    }
}

// t = 0 gives the node and t = 1 the next node, as of the last Rebuild.
math::v3 LinearSplineNode::Evaluate(f32 t) const {
    return {position.x + segment.x * t, position.y + segment.y * t, position.z + segment.z * t};
}

void CatmullSplineNode::Rebuild() {
    length = 0.0f;
    direction = DefaultDirection();
    if (!owner || owner->Count() < 2 || index < 0) return;
    direction = CurvedDirection(*this);
    const std::optional<CatmullRomSegment> segment = SegmentOf(*this);
    if (!segment) return;  // no next node: every step point is the node itself
    const LengthSteps& steps = Steps();
    // Starts from the segment at t = 0; each step point uses the precomputed t, t² and t³ of the
    // table.
    length = SumSteps(segment->At(0.0f, 0.0f, 0.0f), [&](i32 k, f32& x, f32& y, f32& z) {
        const math::v3 q = segment->At(steps.t[k], steps.t2[k], steps.t3[k]);
        x = q.x;
        y = q.y;
        z = q.z;
    });
}

math::v3 CatmullSplineNode::Evaluate(f32 t) const {
    const std::optional<CatmullRomSegment> segment = SegmentOf(*this);
    // Recomputed from the neighbours' current positions on every call, not from Rebuild's state.
    return segment ? segment->At(t) : Position();
}

void BezierSplineNode::Rebuild() {
    length = 0.0f;
    direction = DefaultDirection();
    if (!owner || owner->Count() < 2 || index < 0) return;
    direction = CurvedDirection(*this);
    const std::optional<BezierControls> controls = ControlsOf(*this);
    if (!controls) return;
    const LengthSteps& steps = Steps();
    // Step points use the weight columns of the table instead of building BezierWeights for each
    // step.
    length = SumSteps(controls->At(BezierWeights(0.0f)), [&](i32 k, f32& x, f32& y, f32& z) {
        const BezierControls& c = *controls;
        const f32 w0 = steps.w0[k], w1 = steps.w1[k], w2 = steps.w2[k], w3 = steps.w3[k];
        x = w0 * c.b0.x + w1 * c.b1.x + w2 * c.b2.x + w3 * c.b3.x;
        y = w0 * c.b0.y + w1 * c.b1.y + w2 * c.b2.y + w3 * c.b3.y;
        z = w0 * c.b0.z + w1 * c.b1.z + w2 * c.b2.z + w3 * c.b3.z;
    });
}

math::v3 BezierSplineNode::Evaluate(f32 t) const {
    const std::optional<BezierControls> controls = ControlsOf(*this);
    return controls ? controls->At(BezierWeights(t)) : Position();
}

// --- the spline --------------------------------------------------------------------

template <class Node>
Spline<Node>::Spline(i32 count) {
    // A count of 0 or less reserves nothing; m_charge records the array's capacity in bytes.
    if (count > 0) nodes.reserve(size_t(count));
    m_charge.Set(common::CapacityBytes(nodes));
}

template <class Node>
i32 Spline<Node>::LengthStepCount() {
    return Steps().count;
}

template <class Node>
const Node* Spline<Node>::NodeAt(u32 index) const {
    const u32 n = u32(nodes.size());
    if (n == 0) return nullptr;
    // On a closed spline any index is taken modulo the count: 5 with 3 nodes gives node 2. On an
    // open one an index past the end gives null.
    if (IsClosed()) return &nodes[index % n];
    return index < n ? &nodes[index] : nullptr;
}

template <class Node>
void Spline<Node>::Grow() {
    // The node array grows by half its capacity when full.
    if (nodes.size() < nodes.capacity()) return;
    const size_t capacity = nodes.capacity();
    // Capacity 0 becomes 1, 1 becomes 2 and 4 becomes 6. Growing before the insert lets the insert
    // fit the reserved space, so m_charge matches the real capacity.
    nodes.reserve(capacity + std::max<size_t>(capacity / 2, 1));
    m_charge.Set(common::CapacityBytes(nodes));
}

template <class Node>
i32 Spline<Node>::AddNode(const Node& record) {
    return InsertNode(record, u32(nodes.size()));
}

template <class Node>
i32 Spline<Node>::AddNode(const math::v4& position) {
    Node record;
    record.position = position;
    return AddNode(record);
}

template <class Node>
i32 Spline<Node>::InsertNode(const Node& record, u32 index) {
    // An index past the end turns the insert into an append.
    const u32 place = std::min(index, u32(nodes.size()));
    Grow();
    nodes.insert(nodes.begin() + place, record);
    // The inserted node takes this spline as owner and every node from place on is renumbered.
    // Lengths and times stay as the last Init left them until Init runs again.
    nodes[place].owner = this;
    for (size_t j = place; j < nodes.size(); ++j) nodes[j].index = i32(j);
    return i32(place);
}

template <class Node>
bool Spline<Node>::RemoveNode(u32 index) {
    if (nodes.empty()) return false;
    // An index out of range removes the last node: with 3 nodes, RemoveNode(7) erases node 2. The
    // result is false only when the spline is empty.
    const size_t place = std::min<size_t>(index, nodes.size() - 1);
    nodes.erase(nodes.begin() + place);
    for (size_t j = place; j < nodes.size(); ++j) nodes[j].index = i32(j);
    return true;
}

template <class Node>
void Spline<Node>::RemoveAllNodes() {
    // clear keeps the vector's capacity, which matches the unchanged m_charge.
    nodes.clear();
    totalLength = 0.0f;
}

template <class Node>
i32 Spline<Node>::Init() {
    // Owner and index are set on every node before any Rebuild, because each Rebuild finds its
    // neighbours through them.
    for (size_t i = 0; i < nodes.size(); ++i) {
        nodes[i].index = i32(i);
        nodes[i].owner = this;
    }
    for (Node& node : nodes) node.Rebuild();
    totalLength = 0.0f;
    // With 0 or 1 nodes, totalLength is 0 and startTime and timeSpan keep their old values.
    if (nodes.size() <= 1) return Count();
    for (const Node& node : nodes) totalLength += node.length;
    // Every node at one point gives a total of 0: the spans are 0, not 0 / 0.
    const bool measured = totalLength > 0.0f;
    f32 start = 0.0f;
    for (Node& node : nodes) {
        node.startTime = start;
        // Example: lengths 1, 3 and 0 (the last node of an open spline) give spans 0.25, 0.75, 0
        // and start times 0, 0.25, 1.
        node.timeSpan = measured ? node.length / totalLength : 0.0f;
        start += node.timeSpan;
    }
    return Count();
}

template <class Node>
math::v3 Spline<Node>::PositionAtTime(f32 t) const {
    if (nodes.empty()) return {};
    if (nodes.size() == 1 || t <= 0.0f) return nodes.front().Position();
    if (t >= 1.0f) return nodes.back().Position();
    for (const Node& node : nodes) {
        // t is reduced only while it exceeds a span, so it stays above 0 and a span of 0 is never
        // divided by. Example: spans 0.25 and 0.75 with t = 0.5 evaluate the second node at 0.25 /
        // 0.75 = 1/3.
        if (t <= node.timeSpan) return node.Evaluate(t / node.timeSpan);
        t -= node.timeSpan;
    }
    // Reached when the spans add up to less than t, for example when all of them are 0.
    return nodes.back().Position();
}

template <class Node>
i32 Spline<Node>::NodeIndexByTime(f32 t) const {
    // A boundary time goes to the later node: spans 0.25 and 0.75 with t = 0.25 give 1. The result
    // is -1 when rest never drops below 0, as with no nodes.
    f32 rest = std::min(std::max(t, 0.0f), 1.0f);
    for (size_t i = 0; i < nodes.size(); ++i) {
        rest -= nodes[i].timeSpan;
        if (rest < 0.0f) return i32(i);
    }
    return -1;
}

template <class Node>
f32 Spline<Node>::NearTime(const math::v3& point, f32 from, f32 to) const {
    if (nodes.size() < 2) return 0.0f;
    f32 best = 1e8f, bestTime = 0.0f;
    f32 t = from;
    i32 samples = 0;
    // At least one sample is taken, at from, even when from >= to.
    do {
        const f32 d = DistanceSquared(PositionAtTime(t), point);
        if (d < best) {
            best = d;
            bestTime = t;
        }
        t += 0.02f;
    } while (t < to && ++samples < kMaxNearTimeSamples);
    // Refines as NearestBySamples does, on squared distance; the result is not clamped to
    // from..to.
    for (f32 step = 0.01f; step > 1e-6f; step *= 0.5f) {
        const f32 plus = DistanceSquared(PositionAtTime(bestTime + 1e-6f), point);
        const f32 minus = DistanceSquared(PositionAtTime(bestTime - 1e-6f), point);
        if (plus > minus) bestTime -= step;
        else bestTime += step;
    }
    return bestTime;
}

template <class Node>
void Spline<Node>::DistanceFromPoint(const math::v3& point, f32& distance, f32& time) const {
    NearestBySamples(*this, [&](const math::v3& p) { return DistanceSquared(p, point); }, distance, time);
    // The search runs on squared distance and the root is taken once, at the end.
    distance = std::sqrt(distance);
}

template <class Node>
void Spline<Node>::DistanceFromRay(const math::v3& origin, const math::v3& direction, f32& distance,
                                   f32& time) const {
    // The measure is distance from the whole line, so points behind origin count as well.
    NearestBySamples(*this, [&](const math::v3& p) { return DistanceFromLine(origin, direction, p); }, distance,
                     time);
}

template <class Node>
void Spline<Node>::Move(const math::v3& offset) {
    // A translation keeps every difference between positions, so lengths, directions, handles and
    // times from the last Init still hold; w is forced to 0.
    for (Node& node : nodes) {
        node.position.x += offset.x;
        node.position.y += offset.y;
        node.position.z += offset.z;
        node.position.w = 0.0f;
    }
}

bool SampleByLength(const CatmullSpline& source, f32 step, common::StrongHandle<LinearSpline>& out) {
    // The negated test also turns away NaN steps.
    if (!(step > 0.0f)) return false;
    const f32 length = source.totalLength;
    // room is truncated to give the initial capacity. Example: length 10 and step 3 give 4.23, so
    // capacity 4; nodes at 0, 3, 6 and 9 plus the end make 5, and Grow makes room for the fifth.
    const f32 room = length > 0.0f ? length / step + 0.9f : 0.0f;
    // The nodes to come: one per step below the length, and the end.
    if (!(room + 2.0f <= f32(kMaxSampledSplineNodes))) return false;
    common::StrongHandle<LinearSpline> spline(new LinearSpline(i32(room)));
    if (length > 0.0f) {
        f32 a = 0.0f;
        // Example: length 10 and step 2.5 sample at 0, 2.5, 5 and 7.5, then add the end at time 1,
        // with no duplicate at 10.
        do {
            spline->AddNode(Xyz0(source.PositionAtTime(a / length)));
            a += step;
        } while (a < length && spline->Count() < kMaxSampledSplineNodes);
        spline->AddNode(Xyz0(source.PositionAtTime(1.0f)));
    }
    spline->Init();
    out = spline;
    return true;
}

// Explicit instantiation compiles the member definitions here for the three node kinds.
template class Spline<LinearSplineNode>;
template class Spline<CatmullSplineNode>;
template class Spline<BezierSplineNode>;

}  // namespace varrow_misc
