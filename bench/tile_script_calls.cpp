// A million calls from script of the tile world's GetTileObjectIdSafe and
// AnyTileAttributeOf against a million calls of an empty script function, in
// the same loop, on the game's own script set-up. Goal: the bindings at least
// as fast as the empty function.
#include <benchmark/benchmark.h>

#include "app/main/script_setup.h"
#include "script/gmCall.h"
#include "script/gmMachine.h"

namespace {

const char kScript[] = R"(
global world = K.NewTileWorldPhysical(100, 60, 1);
world.SpawnTileObject(vector3(20, 20, 0), g_TILE_TYPE_SOIL);
global Empty = function(t) {};
global RunEmpty = function(n) { local t = vector3(21, 20, 0); local i; for (i = 0; i < n; i += 1) { Empty(t); } };
global RunId = function(n) { local t = vector3(21, 20, 0); local i; for (i = 0; i < n; i += 1) { world.GetTileObjectIdSafe(t); } };
global RunAny = function(n) {
  local t = vector3(21, 20, 0); local i;
  for (i = 0; i < n; i += 1) { world.AnyTileAttributeOf(t, g_TILE_ATTRIBUTE_SOFT); }
};
)";

void RunLoop(benchmark::State& state, const char* function) {
    gmMachine machine;
    SetUpGameScripting(&machine);
    if (machine.RunSource(kScript, nullptr, true, "bench") != 0) {
        machine.GetLog().PrintAllAndClear(stderr);
        state.SkipWithError("the script did not compile");
        return;
    }
    for (auto _ : state) {
        gmCall call;
        if (call.BeginGlobalFunction(&machine, function)) {
            call.AddParamInt(1000000);
            // No collection cycle left open by the set-up or the call's
            // thread: the loops allocate nothing, so one would stay open
            // through the whole run (and calls pay the store barrier while
            // one is). Every loop starts alike.
            state.PauseTiming();
            while (!machine.GetGC()->IsCycleComplete()) machine.GetGC()->Step();
            state.ResumeTiming();
            call.End();
        }
    }
    ShutdownGameScripting(&machine);
}

void BM_EmptyScriptFunction(benchmark::State& state) { RunLoop(state, "RunEmpty"); }
void BM_GetTileObjectIdSafe(benchmark::State& state) { RunLoop(state, "RunId"); }
void BM_AnyTileAttributeOf(benchmark::State& state) { RunLoop(state, "RunAny"); }

}  // namespace

BENCHMARK(BM_EmptyScriptFunction)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetTileObjectIdSafe)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnyTileAttributeOf)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
