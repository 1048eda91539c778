// Frame pacing at 60 frames per second with nothing else to do: the processor
// time each idle frame costs and how evenly frames are spaced, for the run
// loop's limiter, a limiter that only yields, and a plain SDL_Delay loop.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/framework/app_services.h"
#include "engine/framework/frame_limiter.h"

namespace {

constexpr int kFrames = 120;
constexpr f64 kPeriodUs = 1e6 / 60.0;

f64 ThreadCpuUs() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<f64>(ts.tv_sec) * 1e6 + static_cast<f64>(ts.tv_nsec) / 1e3;
}

f64 WallUs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<f64>(ts.tv_sec) * 1e6 + static_cast<f64>(ts.tv_nsec) / 1e3;
}

template <typename WaitFn>
void Pace(benchmark::State& state, WaitFn wait) {
    std::vector<f64> intervals;
    f64 cpu = 0;
    for (auto _ : state) {
        intervals.clear();
        const f64 cpu0 = ThreadCpuUs();
        f64 prev = WallUs();
        for (int i = 0; i < kFrames; ++i) {
            wait();
            const f64 now = WallUs();
            intervals.push_back(now - prev);
            prev = now;
        }
        cpu += ThreadCpuUs() - cpu0;
    }
    f64 mean = 0;
    for (f64 v : intervals) mean += v;
    mean /= static_cast<f64>(intervals.size());
    f64 var = 0, worst = 0;
    for (f64 v : intervals) {
        var += (v - mean) * (v - mean);
        worst = std::max(worst, std::fabs(v - kPeriodUs));
    }
    state.counters["cpu_us_per_frame"] = cpu / (static_cast<f64>(state.iterations()) * kFrames);
    state.counters["mean_interval_us"] = mean;
    state.counters["jitter_sd_us"] = std::sqrt(var / static_cast<f64>(intervals.size()));
    state.counters["worst_off_period_us"] = worst;
}

void BM_RunLoopLimiter(benchmark::State& state) {
    framework::SetMaxFPS(60);
    framework::FrameLimiter limiter;
    limiter.Start();
    Pace(state, [&] { limiter.Wait(); });
}

// Yielding between counter readings without sleeping.
void BM_YieldOnlyLimiter(benchmark::State& state) {
    const u64 period = 1000000000ull / 60;
    framework::FrameClock_i* clock = framework::GetSystemFrameClock();
    u64 last = clock->Now();
    Pace(state, [&] {
        u64 now = clock->Now();
        while (now - last < period) {
            clock->Yield();
            now = clock->Now();
        }
        last = now;
    });
}

// The usual SDL loop: delay by the whole milliseconds left of the frame.
void BM_PlainSdlDelay(benchmark::State& state) {
    Uint32 frameStart = SDL_GetTicks();
    Pace(state, [&] {
        const Uint32 elapsed = SDL_GetTicks() - frameStart;
        if (elapsed < 1000 / 60) SDL_Delay(1000 / 60 - elapsed);
        frameStart = SDL_GetTicks();
    });
}

}  // namespace

BENCHMARK(BM_RunLoopLimiter)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YieldOnlyLimiter)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSdlDelay)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
