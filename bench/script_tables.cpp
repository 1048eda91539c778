// Script table and string costs through the machine's own interface: table
// insert and lookup with int and string keys, and string interning.
// bench/script_tables.py runs this and bench/script_tables.lua (the same
// operations in Lua 5.4) and prints the ratios.
#include "script/gmMachine.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {
// Each iteration does kKeys operations, and the items-processed figure is the iteration count
// times kKeys.
constexpr int kKeys = 10000;

// Makes the keys "key0" to "key9999" once, outside the timed loops, so table Set and Get timings
// leave out string creation.
std::vector<gmStringObject*> MakeKeys(gmMachine& m)
{
    std::vector<gmStringObject*> keys;
    keys.reserve(kKeys);
    for (int i = 0; i < kKeys; ++i) keys.push_back(m.NewString(("key" + std::to_string(i)).c_str()));
    return keys;
}

void IntInsert(benchmark::State& state)
{
    gmMachine m;
    gmTableObject* t = m.NewTable();
    for (auto _ : state) {
        // The table is emptied at the start of every iteration, so each pass inserts all the keys
        // afresh instead of overwriting ones already there.
        t->Clear(&m);
        for (int i = 1; i <= kKeys; ++i) t->Set(&m, gmVariable::Int(i), gmVariable::Int(i));
        benchmark::DoNotOptimize(t->Count());
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}

void IntLookup(benchmark::State& state)
{
    gmMachine m;
    gmTableObject* t = m.NewTable();
    for (int i = 1; i <= kKeys; ++i) t->Set(&m, gmVariable::Int(i), gmVariable::Int(i));
    for (auto _ : state) {
        i64 sum = 0;
        // The sum of 1 through 10000 (50,005,000) is handed to DoNotOptimize so the lookups are
        // not optimised away.
        for (int i = 1; i <= kKeys; ++i) sum += t->Get(gmVariable::Int(i)).m_int;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}

void StringInsert(benchmark::State& state)
{
    gmMachine m;
    std::vector<gmStringObject*> keys = MakeKeys(m);
    gmTableObject* t = m.NewTable();
    for (auto _ : state) {
        t->Clear(&m);
        for (int i = 0; i < kKeys; ++i) t->Set(&m, gmVariable::String(keys[size_t(i)]), gmVariable::Int(i));
        benchmark::DoNotOptimize(t->Count());
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}

void StringLookup(benchmark::State& state)
{
    gmMachine m;
    std::vector<gmStringObject*> keys = MakeKeys(m);
    gmTableObject* t = m.NewTable();
    for (int i = 0; i < kKeys; ++i) t->Set(&m, gmVariable::String(keys[size_t(i)]), gmVariable::Int(i));
    for (auto _ : state) {
        i64 sum = 0;
        // As above; the values 0 to 9999 sum to 49,995,000.
        for (int i = 0; i < kKeys; ++i) sum += t->Get(gmVariable::String(keys[size_t(i)])).m_int;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}

// Interning texts that already exist: build "key" + suffix and look it up,
// as a script's string concatenation does.
void StringIntern(benchmark::State& state)
{
    gmMachine m;
    std::vector<gmStringObject*> keys = MakeKeys(m);
    std::vector<std::string> suffixes;
    for (int i = 0; i < kKeys; ++i) suffixes.push_back(std::to_string(i));
    // The buffer keeps the "key" prefix, and each suffix is copied in at offset 3.
    char buffer[64] = "key";
    for (auto _ : state) {
        for (int i = 0; i < kKeys; ++i) {
            const std::string& s = suffixes[size_t(i)];
            std::memcpy(buffer + 3, s.data(), s.size());
            // The length is passed explicitly because leftover bytes stay in the buffer: after
            // "9999" the next pass writes "0", leaving "key0999", and a length of 4 reads only
            // "key0". Every text built here equals one of the keys made above.
            benchmark::DoNotOptimize(m.NewString(buffer, i32(3 + s.size())));
        }
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}
}  // namespace

BENCHMARK(IntInsert);
BENCHMARK(IntLookup);
BENCHMARK(StringInsert);
BENCHMARK(StringLookup);
BENCHMARK(StringIntern);

BENCHMARK_MAIN();
