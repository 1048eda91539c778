// Collector and scheduler costs: the longest single incremental step and a
// full collection over a million live objects, game frames that each make
// 20,000 short-lived tables beside a million live ones, and a frame of 10,000
// script threads that yield every frame. bench/script_gc.py runs this and
// bench/script_gc.lua (the same programs under Lua 5.4's collector) and
// prints both.
#include "script/gmMachine.h"
#include "script/gmStandardLibraries.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

namespace {

constexpr int kChunks = 1000;
constexpr int kPerChunk = 1000;  // 1000 x 1000 small tables under one root

// A global table "root" holding kChunks tables of kPerChunk small tables.
void BuildGraph(gmMachine& m)
{
    m.SetAutoMemoryUsage(false);
    m.SetDesiredMemoryUsage(i64(1) << 40, i64(1) << 40);  // no collection while building
    gmTableObject* root = m.NewTable();
    m.GetGlobals()->SetByName(&m, "root", gmVariable::Table(root));
    for (int c = 0; c < kChunks; ++c) {
        gmTableObject* chunk = m.NewTable();
        root->Set(&m, gmVariable::Int(c), gmVariable::Table(chunk));
        for (int i = 0; i < kPerChunk; ++i) {
            gmTableObject* leaf = m.NewTable();
            leaf->Set(&m, gmVariable::Int(0), gmVariable::Int(i));
            chunk->Set(&m, gmVariable::Int(i), gmVariable::Table(leaf));
        }
    }
}

// This thread's CPU time in microseconds: a loaded machine's preemptions do
// not count against a step.
double ThreadMicros()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

// Every step of whole incremental cycles over the graph, timed one by one.
void GcIncrementalStep(benchmark::State& state)
{
    gmMachine m;
    BuildGraph(m);
    gmGarbageCollector* gc = m.GetGC();
    gc->FullCollect();
    std::vector<double> times;
    for (auto _ : state) {
        gc->FinishCycle();
        bool done = false;
        while (!done) {
            const double t0 = ThreadMicros();
            done = gc->Step();
            times.push_back(ThreadMicros() - t0);
        }
    }
    double total = 0;
    for (double t : times) total += t;
    std::sort(times.begin(), times.end());
    state.counters["objects"] = double(gc->m_colorSet.CountObjects());
    state.counters["steps_per_cycle"] = double(times.size()) / double(state.iterations());
    state.counters["longest_step_us"] = times.back();
    state.counters["p999_step_us"] = times[times.size() * 999 / 1000];
    state.counters["steps_over_100us"] = double(times.end() - std::upper_bound(times.begin(), times.end(), 100.0));
    state.counters["mean_step_us"] = total / double(times.size());
}

void GcFullCollect(benchmark::State& state)
{
    gmMachine m;
    BuildGraph(m);
    gmGarbageCollector* gc = m.GetGC();
    gc->FullCollect();
    for (auto _ : state) gc->FullCollect();
    state.counters["objects"] = double(gc->m_colorSet.CountObjects());
}

// A million tables made and dropped, then one full collection frees them.
void GcFullCollectGarbage(benchmark::State& state)
{
    gmMachine m;
    m.SetAutoMemoryUsage(false);
    m.SetDesiredMemoryUsage(i64(1) << 40, i64(1) << 40);
    gmGarbageCollector* gc = m.GetGC();
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kChunks * kPerChunk; ++i) m.NewTable();
        state.ResumeTiming();
        gc->FullCollect();
    }
}

int Yield(gmThread*) { return GM_SYS_YIELD; }

// Game frames (the script pass: four bands and the frame's collector step)
// in which a script makes 20,000 small tables and drops them, with the
// million-object graph live. Arg 0: the game's memory settings (fixed 20 MiB
// hard limit, soft 0, 1500 units and 750 destructs a step, no self-tuning);
// arg 1: the machine's own self-tuning limits. Each frame is timed on its
// own; memory is the machine's count of bytes in use. The first frames after
// the graph is built grow the heap to its working size over several collector
// cycles, paying the system's first touch of every new page: they are timed
// apart (warm-up), and the figures are those of the frames after them.
void GameFramesShortLived(benchmark::State& state)
{
    constexpr int kWarmFrames = 150;
    constexpr int kFrames = 300;
    gmMachine m;
    static const gmFunctionEntry kYield[] = {{"yield", &Yield, nullptr}};
    m.AddFunctionTable(kYield, 1);
    BuildGraph(m);
    if (state.range(0) == 0) {
        m.SetAutoMemoryUsage(false);
        m.SetDesiredMemoryUsage(20480 * 1024, 0);
        m.GetGC()->m_markBudget = 1500;
        m.GetGC()->m_destroyBudget = 750;
    } else {
        m.SetAutoMemoryUsage(true);
        m.SetDesiredMemoryUsage(gmMachine::kStartHardLimit, gmMachine::kStartSoftLimit);
    }
    m.RunGarbageCollector(true);
    const i64 live = m.GetSystemMemUsed();
    int errors = 0;
    gmFunctionObject* body = m.CompileFunction(
        "local i; while (true) { for (i = 0; i < 20000; i += 1) { local t = { i }; } yield(); }", &errors, "bench.gm");
    if (!body) {
        state.SkipWithError("compile failed");
        return;
    }
    m.CreateCallThread(gmVariable(), gmVariable::Function(body), nullptr, 100);
    std::vector<double> times;
    i64 peak = 0;
    double warmLongest = 0;
    for (auto _ : state) {
        times.clear();
        m.m_statPeakUsage = 0;  // the peak counts the warm-up too
        for (int f = 0; f < kWarmFrames; ++f) {
            const double t0 = ThreadMicros();
            RunScriptFrame(&m, 17);
            warmLongest = std::max(warmLongest, ThreadMicros() - t0);
        }
        for (int f = 0; f < kFrames; ++f) {
            const double t0 = ThreadMicros();
            RunScriptFrame(&m, 17);
            times.push_back(ThreadMicros() - t0);
        }
        peak = std::max(peak, m.m_statPeakUsage);
    }
    double total = 0;
    for (double t : times) total += t;
    state.counters["mean_frame_ms"] = total / double(times.size()) / 1e3;
    state.counters["longest_frame_ms"] = *std::max_element(times.begin(), times.end()) / 1e3;
    state.counters["warmup_longest_frame_ms"] = warmLongest / 1e3;
    state.counters["live_MiB"] = double(live) / 1048576.0;
    state.counters["peak_MiB"] = double(peak) / 1048576.0;
    state.counters["peak_over_live"] = double(peak) / double(live);
    state.counters["full_collects"] = m.m_statFullCollects;
    state.counters["paced_cycles"] = m.m_statPacedCycles;
}

// One game frame (four bands and a collector step) with 10,000 threads that
// yield every frame.
void ThreadsYieldingFrame(benchmark::State& state)
{
    gmMachine m;
    static const gmFunctionEntry kYield[] = {{"yield", &Yield, nullptr}};
    m.AddFunctionTable(kYield, 1);
    int errors = 0;
    gmFunctionObject* body = m.CompileFunction("local n = 0; while (true) { n = n + 1; yield(); }", &errors, "bench.gm");
    gmFunctionObject* spawner = m.CompileFunction("return 0;", &errors, "bench.gm");
    (void)spawner;
    if (!body) {
        state.SkipWithError("compile failed");
        return;
    }
    m.GetGlobals()->SetByName(&m, "body", gmVariable::Function(body));
    const int threads = int(state.range(0));
    for (int i = 0; i < threads; ++i) m.CreateCallThread(gmVariable(), gmVariable::Function(body), nullptr, 100 + (i & 63));
    for (auto _ : state) {
        m.RunThreads(17, 0, 31);
        m.RunGarbageCollector(false);
        m.RunThreads(0, 32, 63);
        m.RunThreads(0, 64, 191);
        m.RunThreads(0, 192, 255);
    }
    state.counters["threads"] = double(m.ThreadCount());
    state.SetItemsProcessed(state.iterations() * threads);
}

}  // namespace

BENCHMARK(GcIncrementalStep)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(GcFullCollect)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(GcFullCollectGarbage)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(GameFramesShortLived)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ThreadsYieldingFrame)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
