// The tile world update: the job schedule, slot recycling, the earth
// connection and falling blocks, and updates on worker threads.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "app/Kiln/cpp/game/game_object_updater.h"
#include "app/Kiln/cpp/physics/physics_environment.h"
#include "app/Kiln/cpp/script_bind_table.h"
#include "app/Kiln/cpp/tiles/tile_world_physical.h"
#include "app/main/script_setup.h"
#include "engine/core/job_manager.h"
#include "tests/game/tiles/job_worker_scope.h"
#include "script/gmMachine.h"
#include "script/gmTableObject.h"

namespace {

using namespace kiln;

using WorldHandle = common::StrongHandle<TileWorldPhysical>;

void Update(TileWorldPhysical& world, int times = 1)
{
    for (int i = 0; i < times; ++i) {
        world.UpdateTileObjects();
        world.WaitUpdateTileObjects();
    }
}

const TileObjectInfo& Record(const TileWorldPhysical& world, u32 id) { return world.GetTileObjectInfoSafe(id); }

TEST(TileUpdate, ThreeTileObjectUpdatesToOneWaterJob)
{
    WorldHandle world(TileWorldPhysical::Create(8, 8, 1));
    world->AddWater(8, 10, 15);
    std::vector<int> waterMoved;
    for (int i = 0; i < 8; ++i) {
        const u8 before = world->GetWater().Cell(8, 10);
        const i32 seed = world->GetRandomSeed();
        Update(*world);
        waterMoved.push_back(world->GetWater().Cell(8, 10) != before);
        EXPECT_EQ(world->GetRandomSeed() != seed, !waterMoved.back()) << i;  // the gas draws on the other updates
    }
    EXPECT_EQ(waterMoved, (std::vector<int>{1, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(world->GetTileObjectFrame(), 8);

    // Paused: no water, no gas, no search; frozen objects: the counter stops.
    world->SetTileObjectsPause(true);
    const i32 seed = world->GetRandomSeed();
    Update(*world, 8);
    EXPECT_EQ(world->GetTileObjectFrame(), 8);
    EXPECT_EQ(world->GetRandomSeed(), seed);
    world->SetTileObjectsPause(false);
    Update(*world);  // water at 8
    world->SetDebugDisableUpdateTileObjects(true);
    const u8 water = world->GetWater().Cell(8, 3);
    Update(*world, 20);
    EXPECT_EQ(world->GetTileObjectFrame(), 9);
    EXPECT_EQ(world->GetWater().Cell(8, 3), water);
}

TEST(TileUpdate, KilledSlotsComeBackAtTheSecondUpdate)
{
    WorldHandle world(TileWorldPhysical::Create(8, 8, 1));
    Update(*world);  // the water job recycles nothing
    for (const bool paused : {false, true}) {
        world->SetTileObjectsPause(paused);
        const u32 id = world->SpawnTileObject(4, 4, kTileTypeStone);
        world->KillTileObject(id);
        Update(*world);
        const u32 other = world->SpawnTileObject(4, 4, kTileTypeStone);
        EXPECT_NE(other, id);
        world->KillTileObject(other);
        Update(*world);
        EXPECT_EQ(world->SpawnTileObject(4, 4, kTileTypeStone), id) << paused;
        world->KillTileObjectByTileBounds(4, 4, 4, 4);
        Update(*world, 2);
    }
}

TEST(TileUpdate, LineStepsHoldEachAxisItsCount)
{
    WorldHandle world(TileWorldPhysical::Create(0, 0, 1));
    for (i32 a = 0; a <= TileWorldPhysical::kMaxLineSteps; ++a)
        for (i32 b = 0; b <= TileWorldPhysical::kMaxLineSteps; ++b) {
            const u8* codes = world->GetLineSteps(a, b);
            i32 xs = 0;
            for (i32 k = 0; k < a + b; ++k) xs += codes[k] == 0;
            EXPECT_EQ(xs, a) << a << "," << b;
        }
    const u8* codes = world->GetLineSteps(3, 1);
    EXPECT_EQ((std::vector<u8>(codes, codes + 4)), (std::vector<u8>{0, 1, 0, 0}));
}

// A 10 x 16 world: stone at (6, 2); soil stacked on it at (6, 4) and (6, 6).
class EarthConnection : public ::testing::Test {
protected:
    void SetUp() override
    {
        world = TileWorldPhysical::Create(10, 16, 3);
        world->SetDebugDisableUpdateFluids(true);
        stone = world->SpawnTileObject(6, 2, kTileTypeStone);
        lower = world->SpawnTileObject(6, 4, kTileTypeSoil);
        upper = world->SpawnTileObject(6, 6, kTileTypeSoil);
    }
    // Updates until pred holds (at most limit updates); the number taken, or -1.
    template <class Pred>
    int UpdateUntil(const Pred& pred, int limit = 2000)
    {
        for (int i = 0; i < limit; ++i) {
            if (pred()) return i;
            Update(*world);
        }
        return -1;
    }
    WorldHandle world;
    u32 stone, lower, upper;
};

TEST_F(EarthConnection, SoilOnStoneStaysConnected)
{
    Update(*world, 400);
    for (u32 id : {lower, upper}) {
        EXPECT_EQ(Record(*world, id).DisconnectTime(), 0u);
        EXPECT_FALSE(Record(*world, id).IsDisconnected());
        EXPECT_FALSE(Record(*world, id).CrackStarted());
        EXPECT_EQ(Record(*world, id).posY, id == lower ? 64.0f : 96.0f);
    }
    EXPECT_GE(world->GetMaxFramesPerCycle(), 1);
}

TEST_F(EarthConnection, CutOffSoilCracksAndFallsLowestFirst)
{
    Update(*world, 10);
    world->KillTileObject(stone);
    // Disconnected when the next cycle ends.
    EXPECT_GE(UpdateUntil([&] { return Record(*world, lower).IsDisconnected(); }, 4), 0);
    EXPECT_TRUE(Record(*world, upper).IsDisconnected());
    EXPECT_TRUE(Record(*world, lower).CrackStarted());
    // At 140 the lower block falls; activated lowest first, it makes way for
    // the upper one, which follows in the same update.
    ASSERT_GE(UpdateUntil([&] { return Record(*world, lower).velY != 0.0f; }), 0);
    EXPECT_EQ(Record(*world, lower).DisconnectTime(), 140u);
    EXPECT_EQ(Record(*world, upper).DisconnectTime(), 140u);
    EXPECT_LT(Record(*world, lower).posY, 64.0f);
    EXPECT_LT(Record(*world, upper).velY, 0.0f);
    // Both come to rest on the floor (the wall's top is row 2).
    ASSERT_GE(UpdateUntil([&] {
                  return Record(*world, upper).velY == 0.0f && Record(*world, upper).posY == 64.0f;
              }),
              0);
    EXPECT_EQ(Record(*world, lower).posY, 32.0f);
    EXPECT_EQ(world->Tile(6, 2).ObjectIndex(), lower);
    EXPECT_EQ(world->Tile(7, 5).ObjectIndex(), upper);
    EXPECT_TRUE(world->IsTileEmpty(6, 6));
    // Every tile change queued a MOVE event.
    EXPECT_GE(world->GetEvents().GetQueued(kTileObjectEventMove).size(), 4u);
}

TEST_F(EarthConnection, ABlockWithSomethingBelowWaits)
{
    // A crystal conducts but is no seed: soil on it alone is cut off.
    world->KillTileObject(stone);
    world->KillTileObject(lower);
    const u32 crystal = world->SpawnTileObject(6, 4, kTileTypeCrystal);
    ASSERT_GE(UpdateUntil([&] { return Record(*world, upper).DisconnectTime() == 140; }), 0);
    Update(*world, 50);
    EXPECT_EQ(Record(*world, upper).velY, 0.0f);
    EXPECT_EQ(Record(*world, upper).posY, 96.0f);
    world->KillTileObject(crystal);
    Update(*world, 3);
    EXPECT_LT(Record(*world, upper).velY, 0.0f);
}

TEST_F(EarthConnection, MovingBlocksDoNotPassTheConnectionOn)
{
    Update(*world, 10);
    world->SetTileObjectVel(lower, 0.5f, 0.0f);
    EXPECT_GE(UpdateUntil([&] { return Record(*world, upper).IsDisconnected(); }, 6), 0);
    EXPECT_TRUE(Record(*world, lower).IsDisconnected());
}

TEST_F(EarthConnection, SupportBuildingsSeedAndBuildingsCarry)
{
    world->KillTileObject(stone);
    world->SpawnTileObject(6, 2, kTileTypeSupportBuilding);
    Update(*world, 300);
    EXPECT_FALSE(Record(*world, upper).IsDisconnected());
    // A building that does not pass the connection on cuts it.
    world->KillTileObjectByTileBounds(6, 2, 6, 2);
    const u32 building = world->SpawnTileObject(6, 2, kTileTypeBuilding);
    world->SpawnTileObject(4, 2, kTileTypeStone);
    Update(*world, 20);
    EXPECT_FALSE(Record(*world, upper).IsDisconnected());
    world->SetTileObjectBuildingPropagateEarthConnection(building, 0);
    EXPECT_GE(UpdateUntil([&] { return Record(*world, upper).IsDisconnected(); }, 10), 0);
}

TEST(TileUpdate, DenseSoilFallingFarMayTurnDenseSoilIntoDiamond)
{
    // A dense block falls 17 logical rows onto dense soil on stone, 40 times
    // over with different seeds: about half of the landings make diamond.
    int diamonds = 0;
    for (int seed = 0; seed < 40; ++seed) {
        WorldHandle world(TileWorldPhysical::Create(6, 24, seed));
        world->SetDebugDisableUpdateFluids(true);
        world->SpawnTileObject(6, 2, kTileTypeStone);
        const u32 base = world->SpawnTileObject(6, 4, kTileTypeDenseSoil);
        const u32 block = world->SpawnTileObject(6, 40, kTileTypeDenseSoil);
        world->SetTileFallerEarthDisconnectTimeToMax(6, 40);
        for (int i = 0; i < 400 && Record(*world, block).posY != 96.0f; ++i) Update(*world);
        ASSERT_EQ(Record(*world, block).posY, 96.0f) << seed;
        Update(*world, 2);
        if (Record(*world, base).Type() == kTileTypeDiamond) {
            ++diamonds;
            EXPECT_EQ(Record(*world, base).Attributes(), kTileAttrCombiDiamond);
        }
    }
    EXPECT_GT(diamonds, 8);
    EXPECT_LT(diamonds, 32);
}

// Velocities at the ends of the float range (scripts set them): a block moves
// at most 19 tiles an update along each axis, and its tiles follow its
// position.
TEST(TileUpdate, FastBlocksAreHeldToTheLineStepTable)
{
    const f32 big = std::numeric_limits<f32>::max(), inf = std::numeric_limits<f32>::infinity();
    for (const auto& [vx, vy] : {std::pair{1e9f, -1e9f}, {big, -big}, {-big, big}, {inf, -inf}, {-inf, inf}}) {
        WorldHandle world(TileWorldPhysical::Create(40, 40, 1));
        world->SetDebugDisableUpdateFluids(true);
        Update(*world);
        const u32 block = world->SpawnTileObject(40, 70, kTileTypeSoil);
        world->SetTileFallerEarthDisconnectTimeToMax(40, 70);
        world->SetTileObjectVel(block, vx, vy);
        Update(*world, 3);
        const TileObjectInfo& r = Record(*world, block);
        ASSERT_TRUE(world->IsInside(r.TileX(), r.TileY())) << vx << " " << r.posX << " " << r.posY;
        EXPECT_LE(std::abs(r.TileX() - 40), 19 * 3) << vx;
        EXPECT_EQ(world->Tile(r.TileX(), r.TileY()).ObjectIndex(), block) << vx;
    }
}

// Objects whose positions a script put at the ends of the int range of tiles
// (or beyond): the update, attribute changes and teleports work on them
// without a tile wrapping into the grid. They stay registered where they were
// until a teleport moves them.
TEST(TileUpdate, ObjectsPutFarOffTheGridStayWhereTheyAreRegistered)
{
    const f32 big = std::numeric_limits<f32>::max();
    for (const f32 far : {big, -big, 4e10f, -4e10f}) {
        WorldHandle world(TileWorldPhysical::Create(40, 40, 1));
        world->SetDebugDisableUpdateFluids(true);
        Update(*world);
        const u32 block = world->SpawnTileObject(40, 70, kTileTypeDenseSoil);
        const u32 stone = world->SpawnTileObject(20, 20, kTileTypeStone);
        world->SetTileFallerEarthDisconnectTimeToMax(40, 70);
        world->SetTileObjectPos(block, far, -far);
        world->SetTileObjectVel(block, -far, far);
        world->SetTileObjectPos(stone, -far, far);
        Update(*world, 8);
        // (Soil without a collision side would go.)
        world->AddTileObjectAttribute(block, kTileAttrCollision);
        world->RemoveTileObjectAttribute(stone, kTileAttrCollision);
        world->AddTileObjectAttribute(stone, kTileAttrCollision);
        EXPECT_EQ(world->Tile(40, 70).ObjectIndex(), block) << far;
        EXPECT_EQ(world->Tile(20, 20).ObjectIndex(), stone) << far;
        world->TeleportTileObject(block, 10, 10);
        EXPECT_EQ(world->Tile(10, 10).ObjectIndex(), block) << far;
        EXPECT_EQ(world->Tile(40, 70).ObjectIndex(), kInvalidTileObjectId) << far;
        // Moved by the int range's ends, the stone leaves the grid.
        common::StrongHandle<TileObjectIds> ids(new TileObjectIds());
        ids->PushBack(stone);
        world->TeleportFitOffsetTileObjectIds(*ids, far > 0 ? INT_MAX : INT_MIN, far > 0 ? INT_MIN : INT_MAX);
        EXPECT_EQ(world->Tile(20, 20).ObjectIndex(), kInvalidTileObjectId) << far;
        Update(*world, 2);
    }
}

// --- worker threads --------------------------------------------------------------------------

using WorkerScope = tiletest::JobWorkerScope;

// Soil and stone, a pool of water and a cloud of gas.
WorldHandle MakeBusyWorld(i32 seed)
{
    WorldHandle world(TileWorldPhysical::Create(64, 32, seed));
    world->SetPoisonGasUpdateRate(1024, 256, 64);
    for (i32 x = 2; x < 130; x += 2) {
        world->SpawnTileObject(x, 2, x % 8 == 2 ? kTileTypeStone : kTileTypeDenseSoil);
        if (x % 6) world->SpawnTileObject(x, 4, kTileTypeSoil);
        if (x > 40 && x < 60) world->SpawnTileObject(x, 20, kTileTypeRichSoil);
    }
    for (i32 y = 8; y < 30; ++y)
        for (i32 x = 70; x < 90; ++x) world->AddWater(x, y, 15);
    for (i32 y = 30; y < 50; ++y)
        for (i32 x = 10; x < 40; ++x) world->AddPoisonGas(x, y, 200);
    return world;
}

std::vector<u8> StateAfter(int updates, int workers)
{
    WorkerScope scope(workers);
    EXPECT_TRUE(scope.Manager());
    WorldHandle a = MakeBusyWorld(11), b = MakeBusyWorld(11);
    for (int i = 0; i < updates; ++i) {
        // Two worlds a frame on the one shared counter.
        a->UpdateTileObjects();
        b->UpdateTileObjects();
        a->WaitUpdateTileObjects();
        b->WaitUpdateTileObjects();
        if (i == 200) {
            a->KillTileObjectByTileBounds(40, 2, 60, 30);
            b->KillTileObjectByTileBounds(40, 2, 60, 30);
        }
    }
    std::vector<u8> sa, sb;
    a->AppendStateBytes(sa);
    b->AppendStateBytes(sb);
    EXPECT_EQ(sa, sb);
    return sa;
}

TEST(TileUpdateWorkers, EqualWorldsStayEqualWhateverTheWorkers)
{
    const std::vector<u8> two = StateAfter(600, 2);
    const std::vector<u8> eight = StateAfter(600, 8);
    EXPECT_EQ(two, eight);
}

TEST(TileUpdateWorkers, UpdatesWithoutWaitAndReleasedWorlds)
{
    WorkerScope scope(8);
    WorldHandle world = MakeBusyWorld(3);
    // A second update without a wait waits for the first.
    world->UpdateTileObjects();
    world->UpdateTileObjects();
    world->UpdateTileObjects();
    EXPECT_TRUE(world->IsUpdateInFlight());
    world->AddWater(12, 12, 3);  // waits too
    EXPECT_FALSE(world->IsUpdateInFlight());
    // Released, or dropped, while a job runs.
    world->UpdateTileObjects();
    world->Release();
    world->UpdateTileObjects();
    world->WaitUpdateTileObjects();
    WorldHandle other = MakeBusyWorld(4);
    other->UpdateTileObjects();
    other->UpdateTileObjects();
    other.Release();
    world.Release();
}

// Physics and game-object updaters reach the world through their services:
// with an update in flight they get it only once the update is done, so what
// a frame does meanwhile (drawing) never sees a half-updated world.
TEST(TileUpdateWorkers, ServicesHandTheWorldOverOnlyAfterItsUpdate)
{
    WorkerScope scope(8);
    WorldHandle world = MakeBusyWorld(5), same = MakeBusyWorld(5);
    common::StrongHandle<PhysicsEnvironment> environment(new PhysicsEnvironment());
    common::StrongHandle<GameObjectUpdaterManager> updaters(new GameObjectUpdaterManager());
    environment->SetTileWorld(world.Get());
    updaters->SetTileWorld(world.Get());
    std::vector<u8> a, b;
    for (int i = 0; i < 8; ++i) {
        world->UpdateTileObjects();
        same->UpdateTileObjects();
        same->WaitUpdateTileObjects();
        TileWorldPhysical* seen = (i % 2 ? environment->GetTileWorld() : updaters->GetTileWorld());
        ASSERT_EQ(seen, world.Get());
        EXPECT_FALSE(world->IsUpdateInFlight());
        a.clear();
        b.clear();
        seen->AppendStateBytes(a);
        same->AppendStateBytes(b);
        EXPECT_EQ(a, b) << "update " << i;
    }
}

// A world method called from script while the world's update is in flight
// waits for the update first, and answers from the updated world: by a
// plain call, with a context, a failing one and through a local with ':'.
TEST(TileUpdateWorkers, ScriptCallsWaitForTheUpdateInFlight)
{
    WorkerScope scope(8);
    WorldHandle world = MakeBusyWorld(6);
    gmMachine machine;
    SetUpGameScripting(&machine);
    machine.GetGlobals()->SetByName(&machine, "w", bind::NewWrapped(&machine, world.Get()));
    const char* const calls[] = {
        "global r = w.GetTileObjectIdSafe(vector3(4, 4, 0));",
        "global r = w.AnyTileAttributeOf(vector3(4, 4, 0), 16777215);",
        "global r = w.GetTileObjectId(vector3(4, 4, 0));",
        "global r = w.GetTileObjectId(vector3(-1, 4, 0));",
        "local f = w.GetTileObjectIdSafe; global r = w:f(vector3(4, 4, 0));",
    };
    for (const char* call : calls) {
        world->UpdateTileObjects();
        ASSERT_TRUE(world->IsUpdateInFlight());
        machine.GetGlobals()->SetByName(&machine, "r", gmVariable());
        machine.RunSource(call, nullptr, true, "wait");
        EXPECT_FALSE(world->IsUpdateInFlight()) << call;
        const gmVariable r = machine.GetGlobals()->GetByName(&machine, "r");
        if (std::strstr(call, "-1")) {
            EXPECT_TRUE(r.IsNull()) << call;  // the call failed
        } else if (std::strstr(call, "Attribute")) {
            EXPECT_EQ(r.m_int, world->AnyTileAttributeOf(4, 4, 0xFFFFFF) ? 1 : 0) << call;
        } else {
            EXPECT_EQ(u32(r.m_int), world->Tile(4, 4).ObjectIndex()) << call;
        }
    }
    machine.GetLog().Clear();
    ShutdownGameScripting(&machine);
}

}  // namespace
