// 2,000 boxes of 12 x 24 units walking and falling over a 512 x 256-tile
// world, one frame per iteration: each box's velocity gains gravity, the tile
// interactor sweeps it and the contact turns it round at walls and stops its
// fall on the ground. Against Box2D stepping 2,000 boxes of the same size
// over the same tiles as static edges (boxes do not collide with each other,
// as the sweeps do not).
#include <benchmark/benchmark.h>

#include "app/Kiln/cpp/physics/physics_tile_interactor.h"
#include "bench/physics_terrain.h"

namespace {

using namespace kiln;
using namespace physics_bench;

constexpr int kBoxes = 2000;
constexpr float kWalk = 1.5f;      // units a frame
constexpr float kGravity = 0.3f;   // units a frame per frame
constexpr float kMaxFall = 12.0f;  // units a frame

const Terrain& SharedTerrain()
{
    static const Terrain t = MakeTerrain();
    return t;
}

void BM_TileSweeps(benchmark::State& state)
{
    const Terrain& t = SharedTerrain();
    const auto world = BuildTileWorld(t);
    common::StrongHandle<PhysicsEnvironment> env(new PhysicsEnvironment());
    env->SetTileWorld(world.Get());
    common::StrongHandle<PhysicsTileInteractor> it(new PhysicsTileInteractor(env.Get()));
    it->SetSize(12, 24);
    it->SetOffset(0, 12);
    std::vector<Float4> pos = StartPoints(t, kBoxes, 99);
    std::vector<Float4> vel(pos.size());
    for (size_t i = 0; i < vel.size(); ++i) vel[i] = {i % 2 ? kWalk : -kWalk, 0, 0, 0};
    int contacts = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < pos.size(); ++i) {
            Float4& v = vel[i];
            v.y = std::max(v.y - kGravity, -kMaxFall);
            const auto& r = it->Sweep(pos[i], v);
            pos[i] = r.position;
            if (it->GetWallNormalIndex() >= 0) v.x = -v.x;
            if (it->GetGroundNormalIndex() >= 0) v.y = 0;
            contacts += it->IsCollided();
        }
    }
    benchmark::DoNotOptimize(contacts);
    state.counters["boxes"] = kBoxes;
    state.counters["contacts/frame"] = benchmark::Counter(contacts, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TileSweeps)->Unit(benchmark::kMicrosecond);

void BM_Box2DBoxes(benchmark::State& state)
{
    const Terrain& t = SharedTerrain();
    b2World world(b2Vec2(0, -kGravity * 3600.0f / kUnitsPerMetre));
    AddGroundEdges(t, world);
    Box2DWalkers walkers(world, StartPoints(t, kBoxes, 99), 12, 24, kWalk, 0.0f, 0.0f);
    for (auto _ : state) walkers.Step(world);
    state.counters["boxes"] = kBoxes;
}
BENCHMARK(BM_Box2DBoxes)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
