// Polygon2d against shapely (data/polygon_reference.txt, written by
// polygon_reference.py): area, orientation, perimeter, edge distance,
// containment, rectangle overlap and ring intersection of 1,000 random
// polygons, half of them crossing themselves; and the box cache and the
// crossing test's rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lib/varrow_misc/polygon.h"

namespace {

using namespace varrow_misc;

// Holds one point line of the reference. inside is 0 or 1, and a negative value means the
// reference gives no containment answer; those queries are checked for distance only.
struct Query {
    Point2 p;
    double distance;
    int inside;
};
// Holds one rect line: the box's two corners and the expected overlap as 0 or 1.
struct Rect {
    Point2 min, max;
    int overlap;
};
// Holds a polygon record with the lines that follow it. simple marks rings that do not cross
// themselves, which the clip test skips. pairIntersects is the expected answer against the next
// polygon in file order.
struct ReferencePolygon {
    bool simple = false, closed = false;
    std::vector<Point2> points;
    double surface = 0, circumference = 0;
    int clockwise = 0, pairIntersects = 0;
    std::vector<Query> queries;
    std::vector<Rect> rects;
};

// Each line's first word picks the record kind. Only "polygon" starts an entry; surface, point,
// rect and pair lines attach to the latest entry, so they must follow a polygon line. Lines with
// other tags are ignored.
std::vector<ReferencePolygon> ReadReference() {
    // If the file cannot be opened, nothing is read and an empty list comes back, which the
    // 1000-polygon ASSERT in MatchesShapely then reports.
    std::ifstream in(std::string(TEST_SOURCE_DIR) + "/tests/geometry/data/polygon_reference.txt");
    std::vector<ReferencePolygon> polygons;
    std::string line, tag, word;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        words >> tag;
        if (tag == "polygon") {
            ReferencePolygon r;
            int simple, closed, n;
            // A polygon line holds two 0/1 flags, a count n, then n x y pairs read straight into
            // the points.
            words >> simple >> closed >> n;
            r.simple = simple != 0;
            r.closed = closed != 0;
            r.points.resize(size_t(n));
            for (Point2& p : r.points) words >> p.x >> p.y;
            polygons.push_back(r);
        } else if (tag == "surface") {
            ReferencePolygon& r = polygons.back();
            // The two reads into word skip the label words placed between area, clockwise flag and
            // circumference.
            words >> r.surface >> word >> r.clockwise >> word >> r.circumference;
        } else if (tag == "point") {
            Query q;
            words >> q.p.x >> q.p.y >> q.distance >> q.inside;
            polygons.back().queries.push_back(q);
        } else if (tag == "rect") {
            Rect r;
            words >> r.min.x >> r.min.y >> r.max.x >> r.max.y >> r.overlap;
            polygons.back().rects.push_back(r);
        } else if (tag == "pair") {
            words >> polygons.back().pairIntersects;
        }
    }
    return polygons;
}

// closed defaults to true, so callers that pass only points, as the clip test does, get closed
// rings whatever the reference says.
common::StrongHandle<Polygon2d> Make(const std::vector<Point2>& points, bool closed = true) {
    common::StrongHandle<Polygon2d> p(new Polygon2d());
    for (const Point2& v : points) p->AddVertex(v.x, v.y);
    p->closed = closed;
    return p;
}

// Callers pass max(expected, 1) as scale, so the tolerance is relative above 1 and an absolute
// 1e-4 below it. For example, an expected area of 250 allows a gap of up to 0.025.
bool Near(double actual, double expected, double scale) { return std::fabs(actual - expected) <= 1e-4 * scale; }

TEST(Polygon2d, MatchesShapely) {
    const std::vector<ReferencePolygon> refs = ReadReference();
    // Also catches a missing or truncated reference file before any polygon is compared.
    ASSERT_EQ(refs.size(), 1000u);
    std::vector<common::StrongHandle<Polygon2d>> polygons;
    for (const ReferencePolygon& r : refs) polygons.push_back(Make(r.points, r.closed));

    int failures = 0, insideChecks = 0, rectChecks = 0, pairsThatMeet = 0;
    // Every mismatch is counted but only the first 20 are printed, which bounds the log; the final
    // check on failures still fails on any of them.
    auto fail = [&](size_t k, const std::string& what) {
        if (++failures <= 20) ADD_FAILURE() << "polygon " << k << ": " << what;
    };
    for (size_t k = 0; k < refs.size(); ++k) {
        const ReferencePolygon& r = refs[k];
        Polygon2d& p = *polygons[k];
        // Float sums over coordinates of about 30: the scale of their rounding.
        const double box = [&] {
            p.RefreshBoundingBox();
            return double(p.boundsMax.x - p.boundsMin.x) * double(p.boundsMax.y - p.boundsMin.y);
        }();
        if (!Near(p.ComputeSurface(), r.surface, std::max(r.surface, 1.0)))
            fail(k, "surface " + std::to_string(p.ComputeSurface()) + " vs " + std::to_string(r.surface));
        // The orientation of a crossing polygon whose loops nearly cancel is
        // decided by rounding: only clear cases count.
        if (r.surface > 1e-3 * box && p.IsClockwise() != (r.clockwise != 0)) fail(k, "orientation");
        if (!Near(p.ComputeCircumference(0, 0), r.circumference, std::max(r.circumference, 1.0)))
            fail(k, "circumference " + std::to_string(p.ComputeCircumference(0, 0)));
        for (const Query& q : r.queries) {
            const f32 d = p.FindClosestEdgeDistance(q.p);
            if (!Near(d, q.distance, std::max(q.distance, 1.0)))
                fail(k, "edge distance " + std::to_string(d) + " vs " + std::to_string(q.distance));
            // Queries without a containment answer are counted in neither insideChecks nor the
            // failures.
            if (q.inside >= 0) {
                ++insideChecks;
                if (p.IsInside(q.p) != (q.inside != 0)) fail(k, "inside");
            }
        }
        for (const Rect& rect : r.rects) {
            ++rectChecks;
            if (p.IsOverlapBounds(rect.min, rect.max) != (rect.overlap != 0)) fail(k, "rectangle overlap");
        }
        // The index wraps, so polygon 999 is tested against polygon 0, which is how the
        // reference's pair values line up.
        Polygon2d& next = *polygons[(k + 1) % polygons.size()];
        pairsThatMeet += r.pairIntersects;
        if (p.IsIntersectPolygon(next) != (r.pairIntersects != 0)) fail(k, "intersection with the next polygon");
    }
    EXPECT_EQ(failures, 0);
    // These floors ensure the file actually exercised each check. A parser that dropped lines
    // would otherwise pass with few or no comparisons.
    EXPECT_GT(insideChecks, 2000);
    EXPECT_GT(rectChecks, 1500);
    EXPECT_GT(pairsThatMeet, 100);
}

// Clipping and smoothing the self-crossing polygons ends, keeps every vertex
// finite, and leaves a box that holds the vertices.
TEST(Polygon2d, ClipsAndSmoothsCrossingPolygons) {
    // Sums the values ClipIntersectingParts returns over both keepLonger settings for every
    // crossing polygon.
    int cuts = 0;
    for (const ReferencePolygon& r : ReadReference()) {
        if (r.simple) continue;
        for (bool keepLonger : {false, true}) {
            // Each keepLonger setting starts from a fresh ring built from the reference points, so
            // the second run does not see the first one's cuts.
            auto p = Make(r.points);
            cuts += p->ClipIntersectingParts(keepLonger);
            const size_t before = p->vertices.size();
            p->Smooth(3);
            // Smooth(3) must add exactly three vertices when at least three are present, and leave
            // shorter rings at their size.
            EXPECT_EQ(p->vertices.size(), before < 3 ? before : before + 3);
            math::v4 min, max;
            // The box is recomputed from the vertices independently and compared with the cached
            // one, which must already be clean after Smooth. Only min.x and max.y are compared.
            ComputeBoundingBox2d(p->vertices.data(), p->Count(), min, max);
            EXPECT_FALSE(p->boundsDirty);
            EXPECT_EQ(p->boundsMin.x, min.x);
            EXPECT_EQ(p->boundsMax.y, max.y);
            // ASSERT stops at the first non-finite coordinate rather than reporting every vertex
            // after it.
            for (const PolygonVertex& v : p->vertices) ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
        }
    }
    EXPECT_GT(cuts, 500);
}

TEST(Polygon2d, BoxIsRefreshedOnlyWhenRead) {
    auto p = Make({{0, 0}, {2, 0}, {2, 2}});
    EXPECT_TRUE(p->boundsDirty);
    // Three AddVertex calls left the cached box at zero; adding points only marks it dirty.
    EXPECT_EQ(p->boundsMax.x, 0.0f);  // stale until read
    // IsInside reads the box, which refreshes it as a side effect.
    EXPECT_TRUE(p->IsInside({1.5f, 0.5f}));
    EXPECT_FALSE(p->boundsDirty);
    EXPECT_EQ(p->boundsMax.x, 2.0f);
    p->FixClockwiseNess();
    p->Translate({1, 0});
    // Translate marks the box dirty again. The next IsInside refreshes it to the moved triangle,
    // whose left edge is at x = 1, so (0.5, 0.1) lies outside.
    EXPECT_TRUE(p->boundsDirty);
    EXPECT_FALSE(p->IsInside({0.5f, 0.1f}));
    EXPECT_EQ(p->boundsMin.x, 1.0f);
    // After Clear the box is clean and zeroed, so reading it needs no refresh.
    p->Clear();
    EXPECT_FALSE(p->boundsDirty);
    EXPECT_EQ(p->boundsMax.x, 0.0f);
}

TEST(Polygon2d, SegmentCrossingRules) {
    Point2 at;
    // The diagonals of the 2 × 2 square meet exactly at (1, 1), which is reported through at.
    EXPECT_TRUE(SegmentsCross({0, 0}, {2, 2}, {2, 0}, {0, 2}, &at));
    EXPECT_EQ(at.x, 1.0f);
    EXPECT_EQ(at.y, 1.0f);
    // Segments that only touch at an end count as crossing.
    EXPECT_TRUE(SegmentsCross({0, 0}, {2, 0}, {2, 0}, {2, 3}));      // touching at an end
    // Overlapping collinear segments are reported as not crossing.
    EXPECT_FALSE(SegmentsCross({0, 0}, {2, 0}, {1, 0}, {3, 0}));     // collinear
    // Tiny segments that cross: a denominator of 2e-5 counts, one of 2e-7 is
    // taken as parallel.
    EXPECT_TRUE(SegmentsCross({0, 0}, {1e-2f, 0}, {5e-3f, -1e-3f}, {5e-3f, 1e-3f}));
    EXPECT_FALSE(SegmentsCross({0, 0}, {1e-4f, 0}, {5e-5f, -1e-3f}, {5e-5f, 1e-3f}));
    // The lines would meet at x = 3, beyond the first segment's end at x = 2.
    EXPECT_FALSE(SegmentsCross({0, 0}, {2, 0}, {3, -1}, {3, 1}));
}

TEST(Polygon2d, PointInPolygonNeedsThreeVertices) {
    // A two-vertex ring encloses nothing, so the result must be false for any point.
    const PolygonVertex two[2] = {{0, 0, {1, 2}}, {4, 4, {3, 4}}};
    EXPECT_FALSE(PointInPolygon({1, 1}, two, 2));
    // These four points form a bow tie whose edges cross at (1, 1). (1.5, 1) lies in the right
    // lobe, while (1, 1.5) lies in the notch above the crossing and so is outside.
    const PolygonVertex bow[4] = {{0, 0, {}}, {2, 2, {}}, {2, 0, {}}, {0, 2, {}}};
    EXPECT_TRUE(PointInPolygon({1.5f, 1.0f}, bow, 4));
    EXPECT_FALSE(PointInPolygon({1.0f, 1.5f}, bow, 4));
}

// The four-edges-at-a-time test gives the edge-by-edge result also on edges,
// vertices and horizontal runs, for every remainder of the edge count.
TEST(Polygon2d, PointInPolygonOnTheBoundaryIsTheEdgeByEdgeResult) {
    // Serves as the crossing-number reference. An edge counts when it straddles p.y under the
    // half-open rule p.y <= y, and the sign of the cross product compared with yCur says whether p
    // lies on the side that toggles the parity.
    auto edgeByEdge = [](const Point2& p, const std::vector<PolygonVertex>& v) {
        bool inside = false;
        for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
            const bool yPrev = p.y <= v[j].y, yCur = p.y <= v[i].y;
            if (yPrev != yCur && ((v[i].x - p.x) * (v[j].y - v[i].y) <= (v[i].y - p.y) * (v[j].x - v[i].x)) == yCur)
                inside = !inside;
        }
        return inside;
    };
    // The 13-point ring has horizontal runs and integer corners. Its prefixes of 3 to 13 points
    // cover every edge count modulo 4.
    const f32 ring[][2] = {{0, 0}, {4, 0}, {4, 2}, {6, 2}, {6, 5}, {3, 5}, {3, 3}, {1, 4}, {1, 6}, {-1, 6}, {-1, 2}, {0, 2}, {-2, 1}};
    for (size_t n = 3; n <= 13; ++n) {
        std::vector<PolygonVertex> v;
        for (size_t i = 0; i < n; ++i) v.push_back({ring[i][0], ring[i][1], {0xFFFFFFFFu, 0x7FC00000u}});
        // The coordinates step by an exact 0.5 over integer geometry, so many samples fall exactly
        // on vertices, on edges and on horizontal runs.
        for (f32 y = -1.0f; y <= 7.0f; y += 0.5f)
            for (f32 x = -3.0f; x <= 7.0f; x += 0.5f)
                ASSERT_EQ(PointInPolygon({x, y}, v.data(), i32(n)), edgeByEdge({x, y}, v)) << n << " " << x << " " << y;
    }
}

}  // namespace
