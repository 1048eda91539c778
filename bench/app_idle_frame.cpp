// An idle game against an idle LÖVE: the game (build/bin/marrowbright, beside
// this program) with a boot script that only yields, in a 1280x720 window, and
// LÖVE's empty game (bench/app_idle_frame_love/: its defaults at the same
// size) each run for a warm-up and then ten seconds; each reports the CPU it
// used in those ten seconds (every thread, as a percentage of one core) and
// its resident size at their end. The iteration time is the CPU time of the
// ten seconds. Run under Xvfb (both draw through llvmpipe there):
//   xvfb-run -a -s '-screen 0 1920x1080x24' build/bin/bench_app_idle_frame
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double kWarmSeconds = 3.0, kMeasuredSeconds = 10.0;

struct Usage {
    double cpuPercent = 0;
    double rssMb = 0;
    double peakMb = 0;
};
Usage g_game, g_love;

// utime + stime of the whole process, in seconds; negative once it is gone.
double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(in, text)) return -1;
    // Fields after the command name (which may hold spaces): state is field 3,
    // utime and stime fields 14 and 15.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 3 && field == "Z") return -1;
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

double StatusMb(pid_t pid, const char* key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::strtod(line.c_str() + std::strlen(key), nullptr) / 1024.0;
    return 0;
}

// Runs the command in `folder` with `env` added; fills `usage` and returns an
// error text, empty on success.
std::string Measure(const std::vector<std::string>& command, const std::string& folder,
                    const std::vector<std::pair<std::string, std::string>>& env, Usage* usage) {
    const pid_t pid = fork();
    if (pid < 0) return "fork failed";
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(127);
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv;
        for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // Their output is not part of the measurement.
        if (FILE* null = std::fopen("/dev/null", "w")) {
            dup2(fileno(null), 1);
            dup2(fileno(null), 2);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    using namespace std::chrono;
    std::this_thread::sleep_for(duration<double>(kWarmSeconds));
    const double cpu0 = CpuSeconds(pid);
    const auto t0 = steady_clock::now();
    std::this_thread::sleep_for(duration<double>(kMeasuredSeconds));
    const double cpu1 = CpuSeconds(pid);
    const double wall = duration<double>(steady_clock::now() - t0).count();
    usage->rssMb = StatusMb(pid, "VmRSS:");
    usage->peakMb = StatusMb(pid, "VmHWM:");
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i) std::this_thread::sleep_for(milliseconds(50));
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    if (cpu0 < 0 || cpu1 < 0) return command[0] + " ended before the measurement did";
    usage->cpuPercent = 100.0 * (cpu1 - cpu0) / wall;
    return "";
}

void Report(benchmark::State& state, const Usage& u) {
    for (auto _ : state) state.SetIterationTime(u.cpuPercent / 100.0 * kMeasuredSeconds);
    state.counters["cpu_%"] = u.cpuPercent;
    state.counters["rss_MB"] = u.rssMb;
    state.counters["peak_MB"] = u.peakMb;
}

std::string GameFolder() {
    const fs::path folder = fs::temp_directory_path() / ("bench_idle_" + std::to_string(getpid()));
    fs::create_directories(folder / "scripts");
    std::error_code error;
    for (const char* name : {"Fonts", "Shaders", "Textures", "data-common", "data-win32"})
        fs::create_directory_symlink(fs::path(BENCH_SOURCE_DIR) / "game" / name, folder / name, error);
    std::ofstream(folder / "scripts" / "modules.gm") << "while (true) { yield(); }\n";
    std::ofstream(folder / "Config.xml") << "<root>\n  <namespace Name=\"Graphics\">\n"
                                            "    <int WindowWidth=\"1280\"/>\n    <int WindowHeight=\"720\"/>\n"
                                            "  </namespace>\n</root>\n";
    return folder.string();
}

void BM_GameIdle(benchmark::State& state) {
    const std::string exe = fs::read_symlink("/proc/self/exe").parent_path() / "marrowbright";
    if (!fs::exists(exe)) {
        state.SkipWithError("build/bin/marrowbright is missing");
        return;
    }
    const std::string folder = GameFolder();
    // A private settings folder: no stored window placement applies.
    const std::string error = Measure({exe}, folder, {{"XDG_CONFIG_HOME", folder}, {"XDG_DATA_HOME", folder}}, &g_game);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    Report(state, g_game);
}

void BM_LoveIdle(benchmark::State& state) {
    if (std::system("command -v love > /dev/null") != 0) {
        state.SkipWithError("LOVE (Debian love) is not installed");
        return;
    }
    const std::string error = Measure({"love", BENCH_SOURCE_DIR "/bench/app_idle_frame_love"}, BENCH_SOURCE_DIR, {},
                                      &g_love);
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    Report(state, g_love);
}

BENCHMARK(BM_GameIdle)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoveIdle)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (g_game.cpuPercent > 0 && g_love.cpuPercent > 0)
        std::printf("idle 1280x720: game %.1f %% CPU, %.1f MB resident; LOVE %.1f %% CPU, %.1f MB resident; "
                    "CPU ratio %.2f, memory ratio %.2f\n",
                    g_game.cpuPercent, g_game.rssMb, g_love.cpuPercent, g_love.rssMb,
                    g_game.cpuPercent / g_love.cpuPercent, g_game.rssMb / g_love.rssMb);
    return 0;
}
