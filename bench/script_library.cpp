// Loading a compiled script library against compiling the same source.
//
// The source is generated: many functions with locals, loops, tables, string
// constants, member access, calls and nested function literals. Each run
// uses a fresh machine (made outside the timed part), so the string table
// and the function pools start empty as they do when a game boots.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "script/gmLibrary.h"
#include "script/gmMachine.h"

namespace {

// Each generated function i defines global fi and global fi_count = i, and fi's return adds the
// count of the previous function, so for i = 3 it returns g(sum) + f2_count, while f0 falls back
// to f0_count because there is no f-1. The bodies cover locals, loops, tables, string constants,
// member access, calls and nested function literals; main calls f0(1, 2, 3), though the benchmarks
// here only compile or load this text and never run it.
std::string MakeSource(int functions)
{
    std::string s;
    for (int i = 0; i < functions; ++i) {
        const std::string n = std::to_string(i);
        s += "global f" + n + " = function(a, b, c) {\n";
        s += "  local t = { name = \"item" + n + "\", x = a, y = b, list = { 1, 2, 3, " + n + " } };\n";
        s += "  local sum = 0;\n  local i;\n";
        s += "  for (i = 0; i < c; i = i + 1) { sum = sum + t.list[i % 4] * 2 - i / 3; }\n";
        s += "  foreach (k and v in t) { if (k == \"x\") { sum = sum + v; } else if (k == \"y\") { sum = sum - v; } }\n";
        s += "  local g = function(p) { return p * " + n + " + 0.5; };\n";
        s += "  while (sum > 1000) { sum = sum / 2; }\n";
        s += "  t.label = \"total \" + sum;\n";
        s += "  return g(sum) + f" + std::to_string(i > 0 ? i - 1 : 0) + "_count;\n";
        s += "};\nglobal f" + n + "_count = " + n + ";\n";
    }
    s += "global main = function() { return f0(1, 2, 3); };\n";
    return s;
}

const std::string& Source()
{
    // Built once on first use, with 2000 functions; the compile and write benchmarks and the
    // library builder all read this same text.
    static const std::string source = MakeSource(2000);
    return source;
}

const std::string& Library()
{
    // The library is written once, in its own throwaway machine, and its bytes are copied out of
    // the stream buffer; if CompileLibrary returns nonzero the result is an empty string, which
    // BM_LoadLibrary checks before timing anything.
    static const std::string library = [] {
        gmMachine m;
        gmStreamBufferDynamic out;
        if (m.CompileLibrary(Source().c_str(), out) != 0) return std::string();
        return std::string(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetLength()));
    }();
    return library;
}

void BM_CompileSource(benchmark::State& state)
{
    const std::string& source = Source();
    for (auto _ : state) {
        // Building the machine is paused out of the timing, so each run starts from an empty
        // string table and empty function pools without paying for them.
        state.PauseTiming();
        auto m = std::make_unique<gmMachine>();
        state.ResumeTiming();
        int errors = 0;
        benchmark::DoNotOptimize(m->CompileFunction(source.c_str(), &errors));
        if (errors) state.SkipWithError("compile failed");
        // Destroying the machine is also paused out, so only compiling counts.
        state.PauseTiming();
        m.reset();
        state.ResumeTiming();
    }
    // Bytes processed is the iteration count times the source length, which gives a per-byte rate
    // beside the load figure.
    state.SetBytesProcessed(i64(state.iterations()) * i64(source.size()));
    state.counters["source_bytes"] = double(source.size());
}
BENCHMARK(BM_CompileSource)->Unit(benchmark::kMillisecond);

void BM_LoadLibrary(benchmark::State& state)
{
    const std::string& library = Library();
    if (library.empty()) {
        state.SkipWithError("library not written");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto m = std::make_unique<gmMachine>();
        state.ResumeTiming();
        // The stream reads straight from the cached library string, so no copy is made inside the
        // timed part.
        gmStreamBufferStatic in(library.data(), u32(library.size()));
        gmFunctionObject* root = gmLoadCompiledLibrary(m.get(), in);
        if (!root) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(root);
        state.PauseTiming();
        m.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(library.size()));
    state.counters["library_bytes"] = double(library.size());
}
BENCHMARK(BM_LoadLibrary)->Unit(benchmark::kMillisecond);

// Writing the library (parse, generate, serialise).
void BM_WriteLibrary(benchmark::State& state)
{
    const std::string& source = Source();
    // Unlike the two benchmarks above, one machine serves every iteration here.
    gmMachine m;
    for (auto _ : state) {
        // A fresh output buffer each iteration, so each serialisation writes into an empty stream.
        gmStreamBufferDynamic out;
        if (m.CompileLibrary(source.c_str(), out) != 0) state.SkipWithError("compile failed");
        benchmark::DoNotOptimize(out.GetData());
    }
}
BENCHMARK(BM_WriteLibrary)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
