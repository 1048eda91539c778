// A million calls from script of the tile world's GetTileObjectIdSafe and
// AnyTileAttributeOf against a million calls of an empty script function, in
// the same loop, on the game's own script set-up. Goal: the bindings at least
// as fast as the empty function. The same for three bindings whose int
// arguments are counts, each tested to be an int: SolveTilePathQuery on a
// search that has finished (an index and a count, and a context for its
// errors), SetPoisonGasUpdateRate (three counts, no result) and a physics
// interactor's EjectToGrounded with no attempts (a vector and two counts, a
// vector result).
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
global path = world.MakeTilePathQuery(vector3(40, 40, 0), vector3(41, 40, 0), 0);
world.SolveTilePathQuery(path, 1000);
global RunSolve = function(n) { local i; for (i = 0; i < n; i += 1) { world.SolveTilePathQuery(path, 1); } };
global RunGasRate = function(n) {
  local i;
  for (i = 0; i < n; i += 1) { world.SetPoisonGasUpdateRate(16384, 4096, 512); }
};
global interactor = K.NewPhysicsTileInteractor(K.NewPhysicsEnvironment());
global RunEject = function(n) {
  local o = vector3(0, 0, 0); local i;
  for (i = 0; i < n; i += 1) { interactor.EjectToGrounded(o, 0, 0); }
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
void BM_SolveTilePathQuery(benchmark::State& state) { RunLoop(state, "RunSolve"); }
void BM_SetPoisonGasUpdateRate(benchmark::State& state) { RunLoop(state, "RunGasRate"); }
void BM_EjectToGrounded(benchmark::State& state) { RunLoop(state, "RunEject"); }

}  // namespace

BENCHMARK(BM_EmptyScriptFunction)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetTileObjectIdSafe)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnyTileAttributeOf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SolveTilePathQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetPoisonGasUpdateRate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EjectToGrounded)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
