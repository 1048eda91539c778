// The engine hash map against std::unordered_map (insert, hit, miss) and the
// engine string against std::string for common operations.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/hash_map.h"
#include "engine/core/string.h"

namespace {

// Generates n keys with a 32-bit xorshift (shifts 13, 17 and 5) seeded from a fixed constant XORed
// with the salt. The same salt always gives the same sequence, so every benchmark that asks for
// salt 1 gets identical keys, and salt 2 gives the separate sequence used as probes for the miss
// cases.
std::vector<u32> MakeKeys(int n, u32 salt) {
    std::vector<u32> keys(n);
    u32 x = 0x9E3779B9u ^ salt;
    for (u32& k : keys) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        k = x;
    }
    return keys;
}

// Names look like "data/textures/object_7.dds". A "miss" prefix differs from "data" in its first
// character, so none of the miss probes can equal an inserted name.
std::vector<std::string> MakeNames(int n, const char* prefix) {
    std::vector<std::string> names(n);
    for (int i = 0; i < n; ++i) names[i] = std::string(prefix) + "/textures/object_" + std::to_string(i) + ".dds";
    return names;
}

// ---- u32 keys ----

void BM_HashMapU32Insert(benchmark::State& state) {
    // Keys are made before the timed loop, so only inserting is measured. Each round starts from
    // an empty map, so its growth is timed too.
    const auto keys = MakeKeys(static_cast<int>(state.range(0)), 1);
    for (auto _ : state) {
        orm::HashMap<u32, u32> map;
        for (u32 k : keys) map.Insert(k, k);
        // Passing the size to DoNotOptimize keeps the compiler from dropping the inserts as unused
        // work.
        benchmark::DoNotOptimize(map.Size());
    }
    // Counts one item per key per round, so the report reads as inserts per second.
    state.SetItemsProcessed(state.iterations() * keys.size());
}

void BM_StdMapU32Insert(benchmark::State& state) {
    const auto keys = MakeKeys(static_cast<int>(state.range(0)), 1);
    for (auto _ : state) {
        std::unordered_map<u32, u32> map;
        for (u32 k : keys) map.emplace(k, k);
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * keys.size());
}

template <bool kHit>
void BM_HashMapU32Find(benchmark::State& state) {
    const auto keys = MakeKeys(static_cast<int>(state.range(0)), 1);
    // For hits the probes are a copy of the inserted keys; for misses they are the salt-2 sequence
    // of the same length.
    const auto probes = kHit ? keys : MakeKeys(static_cast<int>(state.range(0)), 2);
    // The map is filled once, outside the timed loop, so only lookups are measured.
    orm::HashMap<u32, u32> map;
    for (u32 k : keys) map.Insert(k, k);
    for (auto _ : state) {
        // Found values are summed and the sum goes to DoNotOptimize, so no lookup can be dropped
        // as unused.
        u32 sum = 0;
        for (u32 k : probes)
            if (const u32* v = map.Find(k)) sum += *v;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * probes.size());
}

template <bool kHit>
void BM_StdMapU32Find(benchmark::State& state) {
    const auto keys = MakeKeys(static_cast<int>(state.range(0)), 1);
    const auto probes = kHit ? keys : MakeKeys(static_cast<int>(state.range(0)), 2);
    // Built the same way as the engine map above, so the two figures compare like with like.
    std::unordered_map<u32, u32> map;
    for (u32 k : keys) map.emplace(k, k);
    for (auto _ : state) {
        u32 sum = 0;
        for (u32 k : probes) {
            const auto it = map.find(k);
            if (it != map.end()) sum += it->second;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * probes.size());
}

// ---- string keys ----

void BM_HashMapStringInsert(benchmark::State& state) {
    const auto names = MakeNames(static_cast<int>(state.range(0)), "data");
    for (auto _ : state) {
        orm::HashMap<orm::String_c, u32> map;
        // Passes the C string, so any conversion to the key type happens inside the timed loop.
        // The std::unordered_map version copies an existing std::string instead.
        for (const auto& n : names) map.Insert(n.c_str(), 1u);
        benchmark::DoNotOptimize(map.Size());
    }
    state.SetItemsProcessed(state.iterations() * names.size());
}

void BM_StdMapStringInsert(benchmark::State& state) {
    const auto names = MakeNames(static_cast<int>(state.range(0)), "data");
    for (auto _ : state) {
        std::unordered_map<std::string, u32> map;
        for (const auto& n : names) map.emplace(n, 1u);
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * names.size());
}

template <bool kHit>
void BM_HashMapStringFind(benchmark::State& state) {
    const auto names = MakeNames(static_cast<int>(state.range(0)), "data");
    // With the "miss" prefix every probe is absent from the map.
    const auto probes = kHit ? names : MakeNames(static_cast<int>(state.range(0)), "miss");
    orm::HashMap<orm::String_c, u32> map;
    for (const auto& n : names) map.Insert(n.c_str(), 1u);
    for (auto _ : state) {
        u32 sum = 0;
        for (const auto& p : probes)
            if (const u32* v = map.Find(p.c_str())) sum += *v;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * probes.size());
}

template <bool kHit>
void BM_StdMapStringFind(benchmark::State& state) {
    const auto names = MakeNames(static_cast<int>(state.range(0)), "data");
    const auto probes = kHit ? names : MakeNames(static_cast<int>(state.range(0)), "miss");
    std::unordered_map<std::string, u32> map;
    for (const auto& n : names) map.emplace(n, 1u);
    for (auto _ : state) {
        u32 sum = 0;
        for (const auto& p : probes) {
            const auto it = map.find(p);
            if (it != map.end()) sum += it->second;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * probes.size());
}

// ---- strings ----

const char* const kShort = "scripts/menu.gm";
// 61 characters, against 15 for kShort.
const char* const kLong = "data-win32/textures/characters/miner/idle_animation_sheet.dds";

// Gives both string types a C pointer for DoNotOptimize. The if constexpr means only the branch
// for the actual type has to compile, since the engine string uses CStr rather than c_str.
template <typename S>
const char* Text(const S& s) {
    if constexpr (std::is_same_v<S, std::string>)
        return s.c_str();
    else
        return s.CStr();
}

template <typename S>
void BM_ConstructShort(benchmark::State& state) {
    for (auto _ : state) {
        // Built and destroyed each round, so both allocation and release are timed.
        S s(kShort);
        benchmark::DoNotOptimize(Text(s));
    }
}

template <typename S>
void BM_ConstructLong(benchmark::State& state) {
    for (auto _ : state) {
        S s(kLong);
        benchmark::DoNotOptimize(Text(s));
    }
}

template <typename S>
void BM_CopyLong(benchmark::State& state) {
    // The source is built once, so only the copy is timed.
    const S source(kLong);
    for (auto _ : state) {
        S s(source);
        benchmark::DoNotOptimize(Text(s));
    }
}

// Builds a path from pieces, as mount resolution does.
template <typename S>
void BM_AppendPath(benchmark::State& state) {
    for (auto _ : state) {
        // Four appends follow, ending as "/apphome/data-win32/textures/characters/miner/idle.dds".
        S s("/apphome/");
        s += "data-win32/";
        s += "textures/";
        s += "characters/miner/";
        s += "idle.dds";
        benchmark::DoNotOptimize(Text(s));
    }
}

template <typename S>
void BM_FindAndSubstring(benchmark::State& state) {
    const S s(kLong);
    for (auto _ : state) {
        // The types differ in method names and in position types (size_t against int), so each
        // gets its own branch.
        if constexpr (std::is_same_v<S, std::string>) {
            // In kLong the last dot is at index 57, so ext is "dds", and "miner" is found at 31.
            const size_t dot = s.rfind('.');
            const S ext = s.substr(dot + 1);
            const size_t hit = s.find("miner");
            benchmark::DoNotOptimize(Text(ext));
            benchmark::DoNotOptimize(hit);
        } else {
            // The engine string takes and returns int positions.
            const int dot = s.RFind('.');
            const S ext = s.Substring(dot + 1);
            const int hit = s.Find("miner");
            benchmark::DoNotOptimize(Text(ext));
            benchmark::DoNotOptimize(hit);
        }
    }
}

template <typename S>
void BM_CompareEqual(benchmark::State& state) {
    // Two separate objects with equal text, so the comparison must look at the contents and cannot
    // be decided by identity.
    const S a(kLong), b(kLong);
    for (auto _ : state) {
        bool same = a == b;
        benchmark::DoNotOptimize(same);
    }
}

}  // namespace

// Each map benchmark runs at 1,000 and at 100,000 entries.
BENCHMARK(BM_HashMapU32Insert)->Arg(1000)->Arg(100000);
BENCHMARK(BM_StdMapU32Insert)->Arg(1000)->Arg(100000);
// Name gives the template instances readable names, with hit and miss in the name instead of the
// bool argument.
BENCHMARK(BM_HashMapU32Find<true>)->Name("BM_HashMapU32Hit")->Arg(1000)->Arg(100000);
BENCHMARK(BM_StdMapU32Find<true>)->Name("BM_StdMapU32Hit")->Arg(1000)->Arg(100000);
BENCHMARK(BM_HashMapU32Find<false>)->Name("BM_HashMapU32Miss")->Arg(1000)->Arg(100000);
BENCHMARK(BM_StdMapU32Find<false>)->Name("BM_StdMapU32Miss")->Arg(1000)->Arg(100000);
BENCHMARK(BM_HashMapStringInsert)->Arg(1000)->Arg(100000);
BENCHMARK(BM_StdMapStringInsert)->Arg(1000)->Arg(100000);
BENCHMARK(BM_HashMapStringFind<true>)->Name("BM_HashMapStringHit")->Arg(1000)->Arg(100000);
BENCHMARK(BM_StdMapStringFind<true>)->Name("BM_StdMapStringHit")->Arg(1000)->Arg(100000);
BENCHMARK(BM_HashMapStringFind<false>)->Name("BM_HashMapStringMiss")->Arg(1000)->Arg(100000);
BENCHMARK(BM_StdMapStringFind<false>)->Name("BM_StdMapStringMiss")->Arg(1000)->Arg(100000);

// Each operation is registered twice, once for the engine string and once for std::string, with
// matching names.
BENCHMARK(BM_ConstructShort<orm::String_c>)->Name("BM_String_c_ConstructShort");
BENCHMARK(BM_ConstructShort<std::string>)->Name("BM_StdString_ConstructShort");
BENCHMARK(BM_ConstructLong<orm::String_c>)->Name("BM_String_c_ConstructLong");
BENCHMARK(BM_ConstructLong<std::string>)->Name("BM_StdString_ConstructLong");
BENCHMARK(BM_CopyLong<orm::String_c>)->Name("BM_String_c_CopyLong");
BENCHMARK(BM_CopyLong<std::string>)->Name("BM_StdString_CopyLong");
BENCHMARK(BM_AppendPath<orm::String_c>)->Name("BM_String_c_AppendPath");
BENCHMARK(BM_AppendPath<std::string>)->Name("BM_StdString_AppendPath");
BENCHMARK(BM_FindAndSubstring<orm::String_c>)->Name("BM_String_c_FindAndSubstring");
BENCHMARK(BM_FindAndSubstring<std::string>)->Name("BM_StdString_FindAndSubstring");
BENCHMARK(BM_CompareEqual<orm::String_c>)->Name("BM_String_c_CompareEqual");
BENCHMARK(BM_CompareEqual<std::string>)->Name("BM_StdString_CompareEqual");

BENCHMARK_MAIN();
