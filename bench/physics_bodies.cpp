// 5,000 full physics bodies of 12 x 24 units solved per frame against a
// 512 x 256-tile world (gravity, ground friction, drag, buoyancy where they
// stand in one of the pools), each with its own tile interactor. Against
// Box2D stepping 5,000 boxes of the same size over the same tiles as static
// edges (boxes do not collide with each other, as the bodies do not).
#include <benchmark/benchmark.h>

#include "app/Kiln/cpp/physics/physics_body.h"
#include "bench/physics_terrain.h"

namespace {

using namespace kiln;
using namespace physics_bench;

constexpr int kBodies = 5000;
constexpr float kWalk = 1.5f;  // units a frame

const Terrain& SharedTerrain()
{
    static const Terrain t = MakeTerrain();
    return t;
}

void BM_FullBodies(benchmark::State& state)
{
    const Terrain& t = SharedTerrain();
    const auto world = BuildTileWorld(t);
    common::StrongHandle<PhysicsEnvironment> env(new PhysicsEnvironment());
    env->SetTileWorld(world.Get());
    std::vector<common::StrongHandle<PhysicsBody>> bodies;
    std::vector<common::StrongHandle<PhysicsTileInteractor>> interactors;
    for (const Float4& p : StartPoints(t, kBodies, 77)) {
        bodies.emplace_back(new PhysicsBody(env.Get()));
        bodies.back()->SetPos(p.x, p.y);
        interactors.emplace_back(new PhysicsTileInteractor(env.Get()));
        interactors.back()->SetSize(12, 24);
        interactors.back()->SetOffset(0, 12);
    }
    std::vector<float> walk(bodies.size());
    for (size_t i = 0; i < walk.size(); ++i) walk[i] = i % 2 ? kWalk : -kWalk;
    int wet = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < bodies.size(); ++i) {
            PhysicsBody& b = *bodies[i];
            if (interactors[i]->GetWallNormalIndex() >= 0) walk[i] = -walk[i];
            b.SetVelX(walk[i]);
            b.Solve(interactors[i]);
            wet += b.GetWater() > 0;
        }
    }
    state.counters["bodies"] = kBodies;
    state.counters["wet/frame"] = benchmark::Counter(wet, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FullBodies)->Unit(benchmark::kMicrosecond);

void BM_Box2DBodies(benchmark::State& state)
{
    const Terrain& t = SharedTerrain();
    b2World world(b2Vec2(0, -0.3f * 3600.0f / kUnitsPerMetre));
    AddGroundEdges(t, world);
    Box2DWalkers walkers(world, StartPoints(t, kBodies, 77), 12, 24, kWalk, 0.3f, 0.05f);
    for (auto _ : state) walkers.Step(world);
    state.counters["boxes"] = kBodies;
}
BENCHMARK(BM_Box2DBodies)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
