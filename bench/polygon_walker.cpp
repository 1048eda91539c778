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

}  // namespace

BENCHMARK_MAIN();
