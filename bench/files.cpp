// Whole-file reading through the mount manager against `cat file > /dev/null`
// on the same (page-cached) file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/allocator.h"
#include "engine/file/mount_manager.h"

namespace {

// 256 MiB (268,435,456 bytes); BigFile writes 256 blocks of 1 MiB to reach it, and every read is
// checked against this exact size.
constexpr size_t kFileSize = 256u << 20;

const std::string& BigFile() {
    // Created once per process on the first call: an empty path means the file is not yet written,
    // and the process id in the name keeps concurrent runs apart.
    static std::string path;
    if (path.empty()) {
        path = "/tmp/orm_bench_files_" + std::to_string(getpid()) + ".bin";
        FILE* f = std::fopen(path.c_str(), "wb");
        std::vector<unsigned char> block(1 << 20);
        for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(i * 131 + (i >> 9));
        for (size_t done = 0; done < kFileSize; done += block.size()) std::fwrite(block.data(), 1, block.size(), f);
        std::fclose(f);
        // The lambda can reach the static path without capturing it, so the file is removed at
        // normal exit.
        std::atexit([] { std::remove(path.c_str()); });
    }
    return path;
}

void BM_ReadWholeFile(benchmark::State& state) {
    const std::string& path = BigFile();
    orm::MountManager_c* mm = orm::GetMountManager();
    for (auto _ : state) {
        u8* buffer = nullptr;
        const u64 size = mm->ReadWholeFile(path.c_str(), &buffer, false);
        if (size != kFileSize) state.SkipWithError("short read");
        benchmark::DoNotOptimize(buffer);
        // The buffer handed back is released every pass, so each iteration pays for a fresh one.
        EngineFree(buffer);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}
// Real time, because the reading happens in the kernel and, for cat, in a child process that the
// thread's CPU time would miss.
BENCHMARK(BM_ReadWholeFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same into a caller buffer that is reused (no allocation, no page faults).
void BM_ReadWholeFileIntoBuffer(benchmark::State& state) {
    const std::string& path = BigFile();
    orm::MountManager_c* mm = orm::GetMountManager();
    std::vector<u8> own(kFileSize);
    for (auto _ : state) {
        u8* p = own.data();
        if (mm->ReadWholeFile(path.c_str(), &p, false, own.size()) != kFileSize) state.SkipWithError("short read");
        // Keeps the writes into the reused buffer from being treated as dead.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_ReadWholeFileIntoBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CatToDevNull(benchmark::State& state) {
    const std::string command = "cat '" + BigFile() + "' > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("cat failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_CatToDevNull)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
