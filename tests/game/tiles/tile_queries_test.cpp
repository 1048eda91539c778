// Tile world queries: rectangle and tile-array tests with their bound modes,
// scans, collections and raycasts.
#include <gtest/gtest.h>

#include <cmath>

#include "app/Kiln/cpp/tiles/tile_world_physical.h"

namespace {

using namespace kiln;

using WorldHandle = common::StrongHandle<TileWorldPhysical>;

// A 10 x 10 logical world (24 x 24 physical tiles, walls at 0-1 and 22-23).
class TileQueries : public ::testing::Test {
protected:
    // SetUp runs before each TEST_F, so every test starts from a world holding only its walls, and
    // spawns or gas from one test never carry into another.
    void SetUp() override { world = TileWorldPhysical::Create(10, 10, 5); }
    // Returns the new object's id, which the tests compare with collected entries and adjacency
    // results.
    u32 Spawn(i32 x, i32 y, i32 type) { return world->SpawnTileObject(x, y, type); }
    // Builds a TileIndices of offsets in the given order. The tile-array queries add these offsets
    // to their origin. An empty list probes the empty-array cases.
    common::StrongHandle<TileIndices> List(std::initializer_list<TilePoint> points)
    {
        common::StrongHandle<TileIndices> list(new TileIndices());
        for (const TilePoint& p : points) list->PushBack(p.x, p.y);
        return list;
    }
    WorldHandle world;
};

TEST_F(TileQueries, RectangleTestsAndBoundModes)
{
    Spawn(2, 2, kTileTypeStone);  // tiles 2..3 x 2..3, solid
    Spawn(4, 2, kTileTypeBuilding);
    // Each case keeps its query's result with the expected value and a name that the loop prints,
    // so one failing case does not hide the rest.
    struct Case {
        const char* name;
        bool result;
        bool expected;
    };
    // Two argument forms appear here. The IsAll..., HasSpace-free and CanPlace queries take an
    // origin with width and height, so (0, 0, 4, 4) covers tiles 0..3, which are wall and stone,
    // and a zero or negative size gives an empty area for which "all" holds. The ...Bounds queries
    // take inclusive corners, so (-2, 5, 1, 9) spans columns -2..1, and the inverted (5, 5, 4, 9)
    // finds nothing.
    const Case cases[] = {
        // The wall and the stone are solid, the building is not.
        {"all solid", world->IsAllTilesCollisionTile(0, 0, 4, 4, 0, kTileBoundNone), true},
        {"all solid, building", world->IsAllTilesCollisionTile(2, 2, 4, 2, 0, kTileBoundNone), false},
        {"all solid, excluded", world->IsAllTilesCollisionTile(2, 2, 2, 2, kTileAttrTransparent, 0), true},
        {"excluded stone", world->IsAllTilesCollisionTile(2, 2, 2, 2, kTileAttrCollisionL, 0), false},
        {"w 0", world->IsAllTilesCollisionTile(8, 8, 0, 5, 0, kTileBoundNone), true},
        {"h negative", world->IsAllTilesCollisionTile(8, 8, 5, -1, 0, kTileBoundClamp), true},
        {"none solid", world->IsAllTilesNotCollisionTile(4, 2, 6, 6, 0, kTileBoundNone), true},
        {"none solid, stone", world->IsAllTilesNotCollisionTile(3, 3, 2, 2, 0, kTileBoundNone), false},
        {"not any attribute", world->IsAllTilesNotAnyAttributeOf(4, 4, 10, 10, 0xFFFFFF, kTileBoundNone), true},
        {"building attribute", world->IsAllTilesNotAnyAttributeOf(4, 3, 2, 2, kTileAttrBuilding, 0), false},
        {"clamp, wholly outside", world->IsAnyTileBoundsCollisionTile(-10, 5, -1, 9, 0, kTileBoundClamp), false},
        {"none, wholly outside", world->IsAnyTileBoundsCollisionTile(-10, 5, -1, 9, 0, kTileBoundNone), false},
        {"clamp, half outside", world->IsAnyTileBoundsCollisionTile(-2, 5, 1, 9, 0, kTileBoundClamp), true},
        {"contain, half outside", world->IsAnyTileBoundsCollisionTile(-2, 5, 1, 9, 0, kTileBoundRequireContain),
         false},
        {"contain, inside", world->IsAnyTileBoundsCollisionTile(0, 5, 1, 9, 0, kTileBoundRequireContain), true},
        {"empty bounds", world->IsAnyTileBoundsCollisionTile(5, 5, 4, 9, 0, kTileBoundNone), false},
        {"any attribute", world->IsAnyTileBoundsAnyAttributeOf(3, 3, 4, 3, kTileAttrBuilding, 0), true},
        {"all solid, beyond grid", world->IsAllTilesCollisionTile(-2, 0, 4, 4, 0, kTileBoundNone), false},
        {"all solid, clamped", world->IsAllTilesCollisionTile(-2, 0, 4, 4, 0, kTileBoundClamp), true},
        {"space", world->HasSpaceTileBounds(4, 4, 21, 21), true},
        {"space over building", world->HasSpaceTileBounds(5, 3, 6, 4), false},
        {"space beyond grid", world->HasSpaceTileBounds(20, 20, 24, 21), false},
        {"place", world->CanPlaceTileObject(6, 2, 2, 2), true},
        {"place on stone", world->CanPlaceTileObject(3, 3, 2, 2), false},
        {"place huge", world->CanPlaceTileObject(4, 4, 0x7FFFFFFF, 2), false},
    };
    // Bound modes, as the cases show: with kTileBoundNone an off-grid tile counts as not solid, so
    // (-2, 0, 4, 4) is not all solid; kTileBoundClamp drops those tiles, leaving wall columns
    // 0..1; kTileBoundRequireContain fails any area reaching off the grid. The fifth argument
    // excludes tiles carrying its attributes. Excluding kTileAttrCollisionL makes the stone fail
    // all-solid, while kTileAttrTransparent, which the stone lacks, changes nothing.
    for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.name;
}

TEST_F(TileQueries, TileArrayTests)
{
    Spawn(6, 6, kTileTypeStone);
    // An L of three tiles: the origin, the one to its right and the one above it. At (6, 5) these
    // are (6, 5), (7, 5) and (6, 6), and the last lies in the stone spawned at (6, 6).
    auto shape = List({{0, 0}, {1, 0}, {0, 1}});
    auto empty = List({});
    EXPECT_TRUE(world->IsAllTileArrayNotAnyAttributeOf(4, 4, *shape, 0xFFFFFF, kTileBoundNone));
    EXPECT_FALSE(world->IsAllTileArrayNotAnyAttributeOf(6, 5, *shape, kTileAttrCollision, kTileBoundNone));
    // An empty array passes an "all" test even under kTileBoundRequireContain, and fails an "any"
    // test on the next line.
    EXPECT_TRUE(world->IsAllTileArrayNotAnyAttributeOf(6, 5, *empty, 0xFFFFFF, kTileBoundRequireContain));
    EXPECT_FALSE(world->IsAnyTileArrayCollisionTile(6, 5, *empty, 0, kTileBoundNone));
    EXPECT_TRUE(world->IsAnyTileArrayCollisionTile(6, 5, *shape, 0, kTileBoundNone));
    // From (-1, 5) two of the three tiles lie off the grid. Without a bound mode they are skipped
    // and the wall tile (0, 5) still answers.
    EXPECT_TRUE(world->IsAnyTileArrayCollisionTile(-1, 5, *shape, 0, kTileBoundNone));  // (0, 5) is a wall
    EXPECT_FALSE(world->IsAnyTileArrayCollisionTile(-1, 5, *shape, 0, kTileBoundRequireContain));
    EXPECT_TRUE(world->HasSpaceTileArray(4, 4, *shape));
    EXPECT_FALSE(world->HasSpaceTileArray(6, 5, *shape));
    // At (22, 4) every tile of the L lies in the right wall.
    EXPECT_FALSE(world->HasSpaceTileArray(22, 4, *shape));
    // From (5, 6) the tiles are (5, 6), (6, 6) and (5, 7), and only (6, 6) is stone, so the rate
    // is 1/3. From (-1, 6) the two off-grid tiles still count in the divisor beside wall tile (0,
    // 6), giving 1/3 again.
    EXPECT_FLOAT_EQ(world->CalcRateTileArrayAnyAttributeOf(5, 6, *shape, kTileAttrCollision), 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(world->CalcRateTileArrayAnyAttributeOf(-1, 6, *shape, kTileAttrCollision), 1.0f / 3.0f);
    // With no tiles the rate is 0/0, a NaN, rather than zero.
    EXPECT_TRUE(std::isnan(world->CalcRateTileArrayAnyAttributeOf(5, 6, *empty, kTileAttrCollision)));
}

TEST_F(TileQueries, SideStrips)
{
    // a covers tiles 6..7 x 6..7 and right covers 8..9 x 6..7. Directions, as the scans below also
    // show, are 0 left, 1 right, 2 up (toward larger y) and 3 down. Direction 4 is answered with
    // false.
    const u32 a = Spawn(6, 6, kTileTypeStone);
    const u32 right = Spawn(8, 6, kTileTypeSoil);
    // Covers columns 7..8 at rows 8..9, so it blocks the strip above a without matching it. For
    // that reason the fit query upward returns no object.
    Spawn(7, 8, kTileTypeSoil);  // half over the strip above
    EXPECT_TRUE(world->IsTileObjectAdjacentEmpty(a, 0));
    EXPECT_FALSE(world->IsTileObjectAdjacentEmpty(a, 1));
    EXPECT_FALSE(world->IsTileObjectAdjacentEmpty(a, 2));
    EXPECT_TRUE(world->IsTileObjectAdjacentEmpty(a, 3));
    EXPECT_FALSE(world->IsTileObjectAdjacentEmpty(a, 4));
    // The right neighbour spans the same two rows as a and is the object returned. The empty left
    // strip returns none.
    EXPECT_EQ(world->GetTileObjectAdjacentFitTileObject(a, 1), right);
    EXPECT_EQ(world->GetTileObjectAdjacentFitTileObject(a, 2), kInvalidTileObjectId);
    EXPECT_EQ(world->GetTileObjectAdjacentFitTileObject(a, 0), kInvalidTileObjectId);
    EXPECT_EQ(world->GetTileObjectAdjacentFitTileObject(0, 0), kInvalidTileObjectId);  // a wall at the edge
}

TEST_F(TileQueries, Scans)
{
    // Column 8: ground (the wall) at rows 0-1, stone at 8-9, stone at 14-15.
    Spawn(8, 8, kTileTypeStone);
    Spawn(8, 14, kTileTypeStone);
    struct Case {
        const char* name;
        i32 result, expected;
    };
    // Each Find scan starts next to the given row, never at it. From 11 the scan tests row 10,
    // which lies over the solid row 9, and returns 10. From 10 it passes the stone and stops at
    // row 2, over the bottom wall. A count bounds how many rows are tested: 2 from row 13 reaches
    // only 12 and 11. Excluding kTileAttrTransparent drops the wall as ground. A clamped x of -50
    // falls in wall column 0, where no row is free.
    const Case cases[] = {
        {"ground below free row", world->FindNextGroundTile(8, 13, 0, -1), 10},
        {"ground: y - 1 over solid y - 2", world->FindNextGroundTile(8, 11, 0, -1), 10},
        {"ground: row y never", world->FindNextGroundTile(8, 10, 0, -1), 2},
        {"ground: count too short", world->FindNextGroundTile(8, 13, 0, 2), -1},
        {"ground: from far above", world->FindNextGroundTile(8, 1000, 0, -1), -1},
        {"ground: from above the grid, on the top wall", world->FindNextGroundTile(8, 1000, 0, 2000), 24},
        {"ground: wall only", world->FindNextGroundTile(5, 20, 0, -1), 2},
        {"ground: walls", world->FindNextGroundTile(8, 8, 0, -1), 2},
        {"ground: walls excluded", world->FindNextGroundTile(8, 8, kTileAttrTransparent, -1), -1},
        {"ground: x clamped", world->FindNextGroundTile(-50, 20, 0, -1), -1},
        {"roof", world->FindNextRoofTile(8, 3, 0, -1), 7},
        {"roof above stone", world->FindNextRoofTile(8, 10, 0, -1), 13},
        {"roof: top wall", world->FindNextRoofTile(5, 3, 0, -1), 21},
        {"empty above", world->FindNextEmptyTileU(8, 3, 0, -1), 9},
        {"empty above from far below", world->FindNextEmptyTileU(8, -100, 0, -1), -1},
        {"empty above from below the grid", world->FindNextEmptyTileU(8, -100, 0, 200), 1},
        {"find left", world->FindTileAnyAttributeOf(12, 9, 0, kTileAttrCollision, -1), 9},
        {"find right", world->FindTileAnyAttributeOf(3, 9, 1, kTileAttrCollision, -1), 8},
        {"find right, short", world->FindTileAnyAttributeOf(3, 9, 1, kTileAttrCollision, 4), -1},
        {"find up", world->FindTileAnyAttributeOf(8, 10, 2, kTileAttrCollision, -1), 14},
        {"find down", world->FindTileAnyAttributeOf(8, 13, 3, kTileAttrCollision, -1), 9},
        {"find, bad direction", world->FindTileAnyAttributeOf(8, 13, 4, kTileAttrCollision, -1), -1},
        {"find, from outside", world->FindTileAnyAttributeOf(-30, 9, 1, kTileAttrCollision, 40), 0},
        {"find building", world->FindTileIsBuildingCompleted(3, 9, 1, -1), -1},
    };
    // From row 1000, a count of -1 yields -1, while a count of 2000 reaches row 24, just above the
    // top wall row 23. The direction-scan cases follow the same 0 left, 1 right, 2 up, 3 down
    // order, and direction 4 gives -1. A scan starting off the grid at x = -30 lands on wall
    // column 0.
    for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.name;
}

TEST_F(TileQueries, NearestWithMask)
{
    // Placed at (12, 12) so that the crystal's energy attribute is found only by searching out
    // from (10, 10).
    const u32 crystal = Spawn(12, 12, kTileTypeCrystal);
    (void)crystal;
    // Ring 2 around (10, 10) reaches (12, 12) at its last column.
    EXPECT_EQ(world->GetNearestWithMaskTileIndex(10, 10, 0, true, kTileAttrEnergy, false, 0), (TilePoint{12, 12}));
    // When nothing matches, the start point is returned unchanged. This happens even far off the
    // grid, as the (0x7FFFFFFF, 5) case shows. With no attribute required, (-5, 30) comes back
    // clamped to (0, 23).
    EXPECT_EQ(world->GetNearestWithMaskTileIndex(10, 10, 2, true, kTileAttrEnergy, false, 0), (TilePoint{10, 10}));
    EXPECT_EQ(world->GetNearestWithMaskTileIndex(-5, 30, 0, false, 0, false, 0), (TilePoint{0, 23}));
    // The nearest tile without collision, from inside the wall.
    EXPECT_EQ(world->GetNearestWithMaskTileIndex(0, 10, 0, false, 0, true, kTileAttrCollision), (TilePoint{2, 8}));
    EXPECT_EQ(world->GetNearestWithMaskTileIndex(5, 5, 1000000, true, kTileAttrLadder, false, 0), (TilePoint{5, 5}));
    EXPECT_EQ(world->GetNearestWithMaskTileIndex(0x7FFFFFFF, 5, 0x7FFFFFFF, true, kTileAttrLadder, false, 0),
              (TilePoint{0x7FFFFFFF, 5}));
}

TEST_F(TileQueries, CircleCollections)
{
    // a covers tiles 10..11 x 10..11, and b covers tiles 12..13 x 10..11. Tiles are 16 units wide,
    // so the centre of tile (10, 10) is 10 * 16 + 8 = 168.
    const u32 a = Spawn(10, 10, kTileTypeCrystal);
    const u32 b = Spawn(12, 10, kTileTypeStone);
    // Radius 0 at the centre of tile (10, 10): that object only.
    EXPECT_TRUE(world->CollectAllAttributeTileObjectIdByCircle({168, 168, 0, 0}, 0, 0));
    ASSERT_EQ(world->GetCollected().size(), 1u);
    EXPECT_EQ(world->GetCollected()[0].tileObjectId, a);
    EXPECT_EQ(world->GetCollected()[0].x, 10);
    // Two tiles of a reached through four tiles: listed once, at the first.
    world->CollectAnyAttributeTileObjectIdByCircle({176, 176, 0, 0}, 4, kTileAttrCollision);
    ASSERT_EQ(world->GetCollected().size(), 1u);
    EXPECT_EQ(world->GetCollected()[0].x, 10);
    EXPECT_EQ(world->GetCollected()[0].y, 10);
    // The row rule: the left half of the row has no inside column, so the row
    // runs from its middle column to the last inside one, taking in (12, 11)
    // although its square lies beyond the radius.
    CollectedTileObjects mine;
    // Passing a vector collects into it instead of the world's list. The call that follows adds to
    // it rather than replacing it.
    world->CollectAnyTypeTileObjectIdByCircle({207, 200, 0, 0}, 20, kTileTypeStone, &mine);
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0].tileObjectId, b);
    EXPECT_EQ(mine[0].y, 11);
    world->CollectAnyTypeTileObjectIdByCircle({168, 168, 0, 0}, 4, kTileTypeCrystal, &mine);  // appends
    EXPECT_EQ(mine.size(), 2u);
    // Mix and building tests.
    EXPECT_TRUE(world->CollectMixAttributeTileObjectIdByCircle({180, 168, 0, 0}, 40, kTileAttrCollision,
                                                               kTileAttrEnergy, 0));
    EXPECT_EQ(world->GetCollected().size(), 1u);
    EXPECT_FALSE(world->CollectBuildingCompletedGameObjectIdByCircle({180, 168, 0, 0}, 40));
    // Non-finite centres and radii stay inside the grid.
    world->CollectAnyAttributeTileObjectIdByCircle({NAN, 168, 0, 0}, 40, 0xFFFFFF);
    world->CollectAnyAttributeTileObjectIdByCircle({168, 168, 0, 0}, INFINITY, kTileAttrEnergy);
    EXPECT_EQ(world->GetCollected().size(), 1u);
    world->CollectAnyAttributeTileObjectIdByCircle({-1e30f, 1e30f, 0, 0}, NAN, 0xFFFFFF);
}

TEST_F(TileQueries, BoundsArrayAndLinearCollections)
{
    // Each building covers tiles x..x+1 x 4..5, so b1 to b4 sit side by side from column 4 to 11.
    // b1 and b2 share game object 7, b3 has game object 9 and is made a blueprint, and b4 keeps
    // game object 0.
    const u32 b1 = Spawn(4, 4, kTileTypeBuilding);
    const u32 b2 = Spawn(6, 4, kTileTypeBuilding);
    const u32 b3 = Spawn(8, 4, kTileTypeBuilding);
    const u32 b4 = Spawn(10, 4, kTileTypeSupportBuilding);
    world->SetTileGameObjectId(4, 4, 7);
    world->SetTileGameObjectId(6, 4, 7);  // one game object over two tile objects
    world->SetTileGameObjectId(8, 4, 9);
    world->AddTileObjectAttribute(b3, kTileAttrBlueprint);
    world->SetTileObjectBuildingOxygen(b2, true);

    // Completed buildings are listed once per game object: object 7 comes in at its first tile
    // object, b1. The blueprint b3 is left out, and b4 has no game object, so it is listed under
    // its own entry.
    EXPECT_TRUE(world->CollectBuildingCompletedGameObjectIdByTileBounds(0, 0, 30, 30));
    ASSERT_EQ(world->GetCollected().size(), 2u);  // game object 7 once, b4 (game object 0)
    EXPECT_EQ(world->GetCollected()[0].tileObjectId, b1);
    EXPECT_EQ(world->GetCollected()[1].tileObjectId, b4);
    world->CollectBuildingTileObjectIdByTileBounds(0, 0, 30, 30);
    EXPECT_EQ(world->GetCollected().size(), 3u);
    // Only b2 was given oxygen. The corner at (-5, -5) reaches off the grid without changing the
    // result.
    world->CollectBuildingOxygenTileObjectIdByTileBounds(-5, -5, 30, 30);
    ASSERT_EQ(world->GetCollected().size(), 1u);
    EXPECT_EQ(world->GetCollected()[0].tileObjectId, b2);
    // Columns 4..9 of row 4 hold b1, b2 and b3, so three entries are found.
    world->CollectAnyAttributeTileObjectIdByTileBounds(4, 4, 9, 4, kTileAttrBuilding);
    EXPECT_EQ(world->GetCollected().size(), 3u);

    // The two tile-bounds collections below add to the list instead of starting it afresh, so it
    // is emptied first. The second call adds only objects not yet listed, so b3 lands at index 2.
    world->GetCollected().clear();
    EXPECT_TRUE(world->CollectTileObjectIdByTileBounds(5, 5, 6, 5));
    EXPECT_TRUE(world->CollectTileObjectIdByTileBounds(4, 4, 8, 4));  // appends, unique
    ASSERT_EQ(world->GetCollected().size(), 3u);
    EXPECT_EQ(world->GetCollected()[2].tileObjectId, b3);

    // Offsets two columns apart hit one tile of each building. The offset of 100 falls off the
    // grid and is skipped.
    auto offsets = List({{0, 0}, {2, 0}, {4, 0}, {100, 0}});
    // From (4, 4) only game object 7 qualifies: b2 repeats it and b3 is a blueprint.
    world->CollectBuildingCompletedGameObjectIdByTileArray(4, 4, *offsets);
    EXPECT_EQ(world->GetCollected().size(), 1u);
    CollectedTileObjects mine;
    world->CollectTileObjectIdByTileArray(4, 5, *offsets, &mine);
    EXPECT_EQ(mine.size(), 3u);
    // The Find helpers return the index of the first entry with that id, or -1 when none has it.
    EXPECT_EQ(FindCollectedByTileObjectId(mine, b3), 2);
    EXPECT_EQ(FindCollectedByGameObjectId(mine, 9), 2);
    EXPECT_EQ(FindCollectedByGameObjectId(mine, 8), -1);
    world->CollectAnyAttributeTileObjectIdByTileArray(4, 5, *offsets, kTileAttrBlueprint);
    EXPECT_EQ(world->GetCollected().size(), 1u);

    // Linear runs: every tile, or one entry per game object (walking on).
    EXPECT_TRUE(world->CollectLinearContinousTileObjectId(4, 4, 1, kTileAttrBuilding, 0, 0));
    EXPECT_EQ(world->GetCollected().size(), 4u);
    EXPECT_TRUE(world->CollectLinearContinousGameObjectId(4, 4, 1, kTileAttrBuilding, 0, 0));
    EXPECT_EQ(world->GetCollected().size(), 3u);
    EXPECT_EQ(world->GetCollected()[1].tileObjectId, b3);
    // Walking left from b4 stops at b3, because its blueprint attribute is excluded by the last
    // argument.
    EXPECT_TRUE(world->CollectLinearContinousTileObjectId(10, 4, 0, kTileAttrBuilding, 0, kTileAttrBlueprint));
    EXPECT_EQ(world->GetCollected().size(), 1u);
    // Tile 12 is empty, so the walk finds nothing and returns false with an empty list. Direction
    // 7 is refused outright.
    EXPECT_FALSE(world->CollectLinearContinousTileObjectId(12, 4, 1, 0xFFFFFF, 0, 0));
    EXPECT_TRUE(world->GetCollected().empty());
    EXPECT_FALSE(world->CollectLinearContinousTileObjectId(4, 4, 7, 0xFFFFFF, 0, 0));
}

TEST_F(TileQueries, Raycasts)
{
    // The ray hits at x = 160, 120 units from its start at 40. The hit point keeps the start's z
    // and w. The edge fraction is (170 - 160) / 16 = 10/16 along the side of tile row 10.
    Spawn(10, 10, kTileTypeStone);  // world square 160..192
    // From the left, level: enters tile (10, 10) through its left side.
    ASSERT_TRUE(world->RaycastClosestTile({40, 170, 5, 6}, {300, 170, 0, 0}, 0, 0, 0));
    ASSERT_EQ(world->GetHits().size(), 1u);
    TileRayHit hit = world->GetHits()[0];
    EXPECT_EQ(hit.tileX, 10);
    EXPECT_EQ(hit.tileY, 10);
    EXPECT_EQ(hit.side, 0);
    EXPECT_FLOAT_EQ(hit.point.x, 160);
    EXPECT_FLOAT_EQ(hit.point.y, 170);
    EXPECT_EQ(hit.point.z, 5);
    EXPECT_EQ(hit.point.w, 6);
    EXPECT_FLOAT_EQ(hit.distance, 120);
    EXPECT_FLOAT_EQ(hit.direction.x, 1);
    EXPECT_FLOAT_EQ(hit.angle, -0.0f);
    EXPECT_FLOAT_EQ(hit.edgeFraction, 10.0f / 16);
    EXPECT_TRUE(hit.hasDirection);
    // From above, down: side U, angle negative.
    ASSERT_TRUE(world->RaycastClosestTile({180, 300, 0, 0}, {180, 100, 0, 0}, 0, 0, 0));
    hit = world->GetHits()[0];
    EXPECT_EQ(hit.side, 2);
    EXPECT_EQ(hit.tileY, 11);
    EXPECT_FLOAT_EQ(hit.point.y, 192);
    EXPECT_FLOAT_EQ(hit.angle, -float(M_PI) / 2);
    EXPECT_FLOAT_EQ(hit.edgeFraction, 0.25f);
    // Starting inside the solid tile: its own tile is not hit; the ray leaves
    // through open tiles and hits the far wall.
    ASSERT_TRUE(world->RaycastClosestTile({170, 184, 0, 0}, {170, 1000, 0, 0}, 0, 0, 0));
    EXPECT_EQ(world->GetHits()[0].tileY, 22);
    EXPECT_EQ(world->GetHits()[0].side, 3);
    // Through the corner of (10, 10): vertical and horizontal crossings at
    // equal distance; the horizontal one (side D) is reported.
    ASSERT_TRUE(world->RaycastClosestTile({144, 144, 0, 0}, {176, 176, 0, 0}, 0, 0, 0));
    EXPECT_EQ(world->GetHits()[0].side, 3);
    EXPECT_EQ(world->GetHits()[0].tileX, 10);
    // No hit inside open space; a ray of no length.
    EXPECT_FALSE(world->RaycastClosestTile({40, 40, 0, 0}, {100, 100, 0, 0}, 0, 0, 0));
    EXPECT_TRUE(world->GetHits().empty());
    EXPECT_FALSE(world->RaycastClosestTile({40, 40, 0, 0}, {40, 40, 0, 0}, 0, 0, 0));
    // The mix and no-flag tests.
    EXPECT_TRUE(world->RaycastClosestTileNoFlagAllowed({40, 170, 0, 0}, {300, 170, 0, 0}, kTileAttrLadder, 0,
                                                       kTileAttrTransparent));
    EXPECT_EQ(world->GetHits()[0].tileX, 3);  // the empty tile after the wall passes: no attribute at all
    EXPECT_TRUE(world->RaycastClosestTileAnyAttribute({40, 170, 0, 0}, {300, 170, 0, 0}, kTileAttrLadder));
    // Endpoints beyond the world or not finite are clamped into it.
    EXPECT_TRUE(world->RaycastClosestTile({NAN, 170, 0, 0}, {INFINITY, 170, 0, 0}, 0, 0, 0));
    EXPECT_EQ(world->GetHits()[0].tileX, 1);  // from (0, 170), inside the wall, into its second column
    EXPECT_TRUE(world->RaycastClosestTile({-1e30f, -1e30f, 0, 0}, {1e30f, 1e30f, 0, 0}, 0, 0, 0));
}

TEST_F(TileQueries, GasRaycasts)
{
    // Gas is written straight into the tiles. Row 3 spans y 48..64, so a ray at y = 56 crosses (5,
    // 3) before (8, 3).
    world->Tile(5, 3).poisonGas = 10;
    world->Tile(8, 3).poisonGas = 20;
    world->Tile(7, 5).poisonGas = 30;
    ASSERT_TRUE(world->RaycastClosestTileHasGas({40, 56, 0, 0}, {200, 56, 0, 0}));
    EXPECT_EQ(world->GetHits()[0].tileX, 5);
    // Every gas crossing, nearest first, from both passes.
    ASSERT_TRUE(world->RaycastMultiTileHasGas({40, 40, 0, 0}, {150, 100, 0, 0}));
    const auto& hits = world->GetHits();
    ASSERT_GE(hits.size(), 2u);
    for (size_t i = 1; i < hits.size(); ++i) EXPECT_LE(hits[i - 1].distance, hits[i].distance);
    EXPECT_FALSE(world->RaycastMultiTileHasGas({40, 200, 0, 0}, {150, 200, 0, 0}));
}

}  // namespace
