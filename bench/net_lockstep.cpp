// Lockstep play of four netpeer processes in one store lobby, paced at 60
// frames a second for 3,600 frames: on a clean link, and at 5 % loss with
// 25 ms added to each datagram (a 50 ms round trip). Reports the simulated
// frames a second over the logged run and the frames stalled in it (all, and
// after its first second), averaged over the four machines.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/net_processes.h"

namespace {

const std::string kNetpeer = std::string(BENCH_BIN_DIR) + "/netpeer";
constexpr int kPlayers = 4;
constexpr int kFrames = 3600;

double Field(const std::string& out, const std::string& key) {
    const size_t at = out.find(" " + key + "=");
    return at == std::string::npos ? -1.0 : std::stod(out.substr(at + key.size() + 2));
}

void Lockstep(benchmark::State& state, const char* impair) {
    for (auto _ : state) {
        char pattern[] = "/tmp/varrow-bench-lockstep-XXXXXX";
        const std::string folder = mkdtemp(pattern) ? pattern : "/tmp";
        const auto start = std::chrono::steady_clock::now();
        std::vector<benchnet::Process> processes;
        for (int i = 0; i < kPlayers; ++i) {
            std::vector<std::string> env = {"VARROW_STORE_DIR=" + folder + "/store",
                                            "VARROW_STORE_USER=p" + std::to_string(i),
                                            "VARROW_STORE_ADDR=127.0.0." + std::to_string(i + 1)};
            if (*impair) env.push_back(std::string("VARROW_NET_IMPAIR=") + impair + ",seed=" + std::to_string(i + 1));
            const std::string step = "lockstep:" + std::to_string(kFrames) + ",players:4,pace:60";
            processes.push_back(benchnet::Spawn({kNetpeer, "signin", i == 0 ? "store-create" : "store-join", step}, env,
                                                folder + "/out" + std::to_string(i)));
            if (i == 0) std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        std::vector<std::string> outputs;
        for (benchnet::Process& p : processes) outputs.push_back(benchnet::WaitFor(p));
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        double fps = 0, stalls = 0, late = 0;
        int counted = 0;
        for (int i = 0; i < kPlayers; ++i) {
            const std::string& out = outputs[static_cast<size_t>(i)];
            const double ms = Field(out, "game_ms");
            if (ms <= 0) continue;
            fps += kFrames / (ms / 1000.0);
            stalls += Field(out, "game_stalls");
            late += Field(out, "late_stalls");
            ++counted;
        }
        std::filesystem::remove_all(folder);
        if (counted == 0) {
            state.SkipWithError("no lockstep figures (is netpeer built?)");
            break;
        }
        state.counters["simulated_fps"] = fps / counted;
        state.counters["stalled_per_3600"] = stalls / counted;
        state.counters["stalled_after_1s"] = late / counted;
    }
}

void BM_LockstepClean(benchmark::State& state) { Lockstep(state, ""); }
void BM_LockstepLossy(benchmark::State& state) { Lockstep(state, "loss=0.05,delay=25"); }

BENCHMARK(BM_LockstepClean)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_LockstepLossy)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
