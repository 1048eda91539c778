// Water passes and poison gas.
#include <gtest/gtest.h>

#include <random>
#include <utility>

#include "app/Kiln/cpp/tiles/hash_noise_random.h"
#include "app/Kiln/cpp/tiles/tile_world_physical.h"

namespace {

using namespace kiln;

// A 9 x 9 water grid whose border rows and columns are never swept.
class WaterPass : public ::testing::Test {
protected:
    void SetUp() override { grid.Build(9, 9); }
    void Put(i32 x, i32 y, u8 value)
    {
        grid.Cell(x, y) = value;
        grid.Mark(x, y);
    }
    WaterGrid grid;
};

TEST_F(WaterPass, FullCellSpreadsEveryWayInBothSweepDirections)
{
    for (int emptyPasses = 0; emptyPasses < 2; ++emptyPasses) {
        grid.Build(9, 9);
        for (int i = 0; i < emptyPasses; ++i) grid.Step();  // the other parity sweeps the other way
        Put(4, 4, 0xF0);
        grid.Step();
        EXPECT_EQ(grid.Cell(4, 3), 32) << "down, parity " << emptyPasses;
        EXPECT_EQ(grid.Cell(3, 4), 32) << "left";
        EXPECT_EQ(grid.Cell(5, 4), 32) << "right";
        EXPECT_EQ(grid.Cell(4, 5), 32) << "up";
        EXPECT_EQ(grid.Cell(4, 4), 112);
    }
}

TEST_F(WaterPass, LevelsNeededToSpreadAndRise)
{
    // The cell stands on a floor (U and D set below); the sideways case has
    // open neighbours, the rising case walls (L and R set) beside it.
    struct Case {
        u8 level;
        bool walled;
        u8 left, right, up, centre;
    };
    const Case cases[] = {
        {16, false, 0, 0, 0, 16},  {32, false, 0, 0, 0, 32},   {48, false, 32, 16, 0, 0},
        {80, true, 3, 3, 0, 80},   {96, true, 3, 3, 32, 64},  {0xF0, true, 3, 3, 32, 0xD0},
    };
    for (const Case& c : cases) {
        grid.Build(9, 9);
        grid.Cell(4, 3) = 0x0C;
        if (c.walled) grid.Cell(3, 4) = grid.Cell(5, 4) = 0x03;
        Put(4, 4, c.level);
        grid.Step();
        EXPECT_EQ(grid.Cell(3, 4), c.left) << int(c.level);
        EXPECT_EQ(grid.Cell(5, 4), c.right) << int(c.level);
        EXPECT_EQ(grid.Cell(4, 5), c.up) << int(c.level);
        EXPECT_EQ(grid.Cell(4, 4), c.centre) << int(c.level);
        EXPECT_EQ(grid.Cell(4, 3), 0x0C);
    }
}

TEST_F(WaterPass, ClosedCellDrainsALevelAPass)
{
    for (i32 y = 3; y <= 5; ++y)
        for (i32 x = 3; x <= 5; ++x) grid.Cell(x, y) = 0x0F;
    Put(4, 4, 0x3F);
    for (u8 expected : {0x2F, 0x1F, 0x0F, 0x0F}) {
        grid.Step();
        EXPECT_EQ(grid.Cell(4, 4), expected);
    }
    EXPECT_EQ(grid.Cell(4, 3), 0x0F);
}

TEST_F(WaterPass, BorderRowsAndColumnsAreNeverSwept)
{
    Put(0, 4, 0xF0);
    Put(8, 4, 0xF0);
    Put(4, 0, 0xF0);
    Put(4, 8, 0xF0);
    for (int i = 0; i < 4; ++i) grid.Step();
    for (i32 y = 0; y < 9; ++y)
        for (i32 x = 0; x < 9; ++x) {
            const bool border = (x == 0 || x == 8 || y == 0 || y == 8) && (x == 4 || y == 4);
            const bool source = border && (x == 0 || x == 8 ? y == 4 : x == 4);
            EXPECT_EQ(grid.Cell(x, y), source ? 0xF0 : 0) << x << "," << y;
        }
}

TEST_F(WaterPass, CellsMarkedAfterAPassAreSweptByTheNext)
{
    grid.Step();
    grid.Cell(2, 2) = 0xF0;  // not marked: stays
    grid.Step();
    EXPECT_EQ(grid.Cell(2, 2), 0xF0);
    grid.Mark(2, 2);
    grid.Step();
    EXPECT_EQ(grid.Cell(2, 2), 112);
    // Water keeps moving on the ranges of earlier passes.
    grid.Step();
    EXPECT_LT(grid.Cell(2, 2), 112);
}

TEST_F(WaterPass, WaterIsConservedInAClosedBasin)
{
    std::mt19937 random(5);
    grid.Build(40, 30);
    u32 total = 0;
    for (i32 y = 1; y < 29; ++y)
        for (i32 x = 1; x < 39; ++x) {
            const u32 r = random() % 10;
            if (r < 2) {
                grid.Cell(x, y) = 0x0F;  // a wall
            } else if (r < 5) {
                const u8 level = u8(random() % 16);
                grid.Cell(x, y) = u8(level << 4);
                grid.Mark(x, y);
                total += level;
            }
        }
    for (int pass = 0; pass < 200; ++pass) {
        grid.Step();
        u32 now = 0;
        for (i32 y = 0; y < 30; ++y)
            for (i32 x = 0; x < 40; ++x) {
                const u8 c = grid.Cell(x, y);
                if ((c & 0xF) == 0xF) {
                    ASSERT_EQ(c, 0x0F) << "water in a wall at " << x << "," << y;
                }
                now += c >> 4;
            }
        ASSERT_EQ(now, total) << "pass " << pass;
    }
}

using WorldHandle = common::StrongHandle<TileWorldPhysical>;

TEST(PoisonGas, AnUpdateDrawsOnceAVisit)
{
    WorldHandle world(TileWorldPhysical::Create(100, 60, 9));
    world->UpdateTileObjects();  // the first update is the water job: no draws
    world->WaitUpdateTileObjects();
    const i32 seed = world->GetRandomSeed();
    world->UpdateTileObjects();
    world->WaitUpdateTileObjects();
    EXPECT_EQ(world->GetRandomSeed() - seed, 98304 + 24576 + 3072);
    // With the gas passes frozen nothing draws.
    world->SetDebugDisableUpdateFluids(true);
    world->UpdateTileObjects();
    world->WaitUpdateTileObjects();
    EXPECT_EQ(world->GetRandomSeed() - seed, 98304 + 24576 + 3072);
}

// The visits' test for the border rows and columns, which it makes without a
// division, against the column and row: every tile of narrow and wide worlds,
// and the first and last two tiles of every row of a 4004 x 2004 one.
TEST(PoisonGas, InnerTilesAreThoseOffTheBorder)
{
    auto check = [](TileWorldPhysical& w, i32 i) {
        const i32 col = i % w.GetWidth(), row = i / w.GetWidth();
        const bool inner = col >= 1 && col <= w.GetWidth() - 2 && row >= 1 && row <= w.GetHeight() - 2;
        ASSERT_EQ(w.IsInnerTile(i), inner) << "tile " << i << " of a world " << w.GetWidth() << " wide";
    };
    for (const auto& [lw, lh] : {std::pair{1, 1}, {5, 3}, {13, 40}, {63, 7}, {2000, 4}}) {
        WorldHandle world(TileWorldPhysical::Create(lw, lh, 1));
        for (i32 i = 0; i < world->GetTileCount(); ++i) check(*world, i);
    }
    WorldHandle large(TileWorldPhysical::Create(2000, 1000, 1));
    const i32 W = large->GetWidth();
    for (i32 row = 0; row < large->GetHeight(); ++row)
        for (const i32 col : {0, 1, W - 2, W - 1}) check(*large, row * W + col);
}

// A 10 x 10 world; tile (10, 10) is open space.
class GasTiles : public ::testing::Test {
protected:
    void SetUp() override { world = TileWorldPhysical::Create(10, 10, 4); }
    i32 At(i32 x, i32 y) const { return x + y * world->GetWidth(); }
    u8& Gas(i32 x, i32 y) { return world->Tile(x, y).poisonGas; }
    WorldHandle world;
};

TEST_F(GasTiles, SettersRespectSolidAndOxygenTiles)
{
    const u32 stone = world->SpawnTileObject(4, 4, kTileTypeStone);
    const u32 plant = world->SpawnTileObject(8, 4, kTileTypeBuilding);
    world->SetTileObjectBuildingOxygen(plant, true);
    struct Case {
        i32 x, y;
        bool takesGas;
    };
    for (const Case& c : {Case{10, 10, true}, Case{4, 4, false}, Case{9, 5, false}, Case{0, 0, false}}) {
        world->AddPoisonGas(c.x, c.y, 100);
        EXPECT_EQ(Gas(c.x, c.y), c.takesGas ? 100 : 0) << c.x << "," << c.y;
        world->AddPoisonGas(c.x, c.y, 500);
        world->SetPoisonGasFull(c.x, c.y);
        EXPECT_EQ(Gas(c.x, c.y), c.takesGas ? 255 : 0);
        Gas(c.x, c.y) = 7;
        world->ErasePoisonGas(c.x, c.y);
        EXPECT_EQ(Gas(c.x, c.y), 0);
    }
    world->AddPoisonGasPercent(10, 10, 0.5f);
    EXPECT_EQ(Gas(10, 10), 127);
    world->AddPoisonGas(10, 10, -1000);
    EXPECT_EQ(Gas(10, 10), 0);
    world->AddPoisonGas(-1, 10, 5);  // outside: nothing
    (void)stone;

    common::StrongHandle<TileIndices> square(new TileIndices());
    for (i32 i = 0; i < 4; ++i) square->PushBack(i % 2, i / 2);
    square->PushBack(100, 0);
    for (i32 i = 0; i < 4; ++i) Gas(12 + i % 2, 12 + i / 2) = 50;
    world->ErasePoisonGasTileArray(12, 12, *square);
    for (i32 i = 0; i < 4; ++i) EXPECT_EQ(Gas(12 + i % 2, 12 + i / 2), 0);
}

TEST_F(GasTiles, FlowRules)
{
    // Water three levels deep takes 64 a visit.
    Gas(10, 10) = 100;
    world->AddWater(10, 10, 3);
    world->FlowTile(At(10, 10));
    EXPECT_EQ(Gas(10, 10) + Gas(9, 10) + Gas(11, 10) + Gas(10, 9) + Gas(10, 11), 36);
    world->EraseWater(10, 10);

    // Open on four sides, no momentum: a fifth of half the difference each way.
    for (i32 y = 9; y <= 11; ++y)
        for (i32 x = 9; x <= 11; ++x) Gas(x, y) = 0;
    Gas(10, 10) = 200;
    world->FlowTile(At(10, 10));
    EXPECT_EQ(Gas(9, 10), 20);
    EXPECT_EQ(Gas(11, 10), 20);
    EXPECT_EQ(Gas(10, 9), 20);
    EXPECT_EQ(Gas(10, 11), 20);
    EXPECT_EQ(Gas(10, 10), 120);
    // Momentum gained equally on opposite sides cancels; the step toward 0 leaves 0.
    EXPECT_EQ(world->Tile(10, 10).gasFlowX, 0);
    EXPECT_EQ(world->Tile(10, 10).gasFlowY, 0);

    // Into an oxygen building the gas vanishes; walls push the momentum back.
    const u32 plant = world->SpawnTileObject(6, 10, kTileTypeBuilding);
    world->SetTileObjectBuildingOxygen(plant, true);
    world->SpawnTileObject(8, 12, kTileTypeStone);  // above (8, 11)
    Gas(8, 11) = 200;
    world->FlowTile(At(8, 11));
    EXPECT_EQ(Gas(7, 11), 0);
    EXPECT_EQ(Gas(8, 12), 0);
    EXPECT_EQ(Gas(8, 11), 200 - 25 - 25 - 25);  // n = 4: left (absorbed), right, down; up blocked
    EXPECT_LE(world->Tile(8, 11).gasFlowY, -2);

    // An empty tile halves its momentum.
    world->Tile(12, 12).gasFlowX = 9;
    world->Tile(12, 12).gasFlowY = -7;
    world->FlowTile(At(12, 12));
    EXPECT_EQ(world->Tile(12, 12).gasFlowX, 4);
    EXPECT_EQ(world->Tile(12, 12).gasFlowY, -3);
}

TEST_F(GasTiles, DiffusionMixesAroundButNotIntoOxygen)
{
    Gas(10, 10) = 90;
    Gas(10, 11) = 30;
    world->DiffuseTile(At(10, 10));
    // Vertical: (90 + 30 + 0) / 3 = 40 each; then horizontal: 40 / 3 = 13, centre 14.
    EXPECT_EQ(Gas(10, 11), 40);
    EXPECT_EQ(Gas(10, 9), 40);
    EXPECT_EQ(Gas(9, 10), 13);
    EXPECT_EQ(Gas(11, 10), 13);
    EXPECT_EQ(Gas(10, 10), 14);

    const u32 plant = world->SpawnTileObject(4, 10, kTileTypeBuilding);
    world->SetTileObjectBuildingOxygen(plant, true);
    Gas(6, 10) = 90;
    world->DiffuseTile(At(6, 10));
    // Vertical thirds of 30; then only the right side mixes with the centre.
    EXPECT_EQ(Gas(5, 10), 0);
    EXPECT_EQ(Gas(7, 10), 15);
    EXPECT_EQ(Gas(6, 10), 15);
}

TEST_F(GasTiles, DecayAndAtmosphere)
{
    for (u8 level = 1; level <= 8; ++level) {
        Gas(10, 10) = level;
        for (int i = 0; i < 10; ++i) world->DecayTile(At(10, 10));
        EXPECT_EQ(Gas(10, 10), level <= 6 ? 0 : level) << int(level);
    }
    // The default atmosphere (rows 0 .. 1000000) adds nothing.
    Gas(10, 10) = 0;
    world->FlowTile(At(10, 10));
    EXPECT_EQ(Gas(10, 10), 0);
    world->SetPoisonGasAtmosphereSettings(0, 5, 32);
    world->FlowTile(At(10, 10));  // row 10 lies above the atmosphere
    EXPECT_EQ(Gas(10, 10), 32 - 32 / 2 / 5 * 4);
}

TEST(PoisonGas, AverageAtmosphereHeight)
{
    // 10 x 84 tiles; stone over rows 20-21 of the six inner columns. Rays
    // run down from y 1088: the walls are hit at once, the stone at 352.
    WorldHandle world(TileWorldPhysical::Create(3, 40, 1));
    for (i32 x = 2; x <= 6; x += 2) world->SpawnTileObject(x, 20, kTileTypeStone);
    EXPECT_EQ(world->CalcAveragePoisonGasAtmosphereHeight(), (4 * 1088 + 6 * 352) / 10 / 16 + 128);
}

}  // namespace
