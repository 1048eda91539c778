// Init of a closed Catmull-Rom spline of 10,000 nodes: 1,001 segment
// evaluations a node for the length sums, about 10 million in all. Compare
// with bench/spline_scipy.py, which computes the same lengths with numpy and
// scipy, vectorised.
#include <benchmark/benchmark.h>

#include <random>

#include "lib/varrow_misc/maths/spline.h"

namespace {

using varrow_misc::CatmullSpline;

void BM_CatmullInitClosed10000(benchmark::State& state) {
    std::mt19937 random(47);
    std::uniform_real_distribution<float> coordinate(-100.0f, 100.0f);
    common::StrongHandle<CatmullSpline> spline(new CatmullSpline(10000));
    for (int i = 0; i < 10000; ++i)
        spline->AddNode(math::v4{coordinate(random), coordinate(random), coordinate(random), 0.0f});
    spline->SetClosed(true);
    for (auto _ : state) {
        spline->Init();
        benchmark::DoNotOptimize(spline->totalLength);
    }
    state.counters["evaluations/s"] = benchmark::Counter(10000.0 * CatmullSpline::LengthStepCount(),
                                                         benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CatmullInitClosed10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
