// String library over 1 MB of text, called from script as the game calls it:
// Split on commas, Find of a text that is not there (the whole text scanned),
// Find of every occurrence in a loop, and the case-insensitive Find.
// bench/script_strings.lua does the same in Lua 5.4 (string.find with plain
// matching, string.sub into a table) and prints ns per operation.
#include "script/gmCall.h"
#include "script/gmMachine.h"
#include "script/gmUserArray.h"
#include "script/lib/gmMathLib.h"
#include "script/lib/gmStringLib.h"
#include "script/lib/gmSystemLib.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// About 1 MB: comma-separated fields of 4 to 12 bytes, a line break every 16.
std::string MakeText()
{
    std::string text;
    text.reserve(1 << 20);
    u32 seed = 12345;
    int field = 0;
    while (text.size() < (1u << 20)) {
        seed = seed * 1664525u + 1013904223u;
        const int length = 4 + int((seed >> 16) % 9);
        for (int i = 0; i < length; ++i) text += char('a' + ((seed >> (i % 24)) + u32(i) * 7u) % 26);
        text += (++field % 16 == 0) ? '\n' : ',';
    }
    return text;
}

const char kScript[] =
    "global split = function(text) { return text.Split(\",\"); };"
    "global findMiss = function(text) { return text.Find(\"needle-not-there\"); };"
    "global findNoCase = function(text) { return text.Find(\"NEEDLE-NOT-THERE\", 0, 0); };"
    "global findAll = function(text, what) {"
    "  local count = 0; local at = text.Find(what);"
    "  while (at >= 0) { count += 1; at = text.Find(what, at + 1); }"
    "  return count; };";

struct Fixture {
    gmMachine machine;
    gmStringObject* text = nullptr;
    Fixture()
    {
        RegisterSystemFileLibrary(&machine);
        RegisterMathLibrary(&machine);
        RegisterStringLibrary(&machine);
        RegisterArrayTypes(&machine);
        machine.RunSource(kScript);
        const std::string t = MakeText();
        text = machine.NewPersistentString(t.data(), i32(t.size()));
    }
    gmVariable Call(const char* function, const char* what = nullptr)
    {
        gmCall call;
        if (!call.BeginGlobalFunction(&machine, function)) return gmVariable();
        call.AddParamString(text);
        if (what) call.AddParamString(what);
        call.End();
        return call.GetReturnedVariable();
    }
};

void Split(benchmark::State& state)
{
    Fixture f;
    i32 pieces = 0;
    for (auto _ : state) {
        const gmVariable r = f.Call("split");
        pieces = gmGetUserArray(r) ? gmGetUserArray(r)->GetSize() : -1;
        state.PauseTiming();
        f.machine.RunGarbageCollector(true);
        state.ResumeTiming();
    }
    state.counters["pieces"] = pieces;
    state.SetBytesProcessed(i64(state.iterations()) * f.text->GetLength());
}

void FindMiss(benchmark::State& state)
{
    Fixture f;
    for (auto _ : state) benchmark::DoNotOptimize(f.Call("findMiss").m_int);
    state.SetBytesProcessed(i64(state.iterations()) * f.text->GetLength());
}

void FindNoCaseMiss(benchmark::State& state)
{
    Fixture f;
    for (auto _ : state) benchmark::DoNotOptimize(f.Call("findNoCase").m_int);
    state.SetBytesProcessed(i64(state.iterations()) * f.text->GetLength());
}

void FindAll(benchmark::State& state)
{
    Fixture f;
    i32 found = 0;
    for (auto _ : state) found = f.Call("findAll", "ab").m_int;
    state.counters["found"] = found;
    state.SetBytesProcessed(i64(state.iterations()) * f.text->GetLength());
}

}  // namespace

BENCHMARK(Split)->Unit(benchmark::kMillisecond);
BENCHMARK(FindMiss)->Unit(benchmark::kMicrosecond);
BENCHMARK(FindNoCaseMiss)->Unit(benchmark::kMicrosecond);
BENCHMARK(FindAll)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
