// The polygon walker stepping along a looping chain of many polygons: one
// WalkDistance of half a unit on a chain of range(0) open three-point
// polygons, and for comparison on one polygon of as many points. A walk
// should cost what it walks plus a look over the chain, not a look over the
// chain for every point it reads.
#include <benchmark/benchmark.h>

#include <vector>

#include "lib/varrow_misc/polygon_walker.h"

namespace {

using varrow_misc::Polygon2d;
using varrow_misc::Polygon2dWalker;

// Zigzag points (3i, 0), (3i + 1, 1), (3i + 2, 0) for polygon i.
void BM_WalkOnChain(benchmark::State& state) {
    const int polygons = int(state.range(0));
    const bool one = state.range(1) != 0;
    Polygon2dWalker walker(true);
    common::StrongHandle<Polygon2d> whole(new Polygon2d());
    whole->closed = false;
    for (int i = 0; i < polygons; ++i) {
        common::StrongHandle<Polygon2d> p(one ? whole : common::StrongHandle<Polygon2d>(new Polygon2d()));
        p->closed = false;
        p->AddVertex(f32(3 * i), 0.0f);
        p->AddVertex(f32(3 * i + 1), 1.0f);
        p->AddVertex(f32(3 * i + 2), 0.0f);
        if (!one) walker.PushPolygonBack(p.Get());
    }
    if (one) walker.PushPolygonBack(whole.Get());
    for (auto _ : state) benchmark::DoNotOptimize(walker.WalkDistance(0.5f));
    state.counters["points"] = double(walker.pointCount);
}
BENCHMARK(BM_WalkOnChain)->ArgsProduct({{10, 100, 1000, 2000}, {0, 1}})->Unit(benchmark::kMicrosecond);

// range(0) pushes onto the back of a looping walker, of one three-point
// polygon again and again (range(1) 0) or of as many distinct ones
// (range(1) 1, made beforehand): a push should cost the same however long
// the chain already is.
void BM_PushPolygonBack(benchmark::State& state) {
    const int pushes = int(state.range(0));
    const bool distinct = state.range(1) != 0;
    std::vector<common::StrongHandle<Polygon2d>> made;
    for (int i = 0; i < (distinct ? pushes : 1); ++i) {
        common::StrongHandle<Polygon2d> p(new Polygon2d());
        p->AddVertex(f32(3 * i), 0.0f);
        p->AddVertex(f32(3 * i + 1), 1.0f);
        p->AddVertex(f32(3 * i + 2), 0.0f);
        made.push_back(p);
    }
    for (auto _ : state) {
        Polygon2dWalker walker(true);
        for (int i = 0; i < pushes; ++i) walker.PushPolygonBack(made[distinct ? size_t(i) : 0].Get());
        benchmark::DoNotOptimize(walker.position);
    }
    state.counters["per push"] =
        benchmark::Counter(double(pushes), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PushPolygonBack)
    ->ArgsProduct({{25000, 50000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
