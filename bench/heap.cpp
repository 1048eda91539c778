// The engine heap against glibc malloc: allocation and free of sizes from 16 B
// to 64 KiB, on 1 and 8 threads. Each iteration allocates a batch of 64 blocks and
// frees them in a shuffled order; counters give the mean and the 99th percentile
// of the time per alloc+free pair.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <vector>

#include "engine/core/allocator.h"

namespace {

constexpr int kBatch = 64;

struct EngineAlloc {
    static void* Alloc(u32 size) { return EngineMalloc(size); }
    static void Free(void* p) { EngineFree(p); }
};
struct GlibcAlloc {
    static void* Alloc(u32 size) { return std::malloc(size); }
    static void Free(void* p) { std::free(p); }
};

template <typename A>
void BM_AllocFree(benchmark::State& state) {
    const u32 maxSize = static_cast<u32>(state.range(0));
    std::mt19937 rng(42 + state.thread_index());
    std::vector<u32> sizes(4096);
    for (auto& s : sizes) s = 16 + rng() % (maxSize - 15);
    std::vector<int> order(kBatch);
    for (int i = 0; i < kBatch; ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<void*> blocks(kBatch);
    std::vector<double> samples;
    samples.reserve(1 << 16);
    size_t k = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i) blocks[i] = A::Alloc(sizes[(k + i) & 4095]);
        for (int i = 0; i < kBatch; ++i) A::Free(blocks[order[i]]);
        const auto t1 = std::chrono::steady_clock::now();
        k += kBatch;
        if (samples.size() < samples.capacity())
            samples.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / kBatch);
    }
    std::sort(samples.begin(), samples.end());
    if (!samples.empty()) {
        double sum = 0;
        for (double s : samples) sum += s;
        state.counters["mean_ns"] = sum / samples.size();
        state.counters["p99_ns"] = samples[samples.size() * 99 / 100];
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

}  // namespace

BENCHMARK_TEMPLATE(BM_AllocFree, EngineAlloc)->Arg(16)->Arg(256)->Arg(4096)->Arg(65536)->Threads(1)->Threads(8);
BENCHMARK_TEMPLATE(BM_AllocFree, GlibcAlloc)->Arg(16)->Arg(256)->Arg(4096)->Arg(65536)->Threads(1)->Threads(8);

BENCHMARK_MAIN();
