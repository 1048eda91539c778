// The game frame's script pass (the four priority bands, a collector step and
// the log) with 1000 script threads that yield every frame, on the game's own
// script set-up; lua_coroutines runs bench/app_frame.lua, which resumes 1000
// Lua 5.4 coroutines once each a frame, and reports its CPU time a frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/main/script_setup.h"
#include "script/gmMachine.h"

namespace {

void ScriptPassThousandThreads(benchmark::State& state) {
    gmMachine machine;
    SetUpGameScripting(&machine);
    const char* source =
        "global Spin = function() { while (true) { yield(); } };\n"
        "local i = 0;\n"
        "while (i < 1000) { thread(Spin); i += 1; }\n";
    if (machine.RunSource(source, nullptr, true) != 0 || machine.ThreadCount() < 1000) {
        state.SkipWithError("the threads did not start");
        return;
    }
    for (int i = 0; i < 10; ++i) RunScriptPass(&machine);
    for (auto _ : state) RunScriptPass(&machine);
    state.counters["threads"] = double(machine.ThreadCount());
    ShutdownGameScripting(&machine);
}
BENCHMARK(ScriptPassThousandThreads)->Unit(benchmark::kMicrosecond);

// Lua's figure, in the same unit: the manual time is its CPU time a frame.
void LuaThousandCoroutines(benchmark::State& state) {
    const std::string cmd = "lua5.4 " + std::string(BENCH_SOURCE_DIR) + "/bench/app_frame.lua 2000 2>/dev/null";
    for (auto _ : state) {
        FILE* pipe = popen(cmd.c_str(), "r");
        double micros = 0;
        if (!pipe || std::fscanf(pipe, "%lf", &micros) != 1) {
            if (pipe) pclose(pipe);
            state.SkipWithError("lua5.4 did not run");
            return;
        }
        pclose(pipe);
        state.SetIterationTime(micros / 1e6);
    }
}
BENCHMARK(LuaThousandCoroutines)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
