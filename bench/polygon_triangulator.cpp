// The polygon triangulator on random star polygons of 1,000 and 10,000
// vertices: GenerateVertices (orientation, the self-crossing test, ear
// clipping and the outline) plus WriteTriangles into a vertex array. Compare
// with bench/earcut.py, which times mapbox-earcut on the same polygons.
// Then many lattice cuts on one triangulator, by themselves and with the
// outline written once at the end: what a call costs should not grow with
// the triangles that earlier calls left. Then the strip cut of polygons with
// long runs of points on a strip line, and of combs whose teeth cross the
// strip; the shapes whose cost used to grow faster than their size; and last
// shapes met outside those (turned combs and a spiral on a lattice, short
// strips, a ring crossing itself, a circle with holes).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "lib/varrow_display/n_buffered_vertex_array.h"
#include "lib/varrow_misc/polygon_triangulator.h"
#include "tests/geometry/polygon_order_cases.h"

namespace {

using namespace varrow_misc;

// The star of bench/earcut.py: n points at sorted angles i * 2 pi / n plus
// jitter, radii from 1 to 10, from the same linear congruential generator.
std::vector<PolygonVertex> Star(int n) {
    u32 seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1 << 24);
    };
    std::vector<PolygonVertex> points(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double angle = (i + 0.5 * next()) * 2.0 * M_PI / n;
        const double radius = 1.0 + 9.0 * next();
        points[size_t(i)].x = f32(radius * std::cos(angle));
        points[size_t(i)].y = f32(radius * std::sin(angle));
    }
    return points;
}

void BM_TriangulateStar(benchmark::State& state) {
    const int n = int(state.range(0));
    const std::vector<PolygonVertex> star = Star(n);
    common::StrongHandle<Polygon2d> polygon(new Polygon2d());
    common::StrongHandle<plexa2d::NBufferedVertexArray> array(new plexa2d::NBufferedVertexArray(
        1, 3 * n, nullptr, plexa2d::NBufferedVertexArray::kPosition4fColor4h, 0, 7));
    const f32 colour[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    size_t triangles = 0;
    for (auto _ : state) {
        polygon->vertices = star;
        PolygonTriangulator t;
        t.GenerateVertices(*polygon);
        array->count = 0;
        t.WriteTriangles(*array, colour);
        triangles = t.triangles.size();
    }
    state.counters["triangles"] = double(triangles);
}
BENCHMARK(BM_TriangulateStar)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// range(0) lattice cuts of 25 x 20 rectangles side by side (1,000 triangles
// each) on one triangulator; range(1) 1: the outline is then written once.
// The "per call" counter is the time of one call.
void BM_LatticeCallsOnOneTriangulator(benchmark::State& state) {
    const int calls = int(state.range(0));
    const bool outline = state.range(1) != 0;
    std::vector<common::StrongHandle<Polygon2d>> rectangles;
    for (int i = 0; i < calls; ++i) {
        common::StrongHandle<Polygon2d> p(new Polygon2d());
        const f32 x = f32(i * 30);
        p->AddVertex(x, 0.0f);
        p->AddVertex(x + 25.0f, 0.0f);
        p->AddVertex(x + 25.0f, 20.0f);
        p->AddVertex(x, 20.0f);
        rectangles.push_back(p);
    }
    common::StrongHandle<plexa2d::NBufferedVertexArray> array(new plexa2d::NBufferedVertexArray(
        1, 2 * 90 * calls, nullptr, plexa2d::NBufferedVertexArray::kPosition4fColor4h, 0, 7));
    const f32 colour[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    size_t triangles = 0;
    for (auto _ : state) {
        PolygonTriangulator t;
        t.splitLatticeSize = 1.0f;
        for (const auto& p : rectangles) t.GenerateVertices(*p);
        if (outline) {
            array->count = 0;
            benchmark::DoNotOptimize(t.WriteEdgesLines(*array, colour));
        }
        triangles = t.triangles.size();
    }
    state.counters["triangles"] = double(triangles);
    state.counters["per call"] =
        benchmark::Counter(double(calls), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LatticeCallsOnOneTriangulator)
    ->ArgsProduct({{100, 300, 400}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// A rectangle 1 wide and range(0) high whose left side has a point at every
// unit, cut to the strip 0 <= x <= 0.5: all but the ends of that side go.
void BM_SplitRunOnStripLine(benchmark::State& state) {
    const int n = int(state.range(0));
    common::StrongHandle<Polygon2d> p(new Polygon2d());
    p->AddVertex(0.0f, 0.0f);
    p->AddVertex(1.0f, 0.0f);
    p->AddVertex(1.0f, f32(n));
    for (int y = n; y > 0; --y) p->AddVertex(0.0f, f32(y));
    size_t points = 0;
    for (auto _ : state) {
        std::vector<common::StrongHandle<Polygon2d>> out;
        PolygonTriangulator::SplitToStripX(out, *p, 0.0f, 0.5f);
        points = out.empty() ? 0 : out[0]->vertices.size();
    }
    state.counters["kept"] = double(points);
}
BENCHMARK(BM_SplitRunOnStripLine)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

// A comb of range(0) teeth standing up from a bar, cut to a strip across
// the teeth: one piece per tooth.
void BM_SplitComb(benchmark::State& state) {
    const int teeth = int(state.range(0));
    common::StrongHandle<Polygon2d> p(new Polygon2d());
    p->AddVertex(0.0f, 0.0f);
    p->AddVertex(f32(2 * teeth), 0.0f);
    for (int i = teeth - 1; i >= 0; --i) {
        p->AddVertex(f32(2 * i + 1), 10.0f);
        p->AddVertex(f32(2 * i), 10.0f);
        if (i > 0) {
            p->AddVertex(f32(2 * i), 1.0f);
            p->AddVertex(f32(2 * i - 1), 1.0f);
        }
    }
    size_t pieces = 0;
    for (auto _ : state) {
        std::vector<common::StrongHandle<Polygon2d>> out;
        PolygonTriangulator::SplitToStripY(out, *p, 4.0f, 5.0f);
        pieces = out.size();
    }
    state.counters["pieces"] = double(pieces);
}
BENCHMARK(BM_SplitComb)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The shapes whose cost used to grow faster than their size, each
// triangulated whole by GenerateVertices on a fresh triangulator:
// 0. a strip 1 high and n / 2 long whose long sides are runs of collinear
//    points, one a unit;
// 1. a circle of n points, for comparison;
// 2. n identical points (refused: no ear can be cut);
// 3. the strip of 0 cut on a lattice of unit cells;
// 4. a comb of n / 4 teeth, each 1 wide and 10 high, 1 apart on a bar 1 high;
// 5. that comb cut on a lattice of cells 2 wide;
// 6. the comb of 4 turned by 0.3 radians (none of its edges upright or
//    level; from 16,384 points on, the rounding of the turned points makes
//    its bars cross, and it is refused after the self-crossing test).
std::vector<PolygonVertex> Shape(int shape, int n) {
    // The test's generator (tests/geometry/polygon_order_cases.h): its strip,
    // circle, identical points and comb.
    static constexpr int kTestShape[] = {0, 1, 2, 0, 3, 3, 3};
    std::vector<PolygonVertex> v = polygon_order::Shape(kTestShape[shape], n, 1);
    if (shape == 6)
        for (PolygonVertex& p : v) {
            const f32 x = p.x, y = p.y, c = f32(std::cos(0.3)), s = f32(std::sin(0.3));
            p.x = c * x - s * y;
            p.y = s * x + c * y;
        }
    return v;
}

void BM_TriangulateShape(benchmark::State& state) {
    const int shape = int(state.range(0)), n = int(state.range(1));
    const std::vector<PolygonVertex> points = Shape(shape, n);
    common::StrongHandle<Polygon2d> polygon(new Polygon2d());
    size_t triangles = 0;
    i32 accepted = 0;
    for (auto _ : state) {
        polygon->vertices = points;
        polygon->boundsDirty = true;
        PolygonTriangulator t;
        if (shape == 3) t.splitLatticeSize = 1.0f;
        if (shape == 5) t.splitLatticeSize = 2.0f;
        accepted = t.GenerateVertices(*polygon);
        triangles = t.triangles.size();
    }
    state.counters["triangles"] = double(triangles);
    state.counters["accepted"] = double(accepted);
    state.SetComplexityN(n);
}
BENCHMARK(BM_TriangulateShape)
    ->ArgsProduct({{0, 1, 3, 4, 5, 6}, {4096, 8192, 16384, 32768, 65536}})
    ->ArgsProduct({{2}, {500, 1000, 2000, 4000, 8000, 65536}})
    ->Unit(benchmark::kMillisecond);

// Shapes met outside the bench above, each triangulated whole by
// GenerateVertices on a fresh triangulator, from the test's generator:
// 0. its comb turned 90 degrees, 1,000 teeth (4,000 points), cut on a
//    lattice of cells 2 wide: 5 columns and 1,000 rows, four of the columns
//    holding a rectangle of 4 points of each tooth;
// 1. the same with 200 teeth;
// 2. its spiral band of 98 points cut on a lattice of cells 2.5 wide, 38
//    columns and 35 rows: most column pieces are small;
// 3. its strip 100 long (202 points, one a unit);
// 4. that strip scaled by 1e6;
// 5. a ring of 364 random points, crossing itself, clipped with
//    self-crossing allowed;
// 6. its circle of 3,000 points with three round holes of 3,000 points,
//    each joined to the circle by a slit (12,003 points).
struct FoundShape {
    std::vector<PolygonVertex> points;
    f32 lattice = 0.0f;
    bool selfCrossing = false;
};

FoundShape Found(int shape) {
    struct Made {
        int shape, n;
        f32 scale, lattice;
    };
    static constexpr Made kMade[] = {{8, 4000, 1, 2.0f}, {8, 800, 1, 2.0f}, {9, 98, 1, 2.5f}, {0, 202, 1, 0},
                                     {0, 202, 1e6f, 0},  {5, 364, 1, 0},    {10, 12000, 1, 0}};
    const Made& made = kMade[shape];
    FoundShape f;
    f.points = polygon_order::Shape(made.shape, made.n, 1);
    for (PolygonVertex& p : f.points) {
        p.x *= made.scale;
        p.y *= made.scale;
    }
    f.lattice = made.lattice;
    f.selfCrossing = made.shape == 5;
    return f;
}

void BM_TriangulateFoundShape(benchmark::State& state) {
    const FoundShape shape = Found(int(state.range(0)));
    common::StrongHandle<Polygon2d> polygon(new Polygon2d());
    size_t triangles = 0;
    i32 accepted = 0;
    for (auto _ : state) {
        polygon->vertices = shape.points;
        polygon->boundsDirty = true;
        PolygonTriangulator t;
        t.splitLatticeSize = shape.lattice;
        t.allowSelfIntersection = shape.selfCrossing;
        accepted = t.GenerateVertices(*polygon);
        triangles = t.triangles.size();
    }
    state.counters["points"] = double(shape.points.size());
    state.counters["triangles"] = double(triangles);
    state.counters["accepted"] = double(accepted);
}
BENCHMARK(BM_TriangulateFoundShape)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
