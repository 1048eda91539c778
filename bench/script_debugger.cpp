// The cost of the script debugger's line hook: fib(35) and the 200M loop of
// bench/script, compiled with debug information, without a hook and with a
// breakpoint set in another file (every line of the measured code then passes
// through the debugger's check), against Lua 5.4 without and with a line
// hook (debug.sethook(f, "l")). The plain machine without debug information
// is the bench/script figure.
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <fstream>
#include <sstream>
#include <string>

#include "lib/varrow_debug/gm_debugger.h"
#include "script/gmMachine.h"

namespace {

// Reads a script from the benchmark's script folder; a file that cannot be opened yields an empty
// string, which then runs as an empty script.
std::string ReadScript(const char* name) {
    std::ifstream in(std::string(BENCH_SOURCE_DIR) + "/bench/script/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Takes the place of the scripts' print and returns GM_OK without reading arguments, so printing
// adds no output or I/O to the timed run.
int QuietPrint(gmThread*) { return GM_OK; }

// kNoDebug runs without debug information; kDebugNoHook turns debug mode on with no debugger;
// kBreakpointElsewhere also registers the debugger and sets a breakpoint outside the measured
// script.
enum Mode { kNoDebug, kDebugNoHook, kBreakpointElsewhere };

// Each iteration builds a fresh machine with timing paused; only the RunSource of the measured
// script is timed. The inner block closes before ResumeTiming, so destroying the debugger and the
// machine is not counted either.
void RunGm(benchmark::State& state, const char* name, Mode mode) {
    const std::string source = ReadScript(name);
    for (auto _ : state) {
        state.PauseTiming();
        {
            gmMachine machine;
            static const gmFunctionEntry kPrint[] = {{"print", &QuietPrint, nullptr}};
            machine.AddFunctionTable(kPrint, 1);
            machine.SetDebugMode(mode != kNoDebug);
            if (mode == kBreakpointElsewhere) {
                varrow_debug::RegisterDebuggerLibrary(&machine, true);
                machine.RunSource("global elsewhere = function() {\n  return 1;\n};", nullptr, true, "other.gm");
                varrow_debug::GetDebugger()->ToggleBreakpoint(machine.FirstSourceCode(), 2);
            }
            state.ResumeTiming();
            machine.RunSource(source.c_str(), nullptr, true, name);
            state.PauseTiming();
            varrow_debug::DestroyDebugger();
        }
        state.ResumeTiming();
    }
}

int LuaQuietPrint(lua_State*) { return 0; }

// Uses the same timing pattern as RunGm: creating, setting up and closing the Lua state are all
// untimed.
void RunLua(benchmark::State& state, const char* name, bool lineHook) {
    const std::string source = ReadScript(name);
    for (auto _ : state) {
        state.PauseTiming();
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        lua_register(L, "print", &LuaQuietPrint);
        // The hook is an empty function on line events, so the added cost is Lua's per-line hook
        // dispatch alone.
        if (lineHook) luaL_dostring(L, "debug.sethook(function() end, \"l\")");
        state.ResumeTiming();
        // A load or runtime error leaves its message on top of the stack, and that message becomes
        // the skip reason.
        if (luaL_dostring(L, source.c_str()) != 0) state.SkipWithError(lua_tostring(L, -1));
        state.PauseTiming();
        lua_close(L);
        state.ResumeTiming();
    }
}

void BM_GmFib(benchmark::State& s, Mode mode) { RunGm(s, "fib.gm", mode); }
void BM_GmLoop(benchmark::State& s, Mode mode) { RunGm(s, "loop.gm", mode); }
void BM_LuaFib(benchmark::State& s, bool hook) { RunLua(s, "fib.lua", hook); }
void BM_LuaLoop(benchmark::State& s, bool hook) { RunLua(s, "loop.lua", hook); }

// BENCHMARK_CAPTURE reports each case as function/label, for example BM_GmFib/no_debug_info.
BENCHMARK_CAPTURE(BM_GmFib, no_debug_info, kNoDebug)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GmFib, debug_info_no_hook, kDebugNoHook)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GmFib, breakpoint_in_other_file, kBreakpointElsewhere)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LuaFib, no_hook, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LuaFib, line_hook, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GmLoop, no_debug_info, kNoDebug)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GmLoop, debug_info_no_hook, kDebugNoHook)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GmLoop, breakpoint_in_other_file, kBreakpointElsewhere)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LuaLoop, no_hook, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LuaLoop, line_hook, true)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
