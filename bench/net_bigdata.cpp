// A 16 MiB compressible payload as a big-data transfer through the loopback
// platform (no budget: compression on a job, chunking, reassembly, inflating,
// delivery), beside gzip -9 followed by gzip -d of the same bytes.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/callback.h"
#include "engine/core/job_manager.h"
#include "engine/net/p2p_connection_manager_impl.h"
#include "engine/net/p2p_message_handlers.h"

namespace {

// 16 << 20 = 16,777,216 bytes.
constexpr u32 kSize = 16u << 20;
constexpr u32 kBigId = 0xB16B16B1;

// One run of 64 random bytes in sixteen, the rest runs of one byte.
std::vector<u8> Payload() {
    // x takes one linear congruential step per byte whatever the run, and its top 8 bits fill the
    // random runs.
    std::vector<u8> data(kSize);
    u32 x = 12345;
    for (u32 i = 0; i < kSize; ++i) {
        x = x * 1664525u + 1013904223u;
        // i / 64 picks a 64-byte run. Runs whose index is a multiple of 16 get random bytes, and
        // the rest repeat the low byte of their index. Bytes 0..63 are random, 64..127 are all 1,
        // and run 16 (from byte 1024) is random again.
        data[i] = (i / 64) % 16 ? static_cast<u8>(i / 64) : static_cast<u8>(x >> 24);
    }
    return data;
}

struct Receiver {
    u32 size = 0;
    int arrived = 0;
    void On(const orm::P2PMessageRecvData_s* d) {
        // Copies the 4 bytes at offset 12 of the delivered message into size, which the loop
        // compares with kSize.
        std::memcpy(&size, d->message + 12, 4);
        ++arrived;
    }
};

void BM_BigDataThroughTheLoopback(benchmark::State& state) {
    const std::vector<u8> data = Payload();
    // The compression runs on a job, so a job manager must exist. One is created only if none
    // does.
    if (!orm::GetJobManager()) orm::JobManager_c::Create(1);
    const orm::NetUserId_s self = orm::NetUserId_s::FromText("bench-self");
    orm::P2PConnectionManagerImpl_c manager(self, false);
    Receiver receiver;
    orm::RegisterP2PMessageHandler(kBigId, new orm::CallbackClassP1<Receiver, const orm::P2PMessageRecvData_s*>(&receiver, &Receiver::On));
    // A connection to the manager's own id, which the send below goes through.
    orm::P2PConnectionRef loop = manager.GetConnection(self);
    u32 value = 0;
    for (auto _ : state) {
        const int before = receiver.arrived;
        // ++value gives each iteration's send a distinct value.
        manager.SendBigData(loop, kBigId, ++value, data.data(), kSize, false);
        while (receiver.arrived == before) {
            // Each pass advances the network side and the manager by 8 ms until the handler has
            // fired once more.
            manager.NetworkTick(0.008f);
            manager.Update(0.008f);
        }
        if (receiver.size != kSize) state.SkipWithError("wrong size delivered");
    }
    orm::UnregisterP2PMessageHandler(kBigId);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}
BENCHMARK(BM_BigDataThroughTheLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Gzip9ThenGunzip(benchmark::State& state) {
    char pattern[] = "/tmp/varrow-bench-gzip-XXXXXX";
    const std::string folder = mkdtemp(pattern) ? pattern : "/tmp";
    const std::string file = folder + "/payload";
    const std::vector<u8> data = Payload();
    FILE* f = std::fopen(file.c_str(), "wb");
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
    // Compresses into a pipe that decompresses and discards the output. The timed cost includes
    // starting the shell and both gzip processes.
    const std::string command = "gzip -9 -c '" + file + "' | gzip -d -c > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("gzip failed");
    std::filesystem::remove_all(folder);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}
BENCHMARK(BM_Gzip9ThenGunzip)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
