// Lockstep play of four netpeer processes in one store lobby, paced at 60
// frames a second for 3,600 frames: on a clean link, and at 5 % loss with
// 25 ms added to each datagram (a 50 ms round trip). Reports the simulated
// frames a second over the logged run and the frames stalled in it (all, and
// after its first second), averaged over the four machines.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

const std::string kNetpeer = std::string(BENCH_BIN_DIR) + "/netpeer";
constexpr int kPlayers = 4;
constexpr int kFrames = 3600;

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& out) {
    std::vector<std::string> all;
    for (char** e = environ; *e; ++e) all.push_back(*e);
    for (const std::string& e : env) all.push_back(e);
    std::vector<char*> envp, args;
    for (std::string& e : all) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> copy = argv;
    for (std::string& a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

std::string Read(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

double Field(const std::string& out, const std::string& key) {
    const size_t at = out.find(" " + key + "=");
    return at == std::string::npos ? -1.0 : std::stod(out.substr(at + key.size() + 2));
}

void Lockstep(benchmark::State& state, const char* impair) {
    for (auto _ : state) {
        char pattern[] = "/tmp/varrow-bench-lockstep-XXXXXX";
        const std::string folder = mkdtemp(pattern) ? pattern : "/tmp";
        const auto start = std::chrono::steady_clock::now();
        std::vector<pid_t> pids;
        for (int i = 0; i < kPlayers; ++i) {
            std::vector<std::string> env = {"VARROW_STORE_DIR=" + folder + "/store",
                                            "VARROW_STORE_USER=p" + std::to_string(i),
                                            "VARROW_STORE_ADDR=127.0.0." + std::to_string(i + 1)};
            if (*impair) env.push_back(std::string("VARROW_NET_IMPAIR=") + impair + ",seed=" + std::to_string(i + 1));
            const std::string step = "lockstep:" + std::to_string(kFrames) + ",players:4,pace:60";
            pids.push_back(Spawn({kNetpeer, "signin", i == 0 ? "store-create" : "store-join", step}, env,
                                 folder + "/out" + std::to_string(i)));
            if (i == 0) std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        for (pid_t pid : pids) {
            int status = 0;
            if (pid > 0) waitpid(pid, &status, 0);
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        double fps = 0, stalls = 0, late = 0;
        int counted = 0;
        for (int i = 0; i < kPlayers; ++i) {
            const std::string out = Read(folder + "/out" + std::to_string(i));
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
