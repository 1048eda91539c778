// Splines: the time table of Init, the Catmull-Rom neighbours, and every
// point and length checked against scipy's curves (data/spline_reference.txt,
// written by spline_reference.py).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lib/varrow_misc/maths/catmull_rom.h"
#include "lib/varrow_misc/maths/spline.h"

namespace {

using namespace varrow_misc;

// Builds a point with its fourth component set to 0.
math::v4 P(f32 x, f32 y, f32 z) { return {x, y, z, 0.0f}; }

template <class S>
common::StrongHandle<S> Make(std::initializer_list<math::v4> points, bool closed = false) {
    // Nodes are added first and closing is set before Init, since Init builds its time table from
    // the nodes and from whether the spline is closed.
    common::StrongHandle<S> s(new S(0));
    for (const math::v4& p : points) s->AddNode(p);
    s->SetClosed(closed);
    s->Init();
    return s;
}

// Each axis is checked on its own against an absolute tolerance, 1e-6 by default.
void ExpectPoint(const math::v3& actual, const math::v3& expected, f32 tolerance = 1e-6f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The length of each segment is summed over 1,001 steps in single precision.
TEST(Spline, LengthSumTakes1001SinglePrecisionSteps) { EXPECT_EQ(LinearSpline::LengthStepCount(), 1001); }

// Spans are shares of the total length: segments of 3 and 4 give a total of 7, spans of 3/7 and
// 4/7 and start times of 0, 3/7 and 1, with 0 for the open spline's last node.
TEST(Spline, InitSharesTimeByLength) {
    auto open = Make<LinearSpline>({P(0, 0, 0), P(3, 0, 0), P(3, 4, 0)});
    const std::vector<LinearSplineNode>& n = open->nodes;
    EXPECT_EQ(open->totalLength, 7.0f);
    EXPECT_EQ(n[0].length, 3.0f);
    EXPECT_EQ(n[1].length, 4.0f);
    EXPECT_EQ(n[2].length, 0.0f);
    EXPECT_EQ(n[0].startTime, 0.0f);
    EXPECT_EQ(n[1].startTime, 3.0f / 7.0f);
    EXPECT_FLOAT_EQ(n[2].startTime, 1.0f);
    EXPECT_EQ(n[0].timeSpan, 3.0f / 7.0f);
    EXPECT_EQ(n[1].timeSpan, 4.0f / 7.0f);
    EXPECT_EQ(n[2].timeSpan, 0.0f);
    // The last node has no segment of its own, yet its direction has y 1, the direction of the
    // segment (0,4) that ends on it.
    EXPECT_EQ(n[2].direction.y, 1.0f);
    EXPECT_EQ(n[0].segment.x, 3.0f);
    for (i32 i = 0; i < 3; ++i) {
        EXPECT_EQ(n[size_t(i)].index, i);
        EXPECT_EQ(n[size_t(i)].owner, open.Get());
    }

    // Closing adds the segment from (3,4) back to (0,0), length 5, for a total of 12.
    auto closed = Make<LinearSpline>({P(0, 0, 0), P(3, 0, 0), P(3, 4, 0)}, true);
    EXPECT_EQ(closed->nodes[2].length, 5.0f);
    EXPECT_EQ(closed->totalLength, 12.0f);
    EXPECT_EQ(closed->nodes[2].timeSpan, 5.0f / 12.0f);

    auto one = Make<CatmullSpline>({P(1, 2, 3)});
    EXPECT_EQ(one->totalLength, 0.0f);
    // A lone node's direction is not its position scaled: x is 1/sqrt 3, not 1/sqrt 14.
    EXPECT_FLOAT_EQ(one->nodes[0].direction.x, 1.0f / std::sqrt(3.0f));
}

// Nodes all at one point have no length to share: their spans are 0, not 0 / 0.
TEST(Spline, CoincidentNodesGetSpansOfZero) {
    // Coincident nodes give a total length of 0; spans must stay 0 rather than 0 / 0, so every
    // position is the shared point and no node holds time 0.5, hence -1.
    auto c = Make<CatmullSpline>({P(2, 2, 0), P(2, 2, 0), P(2, 2, 0)}, true);
    auto l = Make<LinearSpline>({P(2, 2, 0), P(2, 2, 0)});
    for (const CatmullSplineNode& node : c->nodes) {
        EXPECT_EQ(node.timeSpan, 0.0f);
        EXPECT_EQ(node.startTime, 0.0f);
    }
    for (const LinearSplineNode& node : l->nodes) EXPECT_EQ(node.timeSpan, 0.0f);
    ExpectPoint(c->PositionAtTime(0.5f), {2, 2, 0});
    EXPECT_EQ(c->NodeIndexByTime(0.5f), -1);
}

// An index past the last node gives null on an open spline and wraps modulo the count once closed.
TEST(Spline, NodeAtWrapsOnlyWhenClosed) {
    auto s = Make<LinearSpline>({P(0, 0, 0), P(1, 0, 0), P(2, 0, 0), P(3, 0, 0), P(4, 0, 0)});
    EXPECT_EQ(s->NodeAt(5), nullptr);
    EXPECT_EQ(s->NodeAt(4), &s->nodes[4]);
    s->SetClosed(true);
    EXPECT_EQ(s->NodeAt(5), &s->nodes[0]);
    // u32(-1) is 4294967295, and 4294967295 % 5 is 0, so this is node 0.
    EXPECT_EQ(s->NodeAt(u32(-1)), &s->nodes[u32(-1) % 5]);
}

TEST(Spline, ClosedCatmullRomSegmentsTakeWrappedNeighbours) {
    const math::v4 a = P(0, 0, 0), b = P(4, 1, 0), c = P(1, 5, 2);
    // In a closed spline of three nodes, each segment takes the node before its start and the node
    // after its end with wrap-round: a to b uses c and c, and c to a uses b and b.
    auto s = Make<CatmullSpline>({a, b, c}, true);
    auto v = [](const math::v4& p) { return math::v3{p.x, p.y, p.z}; };
    for (f32 t : {0.0f, 0.3f, 1.0f}) {
        ExpectPoint(s->nodes[0].Evaluate(t), CatmullRomPoint(t, v(c), v(a), v(b), v(c)));
        ExpectPoint(s->nodes[2].Evaluate(t), CatmullRomPoint(t, v(b), v(c), v(a), v(b)));
    }
    // Open, the neighbours beyond the ends are extrapolated: a straight
    // segment at even speed.
    auto line = Make<CatmullSpline>({P(0, 0, 0), P(1, 0, 0)});
    ExpectPoint(line->PositionAtTime(0.5f), {0.5f, 0, 0});
    // The length of this unit segment is pinned just above 1, so any change to the length sum
    // shows here.
    EXPECT_NEAR(line->totalLength, 1.00099f, 1e-5f);
}

// Spans are set by hand after Init: time 0.5 lies 0.25 into node 1's span of 0.75, so node 1 is
// evaluated at 1/3, and times outside [0, 1] are clamped to the end points.
TEST(Spline, PositionAtTimeWalksTheSpans) {
    auto s = Make<CatmullSpline>({P(0, 0, 0), P(1, 2, 0), P(5, 2, 1)});
    s->nodes[0].timeSpan = 0.25f;
    s->nodes[1].timeSpan = 0.75f;
    s->nodes[2].timeSpan = 0.0f;
    ExpectPoint(s->PositionAtTime(0.5f), s->nodes[1].Evaluate(0.25f / 0.75f));
    ExpectPoint(s->PositionAtTime(-1.0f), {0, 0, 0});
    ExpectPoint(s->PositionAtTime(1.0f), {5, 2, 1});
    common::StrongHandle<CatmullSpline> empty(new CatmullSpline(4));
    // A spline with no nodes answers with the origin.
    ExpectPoint(empty->PositionAtTime(0.5f), {0, 0, 0});
}

// A straight 10-unit curve sampled every 3 gets nodes at 0, 3, 6 and 9 plus one at the end, 10,
// for 5 in all.
TEST(Spline, SampledByLengthGetsANodeEveryStepAndTheEnd) {
    auto c = Make<CatmullSpline>({P(0, 0, 0), P(10, 0, 0)});
    common::StrongHandle<LinearSpline> linear;
    ASSERT_TRUE(SampleByLength(*c, 3.0f, linear));
    ASSERT_EQ(linear->Count(), 5);
    ExpectPoint(linear->nodes[4].Position(), {10, 0, 0});
    // Steps of 0, NaN or 1e-30 are refused and leave the output spline as it was.
    EXPECT_FALSE(SampleByLength(*c, 0.0f, linear));
    EXPECT_FALSE(SampleByLength(*c, std::nanf(""), linear));
    EXPECT_FALSE(SampleByLength(*c, 1e-30f, linear));
    EXPECT_EQ(linear->Count(), 5);  // untouched by the refused calls
}

// --- scipy's curves ---------------------------------------------------------------

struct ReferenceSpline {
    std::string kind;
    bool closed = false;
    std::vector<math::v4> points, ins, outs;
    struct Point {
        i32 segment;
        f32 t;
        math::v3 p;
    };
    std::vector<Point> samples;
    std::vector<double> lengths;
};

// Lines are read in order, so node, point and length lines belong to the latest spline line; the
// node count on a spline line and the segment number on a length line are not used, since lengths
// are taken in file order.
std::vector<ReferenceSpline> ReadReference() {
    std::ifstream in(std::string(TEST_SOURCE_DIR) + "/tests/geometry/data/spline_reference.txt");
    std::vector<ReferenceSpline> splines;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string tag;
        words >> tag;
        if (tag == "spline") {
            splines.emplace_back();
            int closed, n;
            words >> splines.back().kind >> closed >> n;
            splines.back().closed = closed != 0;
        } else if (tag == "node") {
            ReferenceSpline& s = splines.back();
            math::v4 p, a, b;
            words >> p.x >> p.y >> p.z;
            s.points.push_back(p);
            if (s.kind == "bezier") {
                words >> a.x >> a.y >> a.z >> b.x >> b.y >> b.z;
                s.ins.push_back(a);
                s.outs.push_back(b);
            }
        } else if (tag == "point") {
            ReferenceSpline::Point point;
            words >> point.segment >> point.t >> point.p.x >> point.p.y >> point.p.z;
            splines.back().samples.push_back(point);
        } else if (tag == "length") {
            i32 segment;
            double length;
            words >> segment >> length;
            splines.back().lengths.push_back(length);
        }
    }
    return splines;
}

template <class S>
void CheckAgainstReference(const ReferenceSpline& ref, S& spline, int& failures) {
    // Closing must be set before Init, which builds the lengths being checked.
    spline.SetClosed(ref.closed);
    spline.Init();
    f32 scale = 1.0f;
    // Point tolerance scales with the largest coordinate, but never below 1, so small curves get
    // an absolute 1e-5 and large ones a relative one.
    for (const math::v4& p : ref.points) scale = std::max({scale, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    for (const ReferenceSpline::Point& sample : ref.samples) {
        const math::v3 p = spline.nodes[size_t(sample.segment)].Evaluate(sample.t);
        const f32 error = std::max({std::fabs(p.x - sample.p.x), std::fabs(p.y - sample.p.y),
                                    std::fabs(p.z - sample.p.z)});
        // Every failure is counted, but only the first nine are reported, to keep the log short.
        if (error > 1e-5f * scale && ++failures < 10)
            ADD_FAILURE() << ref.kind << " segment " << sample.segment << " t " << sample.t << " off by " << error;
    }
    double total = 0;
    for (size_t i = 0; i < ref.lengths.size(); ++i) {
        const double expected = ref.lengths[i];
        total += expected;
        // Each segment length must be within 0.2% of scipy's.
        if (std::fabs(spline.nodes[i].length - expected) > 0.002 * expected && ++failures < 10)
            ADD_FAILURE() << ref.kind << " segment " << i << " length " << spline.nodes[i].length << " vs " << expected;
    }
    // An open spline's last node has no segment and must have a length of 0.
    if (!ref.closed && spline.nodes.back().length != 0.0f && ++failures < 10)
        ADD_FAILURE() << "the last node of an open spline has a length";
    // The total must be within 0.2% of the sum of the reference lengths.
    if (std::fabs(spline.totalLength - total) > 0.002 * total && ++failures < 10)
        ADD_FAILURE() << ref.kind << " total " << spline.totalLength << " vs " << total;
}

TEST(Spline, PointsAndLengthsMatchScipy) {
    const std::vector<ReferenceSpline> splines = ReadReference();
    // The file must hold all 200 curves; a missing or short file fails here rather than passing
    // with nothing checked.
    ASSERT_EQ(splines.size(), 200u);
    int failures = 0, checked = 0;
    for (const ReferenceSpline& ref : splines) {
        if (ref.kind == "catmull") {
            common::StrongHandle<CatmullSpline> s(new CatmullSpline(0));
            for (const math::v4& p : ref.points) s->AddNode(p);
            CheckAgainstReference(ref, *s, failures);
        } else {
            common::StrongHandle<BezierSpline> s(new BezierSpline(0));
            for (size_t i = 0; i < ref.points.size(); ++i) {
                // Bezier nodes carry the in and out handles read from the file along with the
                // position.
                BezierSplineNode node;
                node.position = ref.points[i];
                node.inHandle = ref.ins[i];
                node.outHandle = ref.outs[i];
                s->AddNode(node);
            }
            CheckAgainstReference(ref, *s, failures);
        }
        checked += int(ref.samples.size());
    }
    EXPECT_EQ(failures, 0);
    // The sample count guards against a file that reads but holds few points.
    EXPECT_GT(checked, 5000);
}

}  // namespace
