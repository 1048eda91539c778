// A script machine made, given the standard libraries and destroyed, as gmrun
// does for every script, against Lua 5.4's state with its standard libraries
// (luaL_newstate, luaL_openlibs, lua_close) in the same run.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include "script/gmMachine.h"
#include "script/gmStandardLibraries.h"

namespace {

void BM_MachineWithStandardLibraries(benchmark::State& state)
{
    for (auto _ : state) {
        gmMachine machine;
        RegisterStandardScriptLibraries(&machine);
        benchmark::DoNotOptimize(machine.StringCount());
    }
}
BENCHMARK(BM_MachineWithStandardLibraries)->Unit(benchmark::kMicrosecond);

void BM_LuaStateWithStandardLibraries(benchmark::State& state)
{
    for (auto _ : state) {
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        benchmark::DoNotOptimize(L);
        lua_close(L);
    }
}
BENCHMARK(BM_LuaStateWithStandardLibraries)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
