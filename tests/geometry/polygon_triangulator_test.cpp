// The polygon triangulator, its strip cut and the polygon walker: the strip
// cut's exact pieces, the bytes the writers put into a vertex array, 1,000
// random polygons checked against shapely (triangulator_check.py), and
// damaged input that must finish without a crash or a hang.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "lib/varrow_display/n_buffered_vertex_array.h"
#include "lib/varrow_misc/polygon_triangulator.h"
#include "lib/varrow_misc/polygon_walker.h"
#include "tests/common/test_tools.h"

namespace {

using namespace varrow_misc;
using Handle = common::StrongHandle<Polygon2d>;
using Points = std::vector<std::pair<f32, f32>>;

// Builds a new Polygon2d by adding the pairs in order through AddVertex, so the vertex order the
// strip cut and walker see is the order written in each test.
Handle Make(const Points& points) {
    Handle p(new Polygon2d());
    for (const auto& [x, y] : points) p->AddVertex(x, y);
    return p;
}

// Turns a polygon's vertices back into pairs so a piece can be checked by one EXPECT_EQ that
// covers count, order and starting point at once.
Points PointsOf(const Polygon2d& p) {
    Points out;
    for (const PolygonVertex& v : p.vertices) out.emplace_back(v.x, v.y);
    return out;
}

// Each case runs one strip cut and expects exactly the listed pieces, in order and each starting
// on the listed point, since the comparison is of whole vectors; x picks SplitToStripX (bounds on
// x), otherwise SplitToStripY (bounds on y).
TEST(PolygonStripSplit, PiecesOfTheStrip) {
    struct Case {
        const char* what;
        bool x;
        f32 lo, hi;
        Points polygon;
        std::vector<Points> pieces;
    };
    const Points square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const Case cases[] = {
        {"square, its left side on the lo line", true, 0, 0.5f, square, {{{0, 0}, {0.5f, 0}, {0.5f, 1}, {0, 1}}}},
        {"U-shape", true, 0.5f, 2.5f, {{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}},
         {{{0.5f, 0}, {2.5f, 0}, {2.5f, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0.5f, 3}}}},
        {"arch, its top cut away", false, 0.5f, 1.5f, {{0, 0}, {1, 0}, {1, 2}, {2, 2}, {2, 0}, {3, 0}, {3, 3}, {0, 3}},
         {{{3, 0.5f}, {3, 1.5f}, {2, 1.5f}, {2, 0.5f}}, {{1, 0.5f}, {1, 1.5f}, {0, 1.5f}, {0, 0.5f}}}},
        {"wholly to the right", true, -2, -1, square, {}},
        // No point on a strip line: the clipped ring, from the first edge's end.
        {"a strip wider than the polygon", true, -1, 2, {{0, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 1}},
         {{{1, 0}, {1, 1}, {0, 1}, {0, 0}}}},
        {"a horizontal strip through the square", false, 0.25f, 0.75f, square,
         {{{1, 0.25f}, {1, 0.75f}, {0, 0.75f}, {0, 0.25f}}}},
        // The clipped ring ends on the point it starts with.
        {"a repeated first point", true, -1, 2, {{0, 0}, {0, 0}, {1, 0}, {0, 1}}, {{{0, 0}, {1, 0}, {0, 1}}}},
        // The run on the lo line goes on past the clipped ring's start.
        {"a run across the ring's start", true, 0, 0.5f,
         {{0, 0.5f}, {0, 0.25f}, {0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0.75f}},
         {{{0, 0}, {0.5f, 0}, {0.5f, 1}, {0, 1}}}},
    };
    // Each case gets a fresh polygon and output vector, so no piece from an earlier case can be
    // counted in a later one.
    for (const Case& c : cases) {
        Handle polygon = Make(c.polygon);
        std::vector<Handle> out;
        if (c.x) PolygonTriangulator::SplitToStripX(out, *polygon, c.lo, c.hi);
        else PolygonTriangulator::SplitToStripY(out, *polygon, c.lo, c.hi);
        // ASSERT ends the case on a wrong count, before c.pieces could be indexed past its end
        // below.
        ASSERT_EQ(out.size(), c.pieces.size()) << c.what;
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(PointsOf(*out[i]), c.pieces[i]) << c.what << " piece " << i;
            // Every piece must come back closed and with its bounds marked dirty, so a user of a
            // piece knows its bounds still have to be worked out.
            EXPECT_TRUE(out[i]->closed && out[i]->boundsDirty) << c.what;
        }
    }
}

// A POSITION_4F_COLOR_4H array of the given room.
common::StrongHandle<plexa2d::NBufferedVertexArray> NewArray(i32 capacity) {
    // The capacity is the array's room in vertices; the test below relies on a room of exactly 6.
    return common::StrongHandle<plexa2d::NBufferedVertexArray>(new plexa2d::NBufferedVertexArray(
        1, capacity, nullptr, plexa2d::NBufferedVertexArray::kPosition4fColor4h, 0, 7));
}

TEST(PolygonTriangulator, WritesPositionsAndHalfColours) {
    // A 2 by 3 rectangle triangulates into two triangles, six vertices, which exactly fill the
    // room of 6 given below.
    PolygonTriangulator t;
    Handle square = Make({{0, 0}, {2, 0}, {2, 3}, {0, 3}});
    // depth becomes the third position component of every written vertex, checked on each vertex
    // below.
    t.depth = 0.25f;
    ASSERT_EQ(t.GenerateVertices(*square), 1);
    auto array = NewArray(6);
    const f32 colour[4] = {0.5f, 0.25f, 1.0f, 0.75f};
    // WriteTriangles returns the triangle count, 2, and count grows by three vertices per
    // triangle, to 6.
    ASSERT_EQ(t.WriteTriangles(*array, colour), 2);
    ASSERT_EQ(array->count, 6);
    // numpy.float16([0.5, 0.25, 1.0, 0.75]).view(numpy.uint16)
    const u16 halves[4] = {0x3800, 0x3400, 0x3C00, 0x3A00};
    // The two triangles in the order they are written, (0,0),(2,0),(2,3) then (2,3),(0,3),(0,0); a
    // different split or winding fails here.
    const f32 corners[6][2] = {{0, 0}, {2, 0}, {2, 3}, {2, 3}, {0, 3}, {0, 0}};
    for (int i = 0; i < 6; ++i) {
        // A vertex is 16 bytes of four floats followed by 8 bytes of four halves; memcpy reads
        // both without a misaligned or type-punned load.
        const u8* v = array->Vertex(i);
        f32 position[4];
        u16 half[4];
        std::memcpy(position, v, 16);
        std::memcpy(half, v + 16, 8);
        EXPECT_EQ(position[0], corners[i][0]) << i;
        EXPECT_EQ(position[1], corners[i][1]) << i;
        EXPECT_EQ(position[2], 0.25f);
        // The fourth position component is always written as 1.0f.
        EXPECT_EQ(position[3], 1.0f);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(half[k], halves[k]) << i;
    }
    // No room for the outline: nothing written.
    EXPECT_EQ(t.WriteEdgesLines(*array, colour), -1);
    // The refused write must leave count at 6, so no partial outline is left in the array.
    EXPECT_EQ(array->count, 6);
}

// The outline a lattice cut asks for is welded when it is read: read once
// after a run of calls it is the outline read after each of them would have
// left (the border of every triangle of the last cut and before it, then the
// rings added since), and so are the triangles.
TEST(PolygonTriangulator, OutlineReadLateIsTheOutlineReadAtOnce) {
    // A step either clears the triangulator or triangulates one polygon with the given lattice
    // size; for a clear the polygon is ignored.
    struct Step {
        f32 lattice;  // < 0: Clear
        Points polygon;
    };
    const Points square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const Points beside = {{1, 0}, {2, 0}, {2, 1}, {1, 1}};
    const Points apart = {{3, 0}, {4, 0}, {3.5f, 1}};
    const struct {
        const char* what;
        std::vector<Step> steps;
        // Edges holds two vertices per segment, hence the 2 * segments check; for example "a cut
        // alone" halves each of the square's four sides at 0.5, giving 8, and "rings only" is the
        // square's 4 plus the triangle's 3.
        size_t segments;  // read at the end
    } cases[] = {
        {"rings only", {{0, square}, {0, apart}}, 7},
        {"a cut alone", {{0.5f, square}}, 8},
        // The rings before the cut become the border of their triangles: the
        // side the two squares share goes, the triangle alone is not cut.
        {"two rings, then a cut", {{0, square}, {0, beside}, {1, apart}}, 6 + 3},
        // The square's side is not welded to the cut's halves of it.
        {"a ring, then a cut beside it", {{0, square}, {0.5f, beside}}, 4 + 8},
        {"a cut, then rings", {{0.5f, square}, {0, beside}, {0, apart}}, 8 + 4 + 3},
        // The two cuts' halves of the side they share go.
        {"cut, ring, cut, ring", {{0.5f, square}, {0, apart}, {0.5f, beside}, {0, apart}}, 12 + 3 + 3},
        {"a cut, cleared, a ring", {{0.5f, square}, {-1, {}}, {0, apart}}, 3},
    };
    // Both triangulators take the same steps, but only atOnce has Edges read after each one, so
    // whatever Edges settles when it is read must come out the same whether that happens once or
    // every time.
    for (const auto& c : cases) {
        PolygonTriangulator atOnce, late;
        for (const Step& step : c.steps)
            for (PolygonTriangulator* t : {&atOnce, &late}) {
                if (step.lattice < 0) {
                    t->Clear();
                    continue;
                }
                t->splitLatticeSize = step.lattice;
                Handle p = Make(step.polygon);
                EXPECT_EQ(t->GenerateVertices(*p), 1) << c.what;
                // This call is what forces the weld after every step on atOnce; late is read only
                // after the last step.
                if (t == &atOnce) t->Edges();
            }
        const std::vector<PolygonVertex>&a = atOnce.Edges(), &b = late.Edges();
        EXPECT_EQ(a.size(), 2 * c.segments) << c.what;
        ASSERT_EQ(a.size(), b.size()) << c.what;
        // memcmp asks for identical bytes, not just equal sizes, so even the same segments in
        // another order fail.
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(PolygonVertex)), 0) << c.what;
        // The triangles must match too, so reading Edges early must not change the triangles a
        // later cut sees.
        ASSERT_EQ(atOnce.triangles.size(), late.triangles.size()) << c.what;
        EXPECT_EQ(std::memcmp(atOnce.triangles.data(), late.triangles.data(),
                              atOnce.triangles.size() * sizeof(PolygonTriangulator::Triangle)),
                  0)
            << c.what;
    }
}

// FloatToHalf4 converts four floats at once; the table shows truncation rather than rounding, one
// result for every value too large for a half, finite or infinite, one for NaN of either sign, and
// zero for positive values below 2^-14, while -0.0 keeps its sign.
TEST(FloatToHalf4, TruncatesAndSaturates) {
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    const struct {
        f32 in;
        u16 out;
    } cases[] = {
        {1.0f, 0x3C00}, {70000.0f, 0x7C00}, {1e-5f, 0x0000}, {-0.0f, 0x8000}, {nan, 0x7E00}, {-nan, 0x7E00},
        {-70000.0f, 0xFC00}, {65504.0f, 0x7BFF},
        // 1 + 2^-11 + 2^-12 rounds up in numpy but is truncated here.
        {1.0f + 1.0f / 2048 + 1.0f / 4096, 0x3C00}, {-3.0f, 0xC200},
        {std::numeric_limits<f32>::infinity(), 0x7C00}, {6.103515625e-05f, 0x0400}, {6.0e-05f, 0x0000},
    };
    for (const auto& c : cases) {
        // All four lanes take the same input and the first and last are checked, so a conversion
        // that skips or shifts a lane fails.
        const f32 in[4] = {c.in, c.in, c.in, c.in};
        u16 out[4];
        plexa2d::FloatToHalf4(in, out);
        EXPECT_EQ(out[0], c.out) << c.in;
        EXPECT_EQ(out[3], c.out) << c.in;
    }
}

// --- against shapely ------------------------------------------------------------------

std::string SourcePath(const char* relative) { return std::string(TEST_SOURCE_DIR) + "/" + relative; }

// The C++ side writes what the triangulator, the strip cut and the walker produce for each polygon
// into one text file, and triangulator_check.py compares that file with shapely; here only the
// returned 1s and the polygon count are asserted.
TEST(PolygonTriangulator, RandomPolygonsMatchShapely) {
    REQUIRE_TEST_TOOLS(testtools::Numpy(), testtools::Shapely());
    std::ifstream in(SourcePath("tests/geometry/data/triangulator_polygons.txt"));
    ASSERT_TRUE(in) << "run tests/geometry/triangulator_check.py write";
    // The process id keeps concurrent runs from sharing a results file, and the remove drops one
    // left over from an earlier run.
    const std::string results = ::testing::TempDir() + "triangulator_results_" + std::to_string(getpid()) + ".txt";
    std::remove(results.c_str());
    {
        std::ofstream out(results);
        // Nine significant digits are enough for every float to read back to the same value in the
        // script.
        out.precision(9);
        std::string line;
        int index = 0;
        // Each line holds a tag, the lattice size, a vertex count n and then n x y pairs; the tag
        // is read but not used.
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string tag;
            f32 lattice;
            int n;
            words >> tag >> lattice >> n;
            Points points(static_cast<size_t>(n));
            for (auto& [x, y] : points) words >> x >> y;
            // The header takes the 0-based index, while the EXPECT messages below see it already
            // incremented.
            out << "polygon " << index++ << "\n";

            PolygonTriangulator plain;
            Handle polygon = Make(points);
            EXPECT_EQ(plain.GenerateVertices(*polygon), 1) << index;
            for (const auto& t : plain.triangles) {
                out << "tri";
                for (i32 k : t.index) out << " " << plain.vertices[size_t(k)].x << " " << plain.vertices[size_t(k)].y;
                out << "\n";
            }
            // The outline length sums each segment of Edges, whose vertices come in pairs; the s +
            // 1 bound stops before a lone trailing vertex.
            double outline = 0;
            const std::vector<PolygonVertex>& edges = plain.Edges();
            for (size_t s = 0; s + 1 < edges.size(); s += 2)
                outline += std::hypot(double(edges[s + 1].x) - edges[s].x, double(edges[s + 1].y) - edges[s].y);
            out << "outline " << outline << "\n";

            // boundsMin and boundsMax are refreshed from the vertices before the strip widths are
            // worked out from them.
            polygon->UpdateBoundingBox();
            const f32 minX = polygon->boundsMin.x, width = polygon->boundsMax.x - minX;
            // Strips share the width evenly and are no wider than the lattice: a width of 10 with
            // a lattice of 3 gives ceil(3.33) = 4 strips of 2.5.
            const int cols = int(std::ceil(width / lattice));
            for (int c = 0; c < cols; ++c) {
                // Neighbouring strips compute their shared bound by the same expression, so one
                // strip's hi equals the next strip's lo bit for bit.
                const f32 lo = minX + f32(c) * (width / f32(cols)), hi = minX + f32(c + 1) * (width / f32(cols));
                std::vector<Handle> pieces;
                PolygonTriangulator::SplitToStripX(pieces, *polygon, lo, hi);
                out << "strip " << lo << " " << hi << "\n";
                for (const Handle& p : pieces) {
                    out << "piece";
                    for (const PolygonVertex& v : p->vertices) out << " " << v.x << " " << v.y;
                    out << "\n";
                }
            }
            // A second triangulator cuts the whole polygon on the lattice; its triangles go out as
            // cell lines for the script.
            PolygonTriangulator cut;
            cut.splitLatticeSize = lattice;
            EXPECT_EQ(cut.GenerateVertices(*polygon), 1) << index;
            for (const auto& t : cut.triangles) {
                out << "cell";
                for (i32 k : t.index) out << " " << cut.vertices[size_t(k)].x << " " << cut.vertices[size_t(k)].y;
                out << "\n";
            }

            // The walker follows the uncut polygon, and the total length it reports is written at
            // the end of the block.
            Polygon2dWalker walker(true);
            walker.PushPolygonBack(polygon.Get());
            for (f32 d : {0.7f, 3.3f, 12.5f, 31.0f}) {
                // Seeking back to time 0 makes each distance count from the start instead of
                // adding to the previous walk.
                walker.SeekTime(0);
                walker.WalkDistance(d);
                out << "walk " << d << " " << walker.position.x << " " << walker.position.y << "\n";
            }
            out << "length " << walker.totalLength << "\n";
        }
        // The data file must hold exactly 1,000 polygons; a short file would otherwise leave the
        // check script little to compare.
        EXPECT_EQ(index, 1000);
    }
    const std::string command =
        "/usr/bin/python3 " + SourcePath("tests/geometry/triangulator_check.py") + " check " + results;
    // The script's exit status decides the test; on failure the results file is kept so the
    // mismatch can be looked at.
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << "results kept in " << results;
    if (status == 0) std::remove(results.c_str());
}

// --- damaged input ---------------------------------------------------------------------

TEST(PolygonTriangulator, DamagedPolygonsFinish) {
    const f32 nan = std::numeric_limits<f32>::quiet_NaN(), inf = std::numeric_limits<f32>::infinity();
    // Vertices that are NaN or infinite, all coincident, repeated, collinear, or spanning 1e-30 to
    // 1e30.
    std::vector<Points> shapes = {
        {{0, 0}, {nan, 0}, {1, 1}, {0, 1}},
        {{0, 0}, {inf, 0}, {1, 1}, {0, 1}},
        {{-inf, -inf}, {inf, -inf}, {inf, inf}},
        {{0, 0}, {0, 0}, {0, 0}, {0, 0}},
        {{0, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 1}, {1, 1}, {0, 1}},
        {{0, 0}, {1, 1}, {2, 2}, {3, 3}},
        {{0, 0}, {1e30f, 0}, {1e30f, 1e30f}, {0, 1e-30f}},
    };
    // Random self-crossing polygons, small and large.
    u32 seed = 49;
    // A linear congruential step: the top 24 bits over 2^24 give a value in [0, 1), and the fixed
    // seed makes the shapes the same on every run.
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return f32(seed >> 8) / f32(1 << 24);
    };
    for (int k = 0; k < 60; ++k) {
        // Every seventh shape, k = 0, 7, 14 and so on, has 303 points; the rest have 3 + k, so k =
        // 1 gives 4 and k = 6 gives 9.
        Points p(size_t(3 + (k % 7 == 0 ? 300 : k)));
        for (auto& [x, y] : p) x = next() * 10, y = next() * 10;
        shapes.push_back(p);
    }
    for (const Points& shape : shapes)
        for (f32 lattice : {0.0f, 0.7f, 1e-30f}) {
            PolygonTriangulator t;
            // Self-crossing is allowed, since the random shapes cross themselves.
            t.allowSelfIntersection = true;
            t.splitLatticeSize = lattice;
            Handle p = Make(shape);
            t.GenerateVertices(*p);
            // The second call starts from whatever the first left in the triangulator.
            t.GenerateVertices(*p);
            // Whatever the input, every triangle index must point inside vertices, or the writers
            // below would read out of range.
            for (const auto& tri : t.triangles)
                for (i32 k : tri.index) ASSERT_TRUE(k >= 0 && size_t(k) < t.vertices.size());
            // Edges must hold whole segments, two vertices each.
            ASSERT_EQ(t.Edges().size() % 2, 0u);
            // Results of the writes are not checked: they need only return.
            auto array = NewArray(100000);
            const f32 colour[4] = {1, 1, 1, 1};
            t.WriteTriangles(*array, colour);
            t.WriteEdgesLines(*array, colour);

            // The walker is constructed with true only for the uncut run.
            Polygon2dWalker walker(lattice == 0.0f);
            walker.PushPolygonBack(p.Get());
            // Distances include a backward step, one far longer than any shape, negative infinity
            // and NaN.
            for (f32 d : {5.0f, -7.5f, 1e30f, -inf, nan}) walker.WalkDistance(d);
            for (f32 s : {0.5f, 1e9f, nan}) {
                walker.SeekTime(s);
                walker.WalkTime(s);
                walker.GetTimeWrapped(s);
            }
        }
}

// A looping chain of two polygons with an empty one between them: the
// points (0,0), (2,0), (2,2), then (0,2), (0,1); segments 2, 2, 2, 1 and the
// closing 1.
TEST(Polygon2dWalker, WalksAcrossThePolygonsOfAChain) {
    // Walking runs in segment time, one unit per segment; 5 from the start covers 2 + 2 to (2,2)
    // and then 1 of the joining segment to (1,2), so time is 2.5.
    Handle a = Make({{0, 0}, {2, 0}, {2, 2}}), empty = Make({}), b = Make({{0, 2}, {0, 1}});
    Polygon2dWalker walker(true);
    // The empty polygon adds no points, so the joining segment runs from a's last point straight
    // to b's first.
    for (Polygon2d* p : {a.Get(), empty.Get(), b.Get()}) walker.PushPolygonBack(p);
    const struct {
        f32 distance, time, x, y;
        i32 looped;
    } steps[] = {
        {5.0f, 2.5f, 1, 2, 0},         // on the segment that joins the polygons
        {1.25f, 3.25f, 0, 1.75f, 0},   // on the second polygon
        {2.0f, 0.125f, 0.25f, 0, 1},   // round the closing segment
        {-0.5f, 4.75f, 0, 0.25f, 2},   // back over the start
    };
    for (const auto& s : steps) {
        // WalkDistance returns 0 whenever the whole distance was walked; the next test shows it
        // returning all of it when the chain has no length.
        EXPECT_EQ(walker.WalkDistance(s.distance), 0.0f);
        EXPECT_FLOAT_EQ(walker.time, s.time) << s.distance;
        EXPECT_FLOAT_EQ(walker.position.x, s.x) << s.distance;
        EXPECT_FLOAT_EQ(walker.position.y, s.y) << s.distance;
        // loopedCount grows each time the start is crossed, either way: 2.0 from (0,1.75) goes
        // round the closing segment to (0.25,0), and -0.5 goes back over the start to (0,0.25), so
        // the count reaches 2.
        EXPECT_EQ(walker.loopedCount, s.looped) << s.distance;
    }
}

TEST(Polygon2dWalker, EmptyAndDegenerateChains) {
    Polygon2dWalker empty(true);
    // With no points every walk returns the whole distance and every time query returns 0.
    EXPECT_EQ(empty.WalkDistance(3), 3.0f);
    EXPECT_EQ(empty.SeekTime(2), 0.0f);
    EXPECT_EQ(empty.WalkTime(-1), 0.0f);
    EXPECT_EQ(empty.GetTimeWrapped(5), 0.0f);
    Handle nothing(new Polygon2d());
    empty.PushPolygonBack(nothing.Get());
    // Empty polygons add no points at either end of the chain.
    empty.PushPolygonFront(nothing.Get());
    EXPECT_EQ(empty.pointCount, 0);

    // A looping chain of one repeated point has no length to walk.
    Handle dot = Make({{2, 2}, {2, 2}});
    Polygon2dWalker still(true);
    still.PushPolygonBack(dot.Get());
    EXPECT_EQ(still.WalkDistance(5), 5.0f);
    // The position stays on the repeated point.
    EXPECT_EQ(still.position.x, 2.0f);

    // A zero-length segment keeps the normal of the segment before it.
    Handle doubled = Make({{0, 0}, {1, 0}, {1, 0}, {0, 1}});
    Polygon2dWalker walker(true);
    walker.PushPolygonBack(doubled.Get());
    // Time 0.5 lies on the first segment, whose normal is (0,-1); time 1.5 then lies on the
    // zero-length second segment, which must keep that normal.
    walker.SeekTime(0.5f);
    walker.SeekTime(1.5f);
    EXPECT_EQ(walker.normal.x, 0.0f);
    EXPECT_EQ(walker.normal.y, -1.0f);
    // The smoothed normal must not pick up a NaN from the zero-length segment.
    EXPECT_FALSE(std::isnan(walker.smoothedNormal.x));
}

}  // namespace
