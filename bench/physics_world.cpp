// The world frame for 2,000 things walking over a 512 x 256-tile world: the
// updater manager's Update (each full body solved against the tiles, its
// collision box given the body's place and entered into the tiled grid),
// then the grid's Execute finding the overlapping pairs; driven natively, and
// from script with a script pair callback. Against Box2D stepping 2,000 boxes of the same size over the same
// tiles as static edges, colliding with each other, with a contact listener
// counting the contacts that begin.
#include <benchmark/benchmark.h>

#include "app/Kiln/cpp/game/game_object_updater.h"
#include "app/main/script_setup.h"
#include "script/gmBind.h"
#include "script/gmCall.h"
#include "script/gmMachine.h"
#include "script/gmTableObject.h"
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

// 2,000 walkers over the shared terrain: each an updater with a full body, a
// 12 x 24 interactor standing on its position and a collision box, all of one
// game-object type.
struct World {
    common::StrongHandle<TileWorldPhysical> tiles;
    common::StrongHandle<PhysicsEnvironment> env{new PhysicsEnvironment()};
    common::StrongHandle<CollisionTable> table{new CollisionTable(1)};
    common::StrongHandle<CollisionOrganizerTiled> grid;
    common::StrongHandle<GameObjectUpdaterManager> manager{new GameObjectUpdaterManager()};
    std::vector<common::StrongHandle<GameObjectUpdaterBasic>> updaters;
    std::vector<common::StrongHandle<GameObject>> games;
    std::vector<float> walk;

    World()
    {
        const Terrain& t = SharedTerrain();
        tiles = BuildTileWorld(t);
        env->SetTileWorld(tiles.Get());
        grid = new CollisionOrganizerTiled(tiles->GetWidth(), tiles->GetHeight(), 16.0f, table.Get(), 2);
        manager->SetTileWorld(tiles.Get());
        manager->SetCollisionOrganizer(grid.Get());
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
    }

    // Turns the walkers that met a wall and sets their speed.
    void Steer()
    {
        for (size_t i = 0; i < updaters.size(); ++i) {
            if (updaters[i]->GetTileInteractor()->GetWallNormalIndex() >= 0) walk[i] = -walk[i];
            updaters[i]->GetPhysicsBody()->SetVelX(walk[i]);
        }
    }

    i64 Colliding() const
    {
        i64 n = 0;
        for (const auto& u : updaters) n += u->GetCollisionObject()->HasCollided();
        return n;
    }
};

// Answered natively: the push-apart's lookup, without a script thread.
void BM_WorldFrame(benchmark::State& state)
{
    World w;
    w.table->SetPushApart(0, 0);
    i64 colliding = 0;
    for (auto _ : state) {
        w.Steer();
        w.grid->ClearEntryMap();
        w.manager->Update();
        w.grid->Execute(nullptr);
        colliding += w.Colliding();
    }
    state.counters["things"] = kThings;
    state.counters["colliding/frame"] = benchmark::Counter(double(colliding), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WorldFrame)->Unit(benchmark::kMicrosecond);

// As the game runs it: a script function calls the manager's Update and the
// grid's Execute, whose pairs go to a script callback that counts them.
void BM_WorldFrameScript(benchmark::State& state)
{
    World w;
    gmMachine machine;
    SetUpGameScripting(&machine);
    gmTableObject* globals = machine.GetGlobals();
    const auto put = [&](const char* name, gmUserObject* u) {
        globals->SetByName(&machine, name, gmVariable::Object(u->m_userType, reinterpret_cast<gmObject*>(u)));
    };
    put("types", StrongWrapper<CollisionTable>::Wrap(&machine, w.table.Get()));
    put("grid", StrongWrapper<CollisionOrganizerTiled>::Wrap(&machine, w.grid.Get()));
    put("manager", StrongWrapper<GameObjectUpdaterManager>::Wrap(&machine, w.manager.Get()));
    if (machine.RunSource(R"(
global met = 0;
types.SetInteractionGmCallback(0, 0, function(gA, a, gB, b) { global met; met += 1; });
global Frame = function() {
    grid.ClearEntryMap();
    manager.Update();
    grid.Execute();
};
)", nullptr, true, "world_frame.gm") != 0) {
        state.SkipWithError("the frame script does not compile");
        return;
    }
    i64 colliding = 0;
    for (auto _ : state) {
        w.Steer();
        gmCall call;
        if (call.BeginGlobalFunction(&machine, "Frame")) call.End();
        colliding += w.Colliding();
    }
    const gmVariable met = globals->GetByName(&machine, "met");
    state.counters["things"] = kThings;
    state.counters["colliding/frame"] = benchmark::Counter(double(colliding), benchmark::Counter::kAvgIterations);
    state.counters["pairs/frame"] = benchmark::Counter(double(met.m_int), benchmark::Counter::kAvgIterations);
    ShutdownGameScripting(&machine);
}
BENCHMARK(BM_WorldFrameScript)->Unit(benchmark::kMicrosecond);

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
