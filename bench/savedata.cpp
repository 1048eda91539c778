// Saving through the save-data manager: a 16 MiB save at zlib level 6 (scramble,
// compress, checksum, write to a flushed temporary file, rename) against
// `gzip -6` on the same bytes, and what the main thread pays per frame while a
// save runs on the worker.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/scrambler.h"
#include "engine/savedata/save_storage.h"

namespace {

constexpr int kPayloadSize = 16 << 20;

// Game-like save data: records of small numbers, names and zero padding.
const std::vector<unsigned char>& Payload() {
    static std::vector<unsigned char> v;
    if (!v.empty()) return v;
    v.reserve(kPayloadSize);
    unsigned x = 777;
    static const char* const kNames[] = {"copper", "tomato", "soup", "pipe", "cable", "oxygen", "basalt", "fern"};
    while (v.size() < static_cast<size_t>(kPayloadSize)) {
        x = x * 1103515245u + 12345u;
        const unsigned id = static_cast<unsigned>(v.size() / 48);
        for (int i = 0; i < 4; ++i) v.push_back(static_cast<unsigned char>(id >> (8 * i)));
        for (int i = 0; i < 8; ++i) v.push_back(static_cast<unsigned char>((x >> (i * 3)) & 0x1F));
        const char* name = kNames[(x >> 20) & 7];
        for (const char* p = name; *p; ++p) v.push_back(static_cast<unsigned char>(*p));
        while (v.size() % 48) v.push_back(0);
    }
    v.resize(kPayloadSize);
    return v;
}

struct Scratch {
    std::string dir;
    std::string raw;        // the payload as it is
    std::string scrambled;  // the payload as the save compresses it
    Scratch() {
        char tmpl[] = "/tmp/orm_bench_savedata.XXXXXX";
        dir = mkdtemp(tmpl);
        setenv("XDG_DATA_HOME", dir.c_str(), 1);
        raw = dir + "/payload.bin";
        scrambled = dir + "/scrambled.bin";
        std::vector<unsigned char> bytes = Payload();
        FILE* f = std::fopen(raw.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        orm::ScrambleSaveBytes(bytes.data(), bytes.size());
        f = std::fopen(scrambled.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    ~Scratch() { std::system(("rm -rf '" + dir + "'").c_str()); }
};

Scratch& GetScratch() {
    static Scratch s;
    return s;
}

struct Done {
    int count = 0;
    int code = -1;
    static void Callback(const orm::SaveDataResultInfo_s* info, void* user, orm::AtomicRefHolder<orm::SaveDataBuffer_c>*,
                         orm::AtomicRefHolder<orm::SaveDataBuffer_c>*) {
        Done* d = static_cast<Done*>(user);
        d->code = info->resultCode;
        ++d->count;
    }
};

orm::SaveDataRequest_s Params(Done* done, int level) {
    orm::SaveDataRequest_s p;
    p.SetFileName(orm::kSaveGameTitle);
    p.SetFolderName("BenchSaves");
    p.compressionLevel = level;
    p.callback = &Done::Callback;
    p.userData = done;
    return p;
}

long FileSize(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return -1;
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fclose(f);
    return size;
}

// A whole save at level 6: request to delivered result (the worker scrambles,
// compresses, writes, flushes and renames). Making the buffer is not timed.
void BM_SaveLevel6(benchmark::State& state) {
    Scratch& scratch = GetScratch();
    orm::Win7SaveDataManager_c manager;
    manager.StartWorker();
    Done done;
    const auto& payload = Payload();
    for (auto _ : state) {
        state.PauseTiming();
        orm::SaveDataBuffer_c* buffer = new orm::SaveDataBuffer_c(payload.data(), kPayloadSize);
        const int target = done.count + 1;
        state.ResumeTiming();
        manager.RequestSave(Params(&done, 6), buffer);
        while (done.count < target) {
            manager.Update(0.0f);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        if (done.code != 0) state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kPayloadSize));
    state.counters["file_bytes"] = static_cast<double>(FileSize(orm::GetSaveFolderPath("BenchSaves") + "/" + orm::kSaveGameTitle));
    (void)scratch;
}
BENCHMARK(BM_SaveLevel6)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

// The compression step alone, in this process: zlib level 6 on the scrambled bytes.
void BM_Compress2Level6Scrambled(benchmark::State& state) {
    std::vector<unsigned char> bytes = Payload();
    orm::ScrambleSaveBytes(bytes.data(), bytes.size());
    std::vector<unsigned char> out(bytes.size());
    uLongf size = 0;
    for (auto _ : state) {
        size = out.size();
        compress2(out.data(), &size, bytes.data(), bytes.size(), 6);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kPayloadSize));
    state.counters["out_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_Compress2Level6Scrambled)->Unit(benchmark::kMillisecond)->Iterations(8);

// `gzip -6` on the same bytes (plain, and scrambled as the save compresses them),
// writing its output to a file.
void RunGzip(benchmark::State& state, const std::string& input) {
    const std::string out = input + ".gz";
    const std::string command = "gzip -6 -c '" + input + "' > '" + out + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("gzip failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kPayloadSize));
    state.counters["out_bytes"] = static_cast<double>(FileSize(out));
}
void BM_Gzip6(benchmark::State& state) { RunGzip(state, GetScratch().raw); }
void BM_Gzip6Scrambled(benchmark::State& state) { RunGzip(state, GetScratch().scrambled); }
BENCHMARK(BM_Gzip6)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_Gzip6Scrambled)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

// One iteration is one frame of the main thread while 16 MiB saves at level 6
// run back to back on the worker: the time timed is the manager's per-frame
// update plus queueing the next save when one finishes (making the buffer, the
// caller's copy of its data, is not counted). The rest of the frame is a sleep.
void BM_MainThreadPerFrameWhileSaving(benchmark::State& state) {
    GetScratch();
    orm::Win7SaveDataManager_c manager;
    manager.StartWorker();
    Done done;
    const auto& payload = Payload();
    orm::SaveDataBuffer_c* next = new orm::SaveDataBuffer_c(payload.data(), kPayloadSize);
    manager.RequestSave(Params(&done, 6), next);
    next = new orm::SaveDataBuffer_c(payload.data(), kPayloadSize);
    int64_t framesWhileBusy = 0;
    std::vector<double> frameTimes;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        manager.Update(1.0f / 60.0f);
        if (!manager.IsInProgress()) {
            manager.RequestSave(Params(&done, 6), next);
            next = nullptr;
        }
        const auto end = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(seconds);
        frameTimes.push_back(seconds * 1e6);
        if (manager.IsBusy()) ++framesWhileBusy;
        if (!next) next = new orm::SaveDataBuffer_c(payload.data(), kPayloadSize);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    manager.CancelPendingRequests();
    if (next) next->AddRef()->Release();
    std::sort(frameTimes.begin(), frameTimes.end());
    if (!frameTimes.empty()) {
        state.counters["p50_us"] = frameTimes[frameTimes.size() / 2];
        state.counters["p99_us"] = frameTimes[frameTimes.size() * 99 / 100];
        state.counters["max_us"] = frameTimes.back();
    }
    state.counters["saves_done"] = done.count;
    state.counters["frames_while_saving"] = static_cast<double>(framesWhileBusy);
}
BENCHMARK(BM_MainThreadPerFrameWhileSaving)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(1000);

// The per-frame update with nothing to deliver, back to back (no sleeps).
void BM_UpdateIdle(benchmark::State& state) {
    orm::Win7SaveDataManager_c manager;
    manager.StartWorker();
    for (auto _ : state) manager.Update(1.0f / 60.0f);
}
BENCHMARK(BM_UpdateIdle);

// The same frame loop as above with no save running: what the measurement itself
// costs on this machine after each sleep (clock reads, being scheduled back in).
void BM_FrameBaselineNoSave(benchmark::State& state) {
    orm::Win7SaveDataManager_c manager;
    manager.StartWorker();
    std::vector<double> frameTimes;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        manager.Update(1.0f / 60.0f);
        const auto end = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(seconds);
        frameTimes.push_back(seconds * 1e6);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::sort(frameTimes.begin(), frameTimes.end());
    state.counters["p50_us"] = frameTimes[frameTimes.size() / 2];
    state.counters["p99_us"] = frameTimes[frameTimes.size() * 99 / 100];
}
BENCHMARK(BM_FrameBaselineNoSave)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(1000);

}  // namespace

BENCHMARK_MAIN();
