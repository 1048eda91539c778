// The LOVE side of a frame benchmark: runs `love` on a game folder under
// bench/ that draws the frame, measures its frames after a warm-up with its
// own clock and prints the mean frame time in milliseconds; that time becomes
// the iteration time (register with UseManualTime and one iteration).
#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

inline void RunLoveFrame(benchmark::State& state, const std::string& folder, int frames,
                         const std::string& extra = "") {
    if (std::system("command -v love > /dev/null") != 0) {
        state.SkipWithError("LOVE (Debian love) is not installed");
        return;
    }
    const std::string cmd =
        "love " BENCH_SOURCE_DIR "/bench/" + folder + " " + std::to_string(frames) + " " + extra + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    double ms = 0;
    if (!p || std::fscanf(p, "%lf", &ms) != 1) ms = 0;
    if (p) pclose(p);
    if (ms <= 0) {
        state.SkipWithError("love reported no frame time (run under xvfb-run)");
        return;
    }
    for (auto _ : state) state.SetIterationTime(ms / 1000.0);
}
