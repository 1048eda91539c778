/*
 * Geometry on 2D polygons held as a vector of PolygonVertex: even-odd point tests, segment
 * crossings, bounding boxes, orientation, area and perimeter walks, and edits that trim, smooth or
 * clean the vertex list. Polygon2d caches an axis-aligned box in boundsMin and boundsMax. Adding,
 * popping, moving and scaling flag that box stale through boundsDirty, Smooth and
 * ClipIntersectingParts recompute it directly, and IsInside, IsOverlapBounds and
 * IsIntersectPolygon call RefreshBoundingBox before they read it. SegmentsCross underlies the
 * intersection, overlap, self-intersection and clipping queries, and PointInPolygon serves
 * IsInside. The closed flag drops the last-to-first edge in some walks, while others always wrap.
 */
#include "lib/varrow_misc/polygon.h"

#include "lib/varrow_misc/cell_grid.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace varrow_misc {

namespace {

f32 Distance(const Point2& a, const Point2& b) {
    const f32 dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

f32 DistanceSquared(const Point2& a, const Point2& b) {
    const f32 dx = b.x - a.x, dy = b.y - a.y;
    return dx * dx + dy * dy;
}

// v divided by its length; a zero vector stays zero.
Point2 Unit(const Point2& v) {
    const f32 length = std::sqrt(v.x * v.x + v.y * v.y);
    if (length > 0.0f) return {v.x / length, v.y / length};
    return {};
}

// Gives the angle in radians, 0 to π, between two vectors taken as unit length. The clamp stops
// rounding just past ±1 from making acos return NaN. A zero vector from Unit gives π/2.
f32 Angle(const Point2& a, const Point2& b) { return std::acos(std::clamp(a.x * b.x + a.y * b.y, -1.0f, 1.0f)); }

// Only a strict gap makes two boxes disjoint, so boxes that touch count as overlapping. Only x and
// y of the v4 box are read.
bool BoxesDisjoint(const math::v4& min1, const math::v4& max1, const Point2& min2, const Point2& max2) {
    return min1.x > max2.x || min2.x > max1.x || min1.y > max2.y || min2.y > max1.y;
}

// Distance from p to the segment s->e.
f32 SegmentDistance(const Point2& p, const Point2& s, const Point2& e) {
    const Point2 se{e.x - s.x, e.y - s.y};
    // Worked example: s (0,0), e (10,0), p (3,4). The first dot product is 30, so p is not behind
    // s. m is 70, so p is not past e. k = 0.7 puts the foot at (3,0), giving distance 4. A segment
    // of no length returns at this first test, so the division never sees zero.
    if (se.x * (p.x - s.x) + se.y * (p.y - s.y) <= 0.0f) return Distance(p, s);
    const Point2 es{s.x - e.x, s.y - e.y};
    const f32 m = (p.x - e.x) * es.x + (p.y - e.y) * es.y;
    if (m <= 0.0f) return Distance(p, e);
    const f32 k = m / (es.x * es.x + es.y * es.y);
    return Distance(p, {e.x + es.x * k, e.y + es.y * k});
}

// Sets only x and y; other fields keep what PolygonVertex's default construction gives them.
PolygonVertex Slot(const Point2& p) {
    PolygonVertex v;
    v.x = p.x;
    v.y = p.y;
    return v;
}

}  // namespace

namespace {

// Whether edge prev->cur flips the even-odd count for p.
inline bool EdgeFlips(const Point2& p, const PolygonVertex& prev, const PolygonVertex& cur) {
    const bool yPrev = p.y <= prev.y;
    const bool yCur = p.y <= cur.y;
    // The product comparison works out which side of the edge the crossing at p's height falls on,
    // without dividing. Comparing it with yCur lets upward and downward edges both count a
    // crossing on p's +x side. The half-open p.y <= y test counts a vertex lying exactly at p's
    // height once, not twice.
    return yPrev != yCur && ((cur.x - p.x) * (prev.y - cur.y) <= (cur.y - p.y) * (prev.x - cur.x)) == yCur;
}

}  // namespace

// Fewer than three vertices enclose nothing, so the answer is false. The closing edge from the
// last vertex to the first is counted first, then each edge i-1 -> i.
bool PointInPolygon(const Point2& p, const PolygonVertex* v, i32 count) {
    if (count < 3) return false;
    bool inside = EdgeFlips(p, v[count - 1], v[0]);
    i32 i = 1;
#if defined(__SSE2__)
    // Four edges at a time, without branches: the same products and
    // comparisons as the edge-by-edge test, so the same result.
    const __m128 px = _mm_set1_ps(p.x), py = _mm_set1_ps(p.y);
    // The bound i + 4 <= count keeps the last load, v[i+3], inside the array. The scalar loop
    // below resumes at the i where this loop stopped.
    for (; i + 4 <= count; i += 4) {
        // Slots i-1 .. i+3 as x and y lanes.
        __m128 s0 = _mm_loadu_ps(&v[i].x), s1 = _mm_loadu_ps(&v[i + 1].x);
        __m128 s2 = _mm_loadu_ps(&v[i + 2].x), s3 = _mm_loadu_ps(&v[i + 3].x);
        _MM_TRANSPOSE4_PS(s0, s1, s2, s3);  // s0: x of i..i+3, s1: y of i..i+3
        const __m128 cx = s0, cy = s1;
        const __m128 before = _mm_set_ps(0.0f, 0.0f, v[i - 1].y, v[i - 1].x);
        // (x of i-1, x of i, x of i+1, x of i+2) and the same for y.
        const __m128 tx = _mm_shuffle_ps(_mm_shuffle_ps(before, before, 0), cx, _MM_SHUFFLE(0, 0, 0, 0));
        // Worked shuffle: tx is (x[i-1], x[i-1], x[i], x[i]). Taking lanes 0 and 2 of tx, then
        // lanes 1 and 2 of cx, gives (x[i-1], x[i], x[i+1], x[i+2]).
        const __m128 qx = _mm_shuffle_ps(tx, cx, _MM_SHUFFLE(2, 1, 2, 0));
        const __m128 ty = _mm_shuffle_ps(_mm_shuffle_ps(before, before, _MM_SHUFFLE(1, 1, 1, 1)), cy,
                                         _MM_SHUFFLE(0, 0, 0, 0));
        const __m128 qy = _mm_shuffle_ps(ty, cy, _MM_SHUFFLE(2, 1, 2, 0));
        const __m128 yPrev = _mm_cmple_ps(py, qy);
        const __m128 yCur = _mm_cmple_ps(py, cy);
        const __m128 left = _mm_cmple_ps(_mm_mul_ps(_mm_sub_ps(cx, px), _mm_sub_ps(qy, cy)),
                                          _mm_mul_ps(_mm_sub_ps(cy, py), _mm_sub_ps(qx, cx)));
        // Flips where yPrev != yCur and left == yCur.
        const __m128 flips = _mm_andnot_ps(_mm_xor_ps(left, yCur), _mm_xor_ps(yPrev, yCur));
        // movemask packs the four lane signs into bits, and flipping inside by their parity equals
        // flipping once per crossing edge.
        inside ^= (__builtin_popcount(unsigned(_mm_movemask_ps(flips))) & 1) != 0;
    }
#endif
    for (; i < count; ++i) inside ^= EdgeFlips(p, v[i - 1], v[i]);
    return inside;
}

// Solving a + k(b-a) = s + m(t-s) gives k = sNum/denom and m = tNum/denom. The tests check 0 <= k,
// m <= 1 without dividing, and the inequalities are turned round when denom is negative. The ends
// are inclusive, so segments that only touch count as crossing. Parallel or nearly parallel pairs,
// collinear overlaps included, answer false under the absolute 1e-6 cutoff.
bool SegmentsCross(const Point2& a, const Point2& b, const Point2& s, const Point2& t, Point2* at) {
    const Point2 d1{b.x - a.x, b.y - a.y};
    const Point2 d2{t.x - s.x, t.y - s.y};
    const f32 denom = d2.x * d1.y - d2.y * d1.x;
    if (std::fabs(denom) < 1e-6f) return false;
    const Point2 w{s.x - a.x, s.y - a.y};
    const f32 sNum = w.y * d2.x - w.x * d2.y;
    const f32 tNum = w.y * d1.x - w.x * d1.y;
    if (denom > 0.0f) {
        if (sNum < 0.0f || sNum > denom || tNum < 0.0f || tNum > denom) return false;
    } else {
        if (sNum > 0.0f || sNum < denom || tNum > 0.0f || tNum < denom) return false;
    }
    if (at) {
        // k is the fraction along a->b, so *at lies on the first segment.
        const f32 k = sNum / denom;
        *at = {a.x + k * d1.x, a.y + k * d1.y};
    }
    return true;
}

// With no vertices both corners stay zero. After the reset, only x and y are written.
void ComputeBoundingBox2d(const PolygonVertex* v, i32 count, math::v4& min, math::v4& max) {
    min = {};
    max = {};
    if (count <= 0) return;
    min.x = max.x = v[0].x;
    min.y = max.y = v[0].y;
    for (i32 i = 1; i < count; ++i) {
        min.x = std::min(min.x, v[i].x);
        min.y = std::min(min.y, v[i].y);
        max.x = std::max(max.x, v[i].x);
        max.y = std::max(max.y, v[i].y);
    }
}

void Polygon2d::AddVertex(const PolygonVertex& vertex) {
    vertices.push_back(vertex);
    CountChanged();
    Charge();
    boundsDirty = true;
}

void Polygon2d::AddVertex(f32 x, f32 y) { AddVertex(Slot({x, y})); }

bool Polygon2d::PopVertex() {
    if (vertices.empty()) return false;
    vertices.pop_back();
    CountChanged();
    boundsDirty = true;
    return true;
}

// Leaves the zero box that ComputeBoundingBox2d gives for no vertices, not flagged stale, and sets
// the polygon back to closed.
void Polygon2d::Clear() {
    vertices.clear();
    CountChanged();
    boundsMin = {};
    boundsMax = {};
    boundsDirty = false;
    closed = true;
}

void Polygon2d::UpdateBoundingBox() {
    ComputeBoundingBox2d(vertices.data(), Count(), boundsMin, boundsMax);
    boundsDirty = false;
}

// The inclusive box test rejects far points before the full even-odd walk. The closed flag is not
// consulted here.
bool Polygon2d::IsInside(const Point2& p) {
    RefreshBoundingBox();
    if (p.x < boundsMin.x || p.x > boundsMax.x || p.y < boundsMin.y || p.y > boundsMax.y) return false;
    return PointInPolygon(p, vertices.data(), Count());
}

// After the box test there are three ways to overlap: a box corner inside the polygon (checked
// only when closed, since an open chain has no inside), a polygon vertex inside the box, or an
// edge crossing a box side. An open polygon has n-1 edges.
bool Polygon2d::IsOverlapBounds(const Point2& min, const Point2& max) {
    RefreshBoundingBox();
    if (BoxesDisjoint(boundsMin, boundsMax, min, max)) return false;
    const Point2 corners[4] = {{min.x, min.y}, {max.x, min.y}, {max.x, max.y}, {min.x, max.y}};
    if (closed)
        for (const Point2& c : corners)
            if (IsInside(c)) return true;
    for (const PolygonVertex& v : vertices)
        if (v.x >= min.x && v.x <= max.x && v.y >= min.y && v.y <= max.y) return true;
    const i32 n = Count();
    const i32 edges = closed ? n : n - 1;
    for (i32 k = 0; k < 4; ++k)
        for (i32 i = 0; i < edges; ++i)
            if (SegmentsCross(corners[k], corners[(k + 1) % 4], At(i), At((i + 1) % n))) return true;
    return false;
}

// Only boundary crossings count, and the edges of both polygons wrap last to first whatever closed
// says. A polygon lying wholly inside the other with no edges meeting gives false.
bool Polygon2d::IsIntersectPolygon(Polygon2d& other) {
    RefreshBoundingBox();
    other.RefreshBoundingBox();
    const i32 n = Count(), m = other.Count();
    if (n < 1 || m < 1) return false;
    if (BoxesDisjoint(boundsMin, boundsMax, {other.boundsMin.x, other.boundsMin.y},
                      {other.boundsMax.x, other.boundsMax.y}))
        return false;
    for (i32 i = 0; i < n; ++i)
        for (i32 j = 0; j < m; ++j)
            if (SegmentsCross(At(i), At((i + 1) % n), other.At(j), other.At((j + 1) % m))) return true;
    return false;
}

bool Polygon2d::IsSelfIntersecting() const {
    const i32 n = Count();
    if (n <= 3) return false;
    // The pairs of edges i < j that are not neighbours.
    auto crossing = [&](i32 i, i32 j) {
        // Neighbouring edges share a vertex and would always touch there, so they are skipped,
        // first and last edge included. Since three edges are all neighbours, n <= 3 already
        // answered false.
        if (j - i < 2 || (i == 0 && j == n - 1)) return false;
        return SegmentsCross(At(i), At((i + 1) % n), At(j), At((j + 1) % n));
    };
    bool finite = true;
    f32 magnitude = 0.0f;
    for (const PolygonVertex& v : vertices) {
        finite = finite && std::isfinite(v.x) && std::isfinite(v.y);
        magnitude = std::max({magnitude, std::fabs(v.x), std::fabs(v.y)});
    }
    // Non-finite coordinates take the pairwise path, since the grid's bounds and margin are
    // computed from those coordinates.
    if (n < 64 || !finite) {
        for (i32 i = 0; i < n; ++i)
            for (i32 j = i + 2; j < n; ++j)
                if (crossing(i, j)) return true;
        return false;
    }
    // Edges are entered in the cells their lines pass, widened past the
    // rounding of the crossing test: only edges that share a cell can cross,
    // so the pairs tested give the answer of testing them all.
    const f64 margin = f64(magnitude) * 1e-5;
    f64 minX = vertices[0].x, maxX = minX, minY = vertices[0].y, maxY = minY;
    for (const PolygonVertex& v : vertices) {
        minX = std::min<f64>(minX, v.x), maxX = std::max<f64>(maxX, v.x);
        minY = std::min<f64>(minY, v.y), maxY = std::max<f64>(maxY, v.y);
    }
    const CellGrid grid(minX, minY, maxX, maxY, i32(std::sqrt(f64(n))), margin);
    std::vector<std::vector<i32>> cells(static_cast<size_t>(grid.CellCount()));
    for (i32 i = 0; i < n; ++i) {
        const Point2 a = At(i), b = At((i + 1) % n);
        // An edge of no length crosses nothing (its crossing denominator is 0).
        if (a.x == b.x && a.y == b.y) continue;
        grid.ForEachOnSegment(a.x, a.y, b.x, b.y, margin, [&](i32 c) { cells[size_t(c)].push_back(i); });
    }
    // Two upright edges, or two level ones, never cross: their crossing
    // denominator is exactly 0. An upright and a level edge cross by the
    // test only where the upright's x lies in the level one's span and the
    // level one's y in the upright's (each of the test's terms is then one
    // rounded product of a rounded difference, set against the same product
    // for the whole edge, so rounding moves these bounds by far less than
    // the margin). A cell's edges are sorted into upright (by x), level and
    // other, so a cell full of the teeth of a comb costs little more than
    // its edges.
    auto pairCrosses = [&](i32 a, i32 b) { return crossing(std::min(a, b), std::max(a, b)); };
    std::vector<std::pair<f32, i32>> upright;
    std::vector<i32> level, other;
    for (const std::vector<i32>& cell : cells) {
        upright.clear(), level.clear(), other.clear();
        for (i32 i : cell) {
            const Point2 a = At(i), b = At((i + 1) % n);
            if (a.x == b.x) upright.push_back({a.x, i});
            else if (a.y == b.y) level.push_back(i);
            else other.push_back(i);
        }
        // Every pair with at least one slanted edge is tried directly. The sort below serves only
        // the pairs made of one upright and one level edge.
        for (size_t k = 0; k < other.size(); ++k) {
            for (size_t l = k + 1; l < other.size(); ++l)
                if (pairCrosses(other[k], other[l])) return true;
            for (const auto& [x, j] : upright)
                if (pairCrosses(other[k], j)) return true;
            for (i32 j : level)
                if (pairCrosses(other[k], j)) return true;
        }
        if (upright.empty() || level.empty()) continue;
        std::sort(upright.begin(), upright.end());
        for (i32 j : level) {
            const Point2 a = At(j), b = At((j + 1) % n);
            const f64 x0 = std::min(a.x, b.x) - margin, x1 = std::max(a.x, b.x) + margin;
            // With the uprights sorted by x, lower_bound jumps to the first one inside the level
            // edge's widened span, and the loop stops once x passes x1.
            auto it = std::lower_bound(upright.begin(), upright.end(), x0,
                                       [](const std::pair<f32, i32>& u, f64 x) { return u.first < x; });
            for (; it != upright.end() && it->first <= x1; ++it) {
                const Point2 s = At(it->second), t = At((it->second + 1) % n);
                // An upright whose widened y span misses the level edge's height cannot cross it.
                if (a.y < std::min(s.y, t.y) - margin || a.y > std::max(s.y, t.y) + margin) continue;
                if (pairCrosses(it->second, j)) return true;
            }
        }
    }
    return false;
}

// Computes the shoelace sum, which is twice the signed area; a negative sum means clockwise with y
// up. The square (0,0), (0,1), (1,1), (1,0) sums to -2, so it is clockwise. An empty or degenerate
// polygon sums to 0 and gives false.
bool Polygon2d::IsClockwise() const {
    const i32 n = Count();
    f32 sum = 0.0f;
    for (i32 i = 0; i < n; ++i) {
        const PolygonVertex& a = vertices[size_t(i)];
        const PolygonVertex& b = vertices[size_t((i + 1) % n)];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum < 0.0f;
}

// Returns true when it reversed the order, which leaves the polygon counter-clockwise. The box is
// untouched because the vertex set is unchanged.
bool Polygon2d::FixClockwiseNess() {
    if (!IsClockwise()) return false;
    std::reverse(vertices.begin(), vertices.end());
    return true;
}

// Each vertex is compared with the last one kept, not with its input neighbour. With tolerance
// 0.5, the points (0,0), (0.3,0), (0.6,0), (5,0) lose only (0.3,0), and the call returns 1. A last
// vertex within tolerance of the first is also dropped when more than two remain; that drop is not
// counted in the return.
i32 Polygon2d::FixDuplicatePoints(f32 tolerance) {
    if (vertices.size() < 2) return 0;
    const f32 limit = tolerance * tolerance;
    std::vector<PolygonVertex> kept;
    kept.reserve(vertices.size());
    kept.push_back(vertices[0]);
    i32 removed = 0;
    for (size_t i = 1; i < vertices.size(); ++i) {
        const PolygonVertex& v = vertices[i];
        if (DistanceSquared({kept.back().x, kept.back().y}, {v.x, v.y}) <= limit) ++removed;
        else kept.push_back(v);
    }
    if (kept.size() > 2 && DistanceSquared({kept.back().x, kept.back().y}, {kept[0].x, kept[0].y}) <= limit)
        kept.pop_back();
    vertices.swap(kept);
    CountChanged();
    Charge();
    return removed;
}

void Polygon2d::Translate(const Point2& offset) {
    for (PolygonVertex& v : vertices) {
        v.x += offset.x;
        v.y += offset.y;
    }
    boundsDirty = true;
}

// Maps each vertex to centre + scale*(v - centre), so the centre stays put and a negative factor
// mirrors about it.
void Polygon2d::Scale(const Point2& scale, const Point2& centre) {
    for (PolygonVertex& v : vertices) {
        v.x = centre.x + scale.x * (v.x - centre.x);
        v.y = centre.y + scale.y * (v.y - centre.y);
    }
    boundsDirty = true;
}

// Returns -1 when there are no vertices. On a tie the lowest index wins, since only a strictly
// smaller distance replaces the best.
i32 Polygon2d::FindClosestPointIndex(const Point2& p) const {
    i32 best = -1;
    f32 bestDistance = 0.0f;
    for (i32 i = 0; i < Count(); ++i) {
        const f32 d = DistanceSquared(p, At(i));
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// Scores each vertex as its distance from p, plus angleWeight times the angle from dir to the way
// toward the vertex, plus turnWeight times the angle from that way to the vertex's edge. The
// lowest score wins; with no vertices, index stays -1 and score FLT_MAX. For example, p (0,0), dir
// (1,0), vertex (3,4) and weights 1 and 0 score 5 + acos(0.6), about 5.93.
void Polygon2d::FindClosestPointAngularInfo(const Point2& p, const Point2& dir, f32 side, f32 angleWeight,
                                            f32 turnWeight, i32& index, f32& score) const {
    index = -1;
    score = FLT_MAX;
    const i32 n = Count();
    const Point2 dirN = Unit(dir);
    for (i32 i = 0; i < n; ++i) {
        const Point2 v = At(i);
        // The edge direction: on to the next vertex or back to the previous one;
        // an open polygon's end vertex continues its end edge.
        Point2 e;
        if (n > 1) {
            if (side > 0.0f) {
                const Point2 a = (!closed && i == n - 1) ? At(i - 1) : v;
                const Point2 b = (!closed && i == n - 1) ? v : At((i + 1) % n);
                e = {b.x - a.x, b.y - a.y};
            } else {
                const Point2 a = (!closed && i == 0) ? At(1) : v;
                const Point2 b = (!closed && i == 0) ? v : At((i + n - 1) % n);
                e = {b.x - a.x, b.y - a.y};
            }
        }
        e = Unit(e);
        const Point2 r{v.x - p.x, v.y - p.y};
        const f32 dist = std::sqrt(r.x * r.x + r.y * r.y);
        f32 s;
        // With p on the vertex, the way toward it has no direction, so only dir against the edge
        // counts and the turn term is dropped.
        if (dist <= 1e-6f) {
            s = dist + angleWeight * Angle(dirN, e);
        } else {
            const Point2 rn{r.x / dist, r.y / dist};
            s = dist + angleWeight * Angle(dirN, rn) + turnWeight * Angle(rn, e);
        }
        if (s < score) {
            score = s;
            index = i;
        }
    }
}

// An open polygon has n-1 edges. With no edges the result stays 1e9.
f32 Polygon2d::FindClosestEdgeDistance(const Point2& p) const {
    const i32 n = Count();
    const i32 edges = closed ? n : n - 1;
    f32 best = 1e9f;
    for (i32 i = 0; i < edges; ++i) best = std::min(best, SegmentDistance(p, At(i), At((i + 1) % n)));
    return best;
}

// With no vertices this divides 0 by 0 and gives NaN.
Point2 Polygon2d::ComputeAverageCenter() const {
    Point2 sum;
    for (const PolygonVertex& v : vertices) {
        sum.x += v.x;
        sum.y += v.y;
    }
    const f32 n = f32(vertices.size());
    return {sum.x / n, sum.y / n};
}

// Walks forward from `from` to `to`, wrapping past the last vertex whether or not the polygon is
// closed. The do-while makes from == to the whole perimeter. With n = 4, from 3 to 1 sums the
// edges 3->0 and 0->1. Indices out of range give 0.
f32 Polygon2d::ComputeCircumference(i32 from, i32 to) const {
    const i32 n = Count();
    if (n == 0 || from < 0 || from >= n || to < 0 || to >= n) return 0.0f;
    f32 length = 0.0f;
    i32 i = from;
    do {
        const i32 next = (i + 1) % n;
        length += Distance(At(i), At(next));
        i = next;
    } while (i != to);
    return length;
}

// Each term is a trapezoid's doubled signed area, so the sum is twice the signed area: the unit
// square (0,0), (1,0), (1,1), (0,1) gives 2.
f32 Polygon2d::ComputeSurface() const {
    const i32 n = Count();
    f32 sum = 0.0f;
    for (i32 i = 0; i < n; ++i) {
        const PolygonVertex& a = vertices[size_t(i)];
        const PolygonVertex& b = vertices[size_t((i + 1) % n)];
        sum += (a.x + b.x) * (b.y - a.y);
    }
    return std::fabs(sum);
}

// Cuts at each crossing point x of two non-neighbouring edges i and j and keeps one of the two
// loops: either x with v[i+1..j], or v[..i], x and v[j+1..]. keepLonger keeps the longer loop and
// otherwise the shorter. On a tie, the second loop is kept with keepLonger and the first without.
i32 Polygon2d::ClipIntersectingParts(bool keepLonger) {
    i32 cuts = 0;
    i32 n = Count();
    for (i32 i = 0; i < n; ++i) {
        for (i32 j = i + 2; j < n; ++j) {
            if (i == j % n || (i + 1) % n == j % n || (j + 1) % n == i) continue;
            Point2 x;
            if (!SegmentsCross(At(i), At(i + 1), At(j), At((j + 1) % n), &x)) continue;
            const f32 dA = Distance(x, At(i));
            const f32 dB = Distance(x, At(j));
            // The first loop runs from x over the rest of edge i (its length minus dA), through
            // v[i+1..j], then dB back to x. The second loop goes the other way round.
            const f32 loop1 = ComputeCircumference(i, j) + dB - dA;  // x, v[i+1..j]
            const f32 loop2 = ComputeCircumference(j, i) - dB + dA;  // x, v[j+1..], v[..i]
            const bool keepFirst = keepLonger ? loop1 > loop2 : loop2 >= loop1;
            std::vector<PolygonVertex> kept;
            if (keepFirst) {
                kept.assign(vertices.begin() + (i + 1), vertices.begin() + (j + 1));
                kept.push_back(Slot(x));
            } else {
                kept.assign(vertices.begin(), vertices.begin() + (i + 1));
                kept.push_back(Slot(x));
                kept.insert(kept.end(), vertices.begin() + (j + 1), vertices.end());
            }
            vertices.swap(kept);
            CountChanged();
            ++cuts;
            n = Count();
            // Resume in the new numbering: after the first loop the next outer
            // pass starts at 1; after the second the pass goes on past x.
            if (keepFirst) {
                i = 0;
                j = n - 1;
            } else {
                j = i;
            }
        }
    }
    if (cuts > 0) {
        Charge();
        UpdateBoundingBox();
    }
    return cuts;
}

void Polygon2d::Smooth(i32 iterations) {
    if (vertices.size() < 3) return;
    // Each pass adds one element. Reserving room for every pass up front means push_back of one of
    // the vector's own elements never reallocates under it.
    vertices.reserve(vertices.size() + size_t(std::max(iterations, 0)));
    Charge();
    for (i32 k = 0; k < iterations; ++k) {
        // In place from the back: v[i] becomes the midpoint of the old v[i-1]
        // and v[i], and the old last vertex is appended.
        const size_t n = vertices.size();
        vertices.push_back(vertices[n - 1]);
        CountChanged();
        // One pass on (0,0), (2,0), (2,2) first appends a copy, giving (0,0), (2,0), (2,2), (2,2),
        // then takes midpoints from the back, giving (0,0), (1,0), (2,1), (2,2). v[0] never moves.
        for (size_t i = n - 1; i >= 1; --i)
            vertices[i] = Slot({(vertices[i - 1].x + vertices[i].x) / 2.0f, (vertices[i - 1].y + vertices[i].y) / 2.0f});
    }
    UpdateBoundingBox();
}

// Appends twelve vertices without clearing the list. One three-point arm, (s,-s), (h,-s), (h,s),
// is rotated to 45°, 135°, 225° and 315° about the centre, which gives an X-shaped outline. With
// size 8√2, h is 8 and s is 1.
void Polygon2d::MakeDummy(const Point2& centre, f32 size, bool isClosed) {
    const f32 h = size / std::sqrt(2.0f);
    const f32 s = h / 8.0f;
    const f32 quarter = 3.14159265358979f / 4.0f;
    const Point2 arm[3] = {{s, -s}, {h, -s}, {h, s}};
    for (i32 k = 0; k < 4; ++k) {
        const f32 angle = quarter * f32(2 * k + 1);
        const f32 c = std::cos(angle), sn = std::sin(angle);
        for (const Point2& a : arm) AddVertex(a.x * c - a.y * sn + centre.x, a.x * sn + a.y * c + centre.y);
    }
    closed = isClosed;
}

}  // namespace varrow_misc
