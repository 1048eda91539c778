// IsInside of a 100-vertex polygon for 1,000,000 points (a 1000 x 1000 grid
// over its box). Compare with bench/polygon_shapely.py, which asks
// shapely.vectorized.contains (GEOS, no Python loop) the same.
#include <benchmark/benchmark.h>

#include <cmath>

#include "lib/varrow_misc/polygon.h"

namespace {

using varrow_misc::Point2;
using varrow_misc::Polygon2d;

// r = 5 + 3 sin(7 a) at 100 even angles: a star-shaped, simple polygon.
common::StrongHandle<Polygon2d> Star() {
    common::StrongHandle<Polygon2d> p(new Polygon2d());
    for (int i = 0; i < 100; ++i) {
        const double a = 2.0 * 3.141592653589793 * i / 100.0;
        const double r = 5.0 + 3.0 * std::sin(7.0 * a);
        p->AddVertex(f32(r * std::cos(a)), f32(r * std::sin(a)));
    }
    return p;
}

void BM_IsInsideMillionPoints(benchmark::State& state) {
    common::StrongHandle<Polygon2d> polygon = Star();
    int inside = 0;
    for (auto _ : state) {
        inside = 0;
        for (int j = 0; j < 1000; ++j) {
            const f32 y = -8.0f + 16.0f * f32(j) / 999.0f;
            for (int i = 0; i < 1000; ++i)
                inside += polygon->IsInside(Point2{-8.0f + 16.0f * f32(i) / 999.0f, y}) ? 1 : 0;
        }
        benchmark::DoNotOptimize(inside);
    }
    state.counters["inside"] = inside;
    state.counters["points/s"] = benchmark::Counter(1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_IsInsideMillionPoints)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
