// The world frame for 2,000 things walking over a 512 x 256-tile world: the
// updater manager's Update (each full body solved against the tiles, its
// collision box given the body's place and entered into the tiled grid),
// then the grid's Execute finding the overlapping pairs (answered with the
// push-apart's lookup, without a script thread). Driven natively, not from
// script. Against Box2D stepping 2,000 boxes of the same size over the same
// tiles as static edges, colliding with each other, with a contact listener
// counting the contacts that begin.
#include <benchmark/benchmark.h>

#include "app/Kiln/cpp/game/game_object_updater.h"
#include "bench/physics_terrain.h"

namespace {

using namespace kiln;
using namespace physics_bench;

constexpr int kThings = 2000;
constexpr float kWalk = 1.5f;  // units a frame

const Terrain& SharedTerrain()
{
    static const Terrain t = MakeTerrain();
    return t;
}

void BM_WorldFrame(benchmark::State& state)
{
    const Terrain& t = SharedTerrain();
    const auto world = BuildTileWorld(t);
    common::StrongHandle<PhysicsEnvironment> env(new PhysicsEnvironment());
    env->SetTileWorld(world.Get());
    common::StrongHandle<CollisionTable> table(new CollisionTable(1));
    table->SetPushApart(0, 0);
    common::StrongHandle<CollisionOrganizerTiled> grid(
        new CollisionOrganizerTiled(world->GetWidth(), world->GetHeight(), 16.0f, table.Get(), 2));
    common::StrongHandle<GameObjectUpdaterManager> manager(new GameObjectUpdaterManager());
    manager->SetTileWorld(world.Get());
    manager->SetCollisionOrganizer(grid.Get());
    std::vector<common::StrongHandle<GameObjectUpdaterBasic>> updaters;
    std::vector<common::StrongHandle<GameObject>> games;
    std::vector<float> walk;
    i32 id = 2;
    for (const Float4& p : StartPoints(t, kThings, 77)) {
        common::StrongHandle<GameObjectUpdaterBasic> u(new GameObjectUpdaterBasic());
        common::StrongHandle<PhysicsBody> body(new PhysicsBody(env.Get()));
        body->SetPos(p.x, p.y);
        common::StrongHandle<PhysicsTileInteractor> it(new PhysicsTileInteractor(env.Get()));
        it->SetSize(12, 24);
        it->SetOffset(0, 12);
        common::StrongHandle<GameObject> g(new GameObject());
        g->SetUniqueId(id++);
        g->SetType(0);
        common::StrongHandle<CollisionObject> co(new CollisionObject());
        co->SetAABB(12, 24);
        co->SetOffset(0, 12);
        co->SetGameObject(g.Get());
        u->SetPhysicsBody(body.Get());
        u->SetTileInteractor(it.Get());
        u->SetCollisionObject(co.Get());
        manager->RegisterUpdater(*u);
        updaters.push_back(u);
        games.push_back(g);
        walk.push_back(updaters.size() % 2 ? kWalk : -kWalk);
    }
    i64 colliding = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < updaters.size(); ++i) {
            if (updaters[i]->GetTileInteractor()->GetWallNormalIndex() >= 0) walk[i] = -walk[i];
            updaters[i]->GetPhysicsBody()->SetVelX(walk[i]);
        }
        grid->ClearEntryMap();
        manager->Update();
        grid->Execute(nullptr);
        for (const auto& u : updaters) colliding += u->GetCollisionObject()->HasCollided();
    }
    state.counters["things"] = kThings;
    state.counters["colliding/frame"] = benchmark::Counter(double(colliding), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WorldFrame)->Unit(benchmark::kMicrosecond);

class CountContacts : public b2ContactListener {
public:
    void BeginContact(b2Contact*) override { ++begun; }
    i64 begun = 0;
};

void BM_Box2DWorld(benchmark::State& state)
{
    const Terrain& t = SharedTerrain();
    b2World world(b2Vec2(0, -0.3f * 3600.0f / kUnitsPerMetre));
    AddGroundEdges(t, world);
    Box2DWalkers walkers(world, StartPoints(t, kThings, 77), 12, 24, kWalk, 0.3f, 0.05f);
    // The boxes collide with each other too.
    for (b2Body* b : walkers.bodies) {
        b2Filter f = b->GetFixtureList()->GetFilterData();
        f.maskBits = 3;
        b->GetFixtureList()->SetFilterData(f);
    }
    CountContacts listener;
    world.SetContactListener(&listener);
    for (auto _ : state) walkers.Step(world);
    state.counters["things"] = kThings;
    state.counters["contacts begun/frame"] = benchmark::Counter(double(listener.begun), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Box2DWorld)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
