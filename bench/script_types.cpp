// Value types and arrays of the script machine, measured inside one process:
// a million vector operations (operators and member calls), and sorting 100k
// ints with a script comparison (Sort and StableSort). The same scripts run
// against Lua 5.4 through bench/script/run.py (sort, vector3).
#include "script/gmMachine.h"
#include "script/gmUserArray.h"
#include "script/gmVector4.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// Each iteration builds a fresh machine with the vector and array types registered, outside the
// timed part, so only compiling the source, running it and draining its threads is timed.
void RunScript(benchmark::State& state, const char* source)
{
    for (auto _ : state) {
        state.PauseTiming();
        gmMachine m;
        RegisterVector4Type(&m);
        RegisterArrayTypes(&m);
        state.ResumeTiming();
        // A nonzero result from RunSource is reported as a compile error and ends the benchmark at
        // the first failure.
        if (m.RunSource(source) != 0) {
            state.SkipWithError("compile error");
            return;
        }
        while (m.ThreadCount() > 0) m.RunThreads(17);
        // The clock is paused so that ClearAll is left out of the measured time.
        state.PauseTiming();
        m.ClearAll();
        state.ResumeTiming();
    }
}

// Each pass makes four vector operations (v * 0.5, the addition, the subtraction and dot), so
// 250,000 passes give the million items reported by BM_Vector3Operators.
const char* const kVectorOps =
    "local v = vector3(1.0, 2.0, 3.0); local w = vector3(0.5, 0.25, 0.125);"
    "local acc = vector3(0.0, 0.0, 0.0); local d = 0.0; local i;"
    "for (i = 0; i < 250000; i += 1) { acc = acc + v * 0.5; acc = acc - w; d = d + acc.dot(w); }";

// Each pass makes four vector calls (len, unit2d, rot and lensqr2d), which over 250,000 passes are
// the million items reported; the x() and y() reads are not counted.
const char* const kVectorMembers =
    "local v = vector3(3.0, 4.0, 12.0); local s = 0.0; local i;"
    "for (i = 0; i < 250000; i += 1) { s = s + v.len() + v.unit2d().x() + v.rot(0.5).y() + v.lensqr2d(); }";

// Fills the global a with 100,000 ints from a linear congruential step masked to 31 bits and
// reduced mod 1,000,000, so values lie in 0 to 999,999 and every iteration sorts the same input.
// The array is global so that the separately compiled sort call can reach it.
const char* const kSortSetup =
    "global a = array_int_reserve(100000); local x = 12345; local i;"
    "for (i = 0; i < 100000; i += 1) { x = (x * 1103515245 + 12345) & 0x7fffffff; a.PushBack(x % 1000000); }";

void BM_Vector3Operators(benchmark::State& state)
{
    RunScript(state, kVectorOps);
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_Vector3Operators)->Unit(benchmark::kMillisecond);

void BM_Vector3Members(benchmark::State& state)
{
    RunScript(state, kVectorMembers);
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_Vector3Members)->Unit(benchmark::kMillisecond);

// Sorting only: the array is filled before the clock runs.
void SortBench(benchmark::State& state, const char* call)
{
    // 256 bytes hold the longer method name with room to spare; snprintf truncates rather than
    // overflows.
    char sort[256];
    std::snprintf(sort, sizeof(sort), "a.%s(function(p, q) { return p < q; });", call);
    // Building the array, compiling the sort call and creating its thread all happen with the
    // clock paused; only running that thread is timed.
    for (auto _ : state) {
        state.PauseTiming();
        gmMachine m;
        RegisterArrayTypes(&m);
        m.RunSource(kSortSetup);
        while (m.ThreadCount() > 0) m.RunThreads(17);
        int errors = 0;
        gmFunctionObject* f = m.CompileFunction(sort, &errors);
        gmThread* t = f ? m.CreateCallThread(gmVariable(), gmVariable::Function(f)) : nullptr;
        // A failed compile (null function) and a failed thread creation are both reported as a
        // compile error.
        if (!t) {
            state.SkipWithError("compile error");
            return;
        }
        state.ResumeTiming();
        while (m.ThreadCount() > 0) m.RunThreads(17);
        state.PauseTiming();
        m.ClearAll();
        state.ResumeTiming();
    }
    // Items are the 100,000 elements sorted per iteration.
    state.SetItemsProcessed(state.iterations() * 100000);
}
// The two benchmarks differ only in the array method named in the script.
void BM_SortScriptComparison(benchmark::State& state) { SortBench(state, "Sort"); }
void BM_StableSortScriptComparison(benchmark::State& state) { SortBench(state, "StableSort"); }
BENCHMARK(BM_SortScriptComparison)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StableSortScriptComparison)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
