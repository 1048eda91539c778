// Collector and scheduler costs: the longest single incremental step over a
// million live objects of three shapes (1000 tables of 1000 small tables, one
// table of a million, a linked list of a million), full collections, game
// frames beside each of those graphs built by script, and a frame of 10,000
// script threads that yield every frame. bench/script_gc.py runs this and
// bench/script_gc.lua (the same programs under Lua 5.4, LuaJIT and LÖVE) and
// prints them side by side.
#include "script/gmMachine.h"
#include "script/gmStandardLibraries.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr int kChunks = 1000;
constexpr int kPerChunk = 1000;  // 1000 x 1000 small tables under one root
constexpr int kObjects = kChunks * kPerChunk;

// The live graphs, a global "root" holding a million small tables:
// 0: kChunks tables of kPerChunk; 1: one table of them all; 2: a linked list
// of nodes { next, v } (root.head).
const char* const kShapeNames[] = {"tables", "big", "list"};

void BuildGraph(gmMachine& m, int shape)
{
    m.SetAutoMemoryUsage(false);
    m.SetDesiredMemoryUsage(i64(1) << 40, i64(1) << 40);  // no collection while building
    gmTableObject* root = m.NewTable();
    m.GetGlobals()->SetByName(&m, "root", gmVariable::Table(root));
    if (shape == 0) {
        for (int c = 0; c < kChunks; ++c) {
            gmTableObject* chunk = m.NewTable();
            root->Set(&m, gmVariable::Int(c), gmVariable::Table(chunk));
            for (int i = 0; i < kPerChunk; ++i) {
                gmTableObject* leaf = m.NewTable();
                leaf->Set(&m, gmVariable::Int(0), gmVariable::Int(i));
                chunk->Set(&m, gmVariable::Int(i), gmVariable::Table(leaf));
            }
        }
    } else if (shape == 1) {
        for (int i = 0; i < kObjects; ++i) {
            gmTableObject* leaf = m.NewTable();
            leaf->Set(&m, gmVariable::Int(0), gmVariable::Int(i));
            root->Set(&m, gmVariable::Int(i), gmVariable::Table(leaf));
        }
    } else {
        gmStringObject* next = m.NewPersistentString("next");
        gmStringObject* v = m.NewPersistentString("v");
        gmVariable head;
        for (int i = 0; i < kObjects; ++i) {
            gmTableObject* node = m.NewTable();
            node->Set(&m, gmVariable::String(next), head);
            node->Set(&m, gmVariable::String(v), gmVariable::Int(i));
            head = gmVariable::Table(node);
        }
        root->Set(&m, gmVariable::String(next), head);
    }
}

// The same graphs made by a script (the game loading its world).
const char* const kBuildScripts[] = {
    "global root = {}; local c; local i;"
    "for (c = 0; c < 1000; c += 1) { local chunk = {}; root[c] = chunk;"
    "  for (i = 0; i < 1000; i += 1) { chunk[i] = { i }; } }",
    "global root = {}; local i; for (i = 0; i < 1000000; i += 1) { root[i] = { i }; }",
    "local head = null; local i; for (i = 0; i < 1000000; i += 1) { head = { next = head, v = i }; }"
    "global root = { head = head };",
};

// This thread's CPU time in microseconds: a loaded machine's preemptions do
// not count against a step.
double ThreadMicros()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

// One game frame of the script machine, as the game runs its threads by
// priority around the frame's collector call; returns that call's CPU time
// in microseconds.
double RunGameFrame(gmMachine& m)
{
    m.RunThreads(17, 0, 31);
    const double t0 = ThreadMicros();
    m.RunGarbageCollector(false);
    const double call = ThreadMicros() - t0;
    m.RunThreads(0, 32, 63);
    m.RunThreads(0, 64, 191);
    m.RunThreads(0, 192, 255);
    return call;
}

// Every step of whole incremental cycles over the graph, timed one by one.
// The graph does not change, so the k-th step of every cycle does the same
// work: a step's time is the least of its cycles' (a loaded machine's stolen
// time and cache misses caused by other processes fall on a step at random),
// and the longest step the longest of those. The raw longest is shown too.
// Arg: the graph's shape (3: one script array of a million tables).
void GcIncrementalStep(benchmark::State& state)
{
    gmMachine m;
    const int shape = int(state.range(0));
    if (shape == 3) {
        RegisterStandardScriptLibraries(&m);
        m.SetAutoMemoryUsage(false);
        m.SetDesiredMemoryUsage(i64(1) << 40, i64(1) << 40);
        m.RunSource("global root = array(); local i; for (i = 0; i < 1000000; i += 1) { root.PushBack({ i }); }");
    } else {
        BuildGraph(m, shape);
    }
    state.SetLabel(shape == 3 ? "array" : kShapeNames[shape]);
    gmGarbageCollector* gc = m.GetGC();
    gc->FullCollect();
    std::vector<std::vector<double>> cycles;
    for (auto _ : state) {
        gc->FinishCycle();
        std::vector<double> times;
        bool done = false;
        while (!done) {
            const double t0 = ThreadMicros();
            done = gc->Step();
            times.push_back(ThreadMicros() - t0);
        }
        cycles.push_back(std::move(times));
    }
    std::vector<double> times = cycles[0];
    double rawLongest = 0;
    for (const auto& c : cycles) {
        for (size_t k = 0; k < c.size() && k < times.size(); ++k) times[k] = std::min(times[k], c[k]);
        rawLongest = std::max(rawLongest, *std::max_element(c.begin(), c.end()));
    }
    double total = 0;
    for (double t : times) total += t;
    std::sort(times.begin(), times.end());
    state.counters["objects"] = double(gc->m_colorSet.CountObjects());
    state.counters["steps_per_cycle"] = double(times.size());
    state.counters["longest_step_us"] = times.back();
    state.counters["longest_step_raw_us"] = rawLongest;
    state.counters["p999_step_us"] = times[times.size() * 999 / 1000];
    state.counters["steps_over_100us"] = double(times.end() - std::upper_bound(times.begin(), times.end(), 100.0));
    state.counters["mean_step_us"] = total / double(times.size());
}

// The collector paid by allocation, with a million live objects: a table
// grown to 2^20 entries in the middle of a cycle owes for 48 MiB of nodes at
// once, and the allocations after it pay. Each allocation is timed; the
// longest is what one payment can cost, unless the heap growing under the
// allocations costs more: the longest of those in which the collector
// worked is shown apart, and beside it the longest of as many timings of
// nothing.
void GcPaymentAfterLargeGrowth(benchmark::State& state)
{
    gmMachine m;
    BuildGraph(m, 0);
    gmTableObject* root = m.GetGlobals()->GetByName(&m, "root").m_table;
    m.RunGarbageCollector(true);
    std::vector<double> times, empty;
    double longestPayment = 0;
    gmGarbageCollector* gc = m.GetGC();
    for (auto _ : state) {
        m.SetDesiredMemoryUsage(m.GetSystemMemUsed() * 4, 0);
        m.RunGarbageCollector(false);  // a cycle starts and its roots are marked
        gmTableObject* big = m.NewTable();
        root->Set(&m, gmVariable::Int(-1), gmVariable::Table(big));
        for (int i = 0; i < (1 << 20); ++i) big->Set(&m, gmVariable::Int(i * 3), gmVariable::Int(i));
        const int cycles = m.m_statIncCycles;
        for (int i = 0; i < 4000000 && m.m_statIncCycles == cycles; ++i) {
            const i64 marked = gc->m_totalMarkUnits;
            const i64 listed = gc->m_colorSet.m_count;
            const double t0 = ThreadMicros();
            gmTableObject* t = m.NewTable();
            times.push_back(ThreadMicros() - t0);
            const double e0 = ThreadMicros();
            empty.push_back(ThreadMicros() - e0);
            if (gc->m_totalMarkUnits != marked || gc->m_colorSet.m_count != listed + 1)
                longestPayment = std::max(longestPayment, times.back());
            root->Set(&m, gmVariable::Int(-2 - (i & 255)), gmVariable::Table(t));
        }
        root->Set(&m, gmVariable::Int(-1), gmVariable());
        state.PauseTiming();
        m.RunGarbageCollector(true);
        state.ResumeTiming();
    }
    std::sort(times.begin(), times.end());
    state.counters["allocations"] = double(times.size());
    state.counters["longest_allocation_us"] = times.back();
    state.counters["longest_payment_us"] = longestPayment;
    // The same clock around nothing, as often: what the machine's own
    // interruptions add to a timed region.
    state.counters["longest_empty_us"] = *std::max_element(empty.begin(), empty.end());
    state.counters["p9999_allocation_us"] = times[times.size() * 9999 / 10000];
    state.counters["full_collects"] = m.m_statFullCollects;
}

void GcFullCollect(benchmark::State& state)
{
    gmMachine m;
    BuildGraph(m, 0);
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

// A game's script pass beside a million live objects: a script builds the
// graph (timed, with the collector running), then game frames (the four
// bands and the frame's collector step, as RunScriptFrame runs them) in
// which a script makes 20,000 small tables that each live for 256 more (a
// ring of slots). Arg 0: the game's memory settings (fixed 20 MiB hard limit,
// soft 0, 1500 units and 750 destructs a step, no self-tuning) or, 1, the
// machine's own self-tuning limits; arg 1: the graph's shape. Each frame is
// timed on its own, and the frame's collector call apart; memory is the
// machine's count of bytes in use. The first frames after the graph is built
// grow the heap to its working size over several collector cycles, paying
// the system's first touch of every new page: they are timed apart
// (warm-up), and the figures are those of the frames after them.
void GameFrames(benchmark::State& state)
{
    constexpr int kWarmFrames = 150;
    constexpr int kFrames = 300;
    const int shape = int(state.range(1));
    state.SetLabel(std::string(state.range(0) == 0 ? "game settings, " : "self-tuning, ") + kShapeNames[shape]);
    gmMachine m;
    static const gmFunctionEntry kYield[] = {{"yield", &Yield, nullptr}};
    m.AddFunctionTable(kYield, 1);
    if (state.range(0) == 0) {
        m.SetAutoMemoryUsage(false);
        m.SetDesiredMemoryUsage(20480 * 1024, 0);
        m.GetGC()->m_markBudget = 1500;
        m.GetGC()->m_destroyBudget = 750;
    }
    const double b0 = ThreadMicros();
    if (m.RunSource(kBuildScripts[shape], nullptr, true, "build.gm") != 0) {
        state.SkipWithError("build failed");
        return;
    }
    const double buildMicros = ThreadMicros() - b0;
    const i64 buildPeak = m.m_statPeakUsage;
    m.RunGarbageCollector(true);
    const i64 live = m.GetSystemMemUsed();
    int errors = 0;
    gmFunctionObject* body = m.CompileFunction(
        "local i; local ring = {};"
        "while (true) { for (i = 0; i < 20000; i += 1) { ring[i % 256] = { i }; } yield(); }",
        &errors, "bench.gm");
    if (!body) {
        state.SkipWithError("compile failed");
        return;
    }
    m.CreateCallThread(gmVariable(), gmVariable::Function(body), nullptr, 100);
    std::vector<double> times;
    i64 peak = 0;
    double warmLongest = 0, longestStep = 0;
    const int fullBefore = m.m_statFullCollects;
    const i64 markBefore = m.GetGC()->m_totalMarkUnits;
    const u32 cyclesBefore = m.GetGC()->m_cycles;
    auto frame = [&] { longestStep = std::max(longestStep, RunGameFrame(m)); };
    for (auto _ : state) {
        times.clear();
        for (int f = 0; f < kWarmFrames; ++f) {
            const double t0 = ThreadMicros();
            frame();
            warmLongest = std::max(warmLongest, ThreadMicros() - t0);
        }
        longestStep = 0;
        for (int f = 0; f < kFrames; ++f) {
            const double t0 = ThreadMicros();
            frame();
            times.push_back(ThreadMicros() - t0);
        }
        peak = std::max(peak, m.m_statPeakUsage);  // the build, warm-up and frames
    }
    double total = 0;
    for (double t : times) total += t;
    state.counters["build_ms"] = buildMicros / 1e3;
    state.counters["build_peak_MiB"] = double(buildPeak) / 1048576.0;
    state.counters["mean_frame_ms"] = total / double(times.size()) / 1e3;
    state.counters["longest_frame_ms"] = *std::max_element(times.begin(), times.end()) / 1e3;
    state.counters["longest_frame_step_us"] = longestStep;
    state.counters["warmup_longest_frame_ms"] = warmLongest / 1e3;
    state.counters["live_MiB"] = double(live) / 1048576.0;
    state.counters["peak_MiB"] = double(peak) / 1048576.0;
    state.counters["peak_over_live"] = double(peak) / double(live);
    state.counters["full_collects"] = m.m_statFullCollects - fullBefore;
    state.counters["paced_cycles"] = m.m_statPacedCycles;
    state.counters["mark_units_per_frame"] = double(m.GetGC()->m_totalMarkUnits - markBefore) / (kWarmFrames + kFrames);
    state.counters["hard_MiB"] = double(m.EffectiveHardLimit()) / 1048576.0;
    state.counters["soft_MiB"] = double(m.GetDesiredSoftLimit()) / 1048576.0;
    state.counters["cycles"] = double(m.GetGC()->m_cycles - cyclesBefore);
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
    double longestCall = 0;
    for (auto _ : state) longestCall = std::max(longestCall, RunGameFrame(m));
    state.counters["threads"] = double(m.ThreadCount());
    state.counters["longest_collector_call_us"] = longestCall;
    state.SetItemsProcessed(state.iterations() * threads);
}

}  // namespace

BENCHMARK(GcIncrementalStep)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(GcPaymentAfterLargeGrowth)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(GcFullCollect)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(GcFullCollectGarbage)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(GameFrames)
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(ThreadsYieldingFrame)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
