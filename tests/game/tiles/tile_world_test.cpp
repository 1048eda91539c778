// The tile world model: the random source, construction with its border
// walls, the object pool, edges, attribute rules, disconnect time and cracks,
// notifications and the grid helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <set>

#include "app/Kiln/cpp/tiles/hash_noise_random.h"
#include "app/Kiln/cpp/tiles/tile_world_physical.h"

namespace {

using namespace kiln;

// Values computed by make_hash_noise_table.py, independently of the game.
#include "hash_noise_table.inc"

using WorldHandle = common::StrongHandle<TileWorldPhysical>;

// Creates a world and records a failure without stopping the test when Create returns null, as it
// does for an invalid size; the caller then gets an empty handle.
WorldHandle MakeWorld(i32 w, i32 h, i32 seed = 1)
{
    WorldHandle world(TileWorldPhysical::Create(w, h, seed));
    EXPECT_TRUE(world);
    return world;
}

// Copies the float's bit pattern with memcpy, so table values are compared exactly, sign of zero
// included, and not by float equality.
u32 FloatBits(f32 f)
{
    u32 b;
    std::memcpy(&b, &f, 4);
    return b;
}

// Each row runs one seed by reference through all its Next draws and then all its NextInt ranges,
// in that order. finalSeed confirms the seed advanced by exactly those draws and no more.
TEST(HashNoiseRandom, MatchesThePythonPort)
{
    for (const HashNoiseRow& row : kHashNoiseRows) {
        i32 seed = row.seed;
        for (unsigned expected : row.nextBits) EXPECT_EQ(FloatBits(HashNoiseRandom::Next(seed)), expected) << row.seed;
        for (size_t i = 0; i < std::size(kHashNoiseRanges); ++i)
            EXPECT_EQ(HashNoiseRandom::NextInt(seed, kHashNoiseRanges[i][0], kHashNoiseRanges[i][1]), row.ints[i])
                << row.seed << " range " << i;
        EXPECT_EQ(seed, row.finalSeed);
    }
}

// The batch draws from one copy of the seed and NextInt from another. Each index must equal the
// matching single draw, and both seeds must end equal, so the batch uses one step per index.
// Starts include zero, a negative value and both ends of the int range.
TEST(HashNoiseRandom, BatchedIndicesEqualSingleDraws)
{
    for (const i32 start : {0, -7, 2147483600, -2147483647 - 1}) {
        for (const i32 hi : {0, 1, 25294, 606398, (1 << 24) - 2}) {
            std::vector<i32> batch(1003);
            i32 seed = start, single = start;
            HashNoiseRandom::NextIndices(seed, hi, i32(batch.size()), batch.data());
            for (size_t k = 0; k < batch.size(); ++k)
                ASSERT_EQ(batch[k], HashNoiseRandom::NextInt(single, 0, hi)) << start << " " << hi << " " << k;
            EXPECT_EQ(seed, single);
        }
    }
}

// Float coordinates to tiles: truncated toward zero; NaN gives 0 and values
// beyond the int range its nearest end.
TEST(TileTypes, TruncToIntSaturates)
{
    const f32 inf = std::numeric_limits<f32>::infinity();
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    // 2147483520 is the largest float below 2^31. 2147483648 is 2^31, one past INT32_MAX, so it
    // saturates. -2147483904 is the next float below INT32_MIN.
    const struct {
        f32 in;
        i32 out;
    } kCases[] = {
        {0.0f, 0},          {-0.0f, 0},         {1.9f, 1},         {-1.9f, -1},          {-0.5f, 0},
        {2147483520.0f, 2147483520},            {2147483648.0f, INT32_MAX},              {1e30f, INT32_MAX},
        {inf, INT32_MAX},   {-2147483648.0f, INT32_MIN},           {-2147483904.0f, INT32_MIN},
        {-inf, INT32_MIN},  {nan, 0},           {-nan, 0},
    };
    for (const auto& c : kCases) EXPECT_EQ(TruncToInt(c.in), c.out) << c.in;
}

TEST(TileWorld, SizesAreChecked)
{
    struct Case {
        i32 w, h;
        bool valid;
    };
    // Each side gets a one-tile margin, so 2046 becomes 2048 logical tiles. Values of 0x7FFFFFFF,
    // where adding the margin overflows an i32, must still read as invalid.
    const Case cases[] = {
        {0, 0, true},       {-1, 0, false},        {0, -1, false},  {2046, 2046, true},  // 4 x 2048 x 2048 = 2^24
        {2047, 2046, false}, {0x7FFFFFFF, 1, false}, {1, 0x7FFFFFFF, false}, {0x7FFFFFFF, 0x7FFFFFFF, false},
    };
    for (const Case& c : cases) EXPECT_EQ(TileWorldPhysical::IsValidSize(c.w, c.h), c.valid) << c.w << "x" << c.h;
    // An invalid size gives no world at all, not a clamped one.
    EXPECT_EQ(TileWorldPhysical::Create(-3, 4, 0), nullptr);
}

TEST(TileWorld, GeometryAndBorderWalls)
{
    struct Case {
        i32 w, h;
    };
    for (const Case c : {Case{0, 0}, Case{3, 2}, Case{10, 5}}) {
        WorldHandle world = MakeWorld(c.w, c.h);
        // The logical grid adds one margin tile on each side, and each logical tile is 2 x 2
        // physical tiles of 16 units. For example, 3 x 2 gives W = 5, H = 4, a 10 x 8 physical
        // grid, 80 tiles and a world of 160 x 128.
        const i32 W = c.w + 2, H = c.h + 2;
        EXPECT_EQ(world->GetWidth(), 2 * W);
        EXPECT_EQ(world->GetHeight(), 2 * H);
        EXPECT_EQ(world->GetTileCount(), 4 * W * H);
        EXPECT_EQ(world->GetTileSize(), 16.0f);
        EXPECT_EQ(world->GetInverseTileSize(), 0.0625f);
        EXPECT_EQ(world->GetHalfTileSize(), 8.0f);
        EXPECT_EQ(world->GetWorldSize().x, 32.0f * W);
        EXPECT_EQ(world->GetWorldSize().y, 32.0f * H);
        EXPECT_EQ(world->GetMaxTile().x, 2.0f * W - 1);
        EXPECT_EQ(world->GetLogical().GetWidth(), W);
        EXPECT_EQ(world->GetLogical().GetTileSize(), 32.0f);
        // The pool starts with one record per logical tile, margin included.
        EXPECT_EQ(world->GetRecordCount(), W * H);
        // Every margin tile holds a wall, every playable tile nothing.
        std::set<u32> walls;
        for (i32 y = 0; y < 2 * H; ++y)
            for (i32 x = 0; x < 2 * W; ++x) {
                // Physical tiles 0, 1 and the last two in each direction are the margin, because
                // one logical tile spans two physical tiles.
                const bool margin = x < 2 || y < 2 || x >= 2 * W - 2 || y >= 2 * H - 2;
                const TileObjectInfo& r = world->GetRecordOfTile(x, y);
                EXPECT_EQ(r.Type(), margin ? u32(kTileTypeTransparentCollision) : u32(kTileTypeNone)) << x << "," << y;
                // A margin cell's water nibble reads 0xF, with all collision bits set and no
                // water.
                EXPECT_EQ(world->GetWater().Cell(x, y), margin ? 0xF : 0);
                if (margin) walls.insert(r.Id());
            }
        // There is one wall record per logical margin tile. For 3 x 2 that is 20 - 6 = 14, with
        // ids 0 to 13, as the next check confirms.
        const u32 wallCount = u32(W * H - c.w * c.h);
        ASSERT_EQ(walls.size(), wallCount);
        EXPECT_EQ(*walls.rbegin(), wallCount - 1);
        // The left column bottom to top comes first.
        EXPECT_EQ(world->Tile(0, 0).ObjectIndex(), 0u);
        // Physical y 2 is logical row 1, so the second wall up the left column has id 1.
        EXPECT_EQ(world->Tile(0, 2).ObjectIndex(), 1u);
        // The left column holds H walls, ids 0 to H - 1. The right column's bottom wall comes
        // next, before any wall of the bottom or top row.
        EXPECT_EQ(world->Tile(2 * W - 2, 0).ObjectIndex(), u32(H));
        // Spawns continue from there, ascending.
        if (c.w > 1) {
            // This runs only when w > 1, so that (4, 2) is also a playable logical tile.
            EXPECT_EQ(world->SpawnTileObject(2, 2, kTileTypeStone), wallCount);
            EXPECT_EQ(world->SpawnTileObject(4, 2, kTileTypeStone), wallCount + 1);
        }
    }
}

TEST(TileWorld, PoolGrowsByThirtyTwoAndRecyclesOnlyLater)
{
    WorldHandle world = MakeWorld(8, 8);
    // 8 x 8 gives 10 x 10 = 100 records, of which 100 - 64 = 36 are walls.
    const i32 records = world->GetRecordCount();  // 100, 36 of them walls
    std::vector<u32> ids;
    for (i32 i = 0; i < 64; ++i) ids.push_back(world->SpawnTileObject(2 + 2 * (i % 8), 2 + 2 * (i / 8), kTileTypeStone));
    // The 64 spawns take ids 36 to 99 and fill the pool exactly.
    EXPECT_EQ(ids.back(), 99u);
    EXPECT_EQ(world->GetFreeSlotCount(), 0);
    const u32 grown = world->SpawnTileObject(2, 2, kTileTypeStone);
    // With no free slot, the 65th spawn grows the pool by 32 records and takes the first new id,
    // 100.
    EXPECT_EQ(grown, u32(records));
    EXPECT_EQ(world->GetRecordCount(), records + 32);
    EXPECT_EQ(world->SpawnTileObject(2, 2, kTileTypeStone), u32(records + 1));
    // A killed id does not come back at once.
    world->KillTileObject(ids[5]);
    EXPECT_TRUE(world->IsTileObjectKilled(ids[5]));
    // Even with the killed slot, the spawn takes a fresh id.
    EXPECT_NE(world->SpawnTileObject(4, 2, kTileTypeStone), ids[5]);
}

TEST(TileWorld, FreedSlotsComeBackBeforeNeverUsedOnes)
{
    // 4 x 4 gives 6 x 6 = 36 records and 16 playable slots. Two spawns leave 14 free.
    WorldHandle world = MakeWorld(4, 4);  // 36 records, 20 of them walls
    const u32 a = world->SpawnTileObject(2, 2, kTileTypeStone);
    const u32 b = world->SpawnTileObject(4, 2, kTileTypeStone);
    ASSERT_EQ(a, 20u);
    ASSERT_EQ(b, 21u);
    EXPECT_EQ(world->GetFreeSlotCount(), 14);
    // Ids not yet handed out are in the pool and read as free and empty.
    EXPECT_TRUE(world->IsTileObjectKilled(30));
    EXPECT_EQ(world->GetTileObjectInfoSafe(30).Id(), kInvalidTileObjectId);
    world->KillTileObject(a);
    // A water update, then the two object updates that give the slot back.
    for (int i = 0; i < 3; ++i) {
        world->UpdateTileObjects();
        world->WaitUpdateTileObjects();
    }
    // The first update is the water job. The next two return the killed slot, so the count goes
    // from 14 to 15.
    EXPECT_EQ(world->GetFreeSlotCount(), 15);
    // The returned slot is reused before id 22, which has never been used.
    EXPECT_EQ(world->SpawnTileObject(6, 2, kTileTypeStone), a);
    EXPECT_EQ(world->SpawnTileObject(8, 2, kTileTypeStone), 22u);
    EXPECT_EQ(world->GetFreeSlotCount(), 13);
    // Reusing slots did not grow the pool.
    EXPECT_EQ(world->GetRecordCount(), 36);
}

TEST(TileWorld, SpawningOverAnObjectLeavesTheOlderRecordAlive)
{
    WorldHandle world = MakeWorld(4, 4);
    const u32 older = world->SpawnTileObject(4, 4, kTileTypeStone);
    // The newer object takes all four physical tiles, while the older record stays alive with its
    // type.
    const u32 newer = world->SpawnTileObject(4, 4, kTileTypeSoil);
    EXPECT_FALSE(world->IsTileObjectKilled(older));
    for (i32 y = 4; y <= 5; ++y)
        for (i32 x = 4; x <= 5; ++x) EXPECT_EQ(world->Tile(x, y).ObjectIndex(), newer);
    EXPECT_EQ(world->GetTileObjectInfoSafe(older).Type(), u32(kTileTypeStone));
}

TEST(TileWorld, RecordsOutsideThePoolReadAsEmpty)
{
    WorldHandle world = MakeWorld(2, 2);
    // The invalid id, the first id past the pool and the largest u32 each read as an empty, killed
    // record. Kill, teleport and attribute changes on them do nothing.
    for (u32 id : {u32(kInvalidTileObjectId), u32(world->GetRecordCount()), 0xFFFFFFFFu}) {
        const TileObjectInfo& r = world->GetTileObjectInfoSafe(id);
        EXPECT_EQ(r.Type(), 0u);
        EXPECT_EQ(r.Attributes(), 0u);
        EXPECT_EQ(r.Id(), kInvalidTileObjectId);
        EXPECT_TRUE(world->IsTileObjectKilled(id));
        world->KillTileObject(id);  // nothing happens
        world->TeleportTileObject(id, 2, 2);
        world->AddTileObjectAttribute(id, 0xF);
    }
    // No notification was posted and no collision bits were written.
    EXPECT_TRUE(world->GetNotifications().empty());
    EXPECT_EQ(world->GetWater().Cell(2, 2), 0);
}

// A soil block at (4, 4) with one neighbour at (6, 4), to its right.
TEST(TileWorld, EdgesAgainstEachNeighbourKind)
{
    struct Case {
        i32 neighbour;  // -1: none, -2: spawned and killed again
        bool edge;
    };
    const Case cases[] = {
        {kTileTypeSoil, false},    {kTileTypeRichSoil, false},  {kTileTypeSpawner, false},
        {kTileTypeDiamond, false}, {kTileTypeStone, true},      {kTileTypeDenseSoil, true},
        {kTileTypeCrystal, true},  {kTileTypeBuilding, true},   {kTileTypeTransparentCollision, true},
        {-1, true},                {-2, true},
    };
    // Each case uses a fresh world. Soil surrounds the block on the left, top and bottom, so only
    // the right side varies.
    for (const Case& c : cases) {
        WorldHandle world = MakeWorld(6, 6);
        // Surrounded by soil except on the right.
        const u32 id = world->SpawnTileObject(4, 4, kTileTypeSoil);
        world->SpawnTileObject(2, 4, kTileTypeSoil);
        world->SpawnTileObject(4, 6, kTileTypeSoil);
        world->SpawnTileObject(4, 2, kTileTypeSoil);
        if (c.neighbour >= 0) world->SpawnTileObject(6, 4, c.neighbour);
        // A soil neighbour first clears EdgeR. Killing it must then set EdgeR again.
        if (c.neighbour == -2) {
            const u32 other = world->SpawnTileObject(6, 4, kTileTypeSoil);
            EXPECT_EQ(world->GetTileObjectInfoSafe(id).Attributes() & kTileAttrEdgeR, 0u);
            world->KillTileObject(other);
        }
        const u32 a = world->GetTileObjectInfoSafe(id).Attributes();
        EXPECT_EQ((a & kTileAttrEdgeR) != 0, c.edge) << c.neighbour;
        // The three sides that face soil never get an edge.
        EXPECT_EQ(a & (kTileAttrEdgeL | kTileAttrEdgeU | kTileAttrEdgeD), 0u) << c.neighbour;
    }
    // A soil block against the border wall on its left and below.
    WorldHandle world = MakeWorld(2, 2);
    const u32 corner = world->SpawnTileObject(2, 2, kTileTypeSoil);
    // The corner block touches walls to its left and below and empty tiles to its right and above,
    // so all four edge bits are set.
    EXPECT_EQ(world->GetTileObjectInfoSafe(corner).Attributes() & kTileAttrEdge, kTileAttrEdge);
}

TEST(TileWorld, MovingAnObjectRefreshesTheEdgesOfItsOldNeighbours)
{
    WorldHandle world = MakeWorld(8, 8);
    const u32 left = world->SpawnTileObject(4, 4, kTileTypeSoil);
    const u32 mover = world->SpawnTileObject(6, 4, kTileTypeSoil);
    EXPECT_EQ(world->GetTileObjectInfoSafe(left).Attributes() & kTileAttrEdgeR, 0u);
    // The move empties (6, 4), so left now has an empty right side and gains EdgeR. The mover's 2
    // x 2 footprint covers (6..7, 10..11).
    world->TeleportTileObject(mover, 6, 10);
    EXPECT_NE(world->GetTileObjectInfoSafe(left).Attributes() & kTileAttrEdgeR, 0u);
    EXPECT_TRUE(world->IsTileEmpty(6, 4));
    EXPECT_EQ(world->Tile(7, 11).ObjectIndex(), mover);

    TileObjectIds ids;
    ids.PushBack(left);
    ids.PushBack(mover);
    ids.PushBack(left);  // listed twice: moves once
    // Both objects move 2 physical tiles right. Left is listed twice but moves once, to (6, 4) and
    // not (8, 4).
    world->TeleportFitOffsetTileObjectIds(ids, 2, 0);
    EXPECT_EQ(world->Tile(6, 4).ObjectIndex(), left);
    EXPECT_TRUE(world->IsTileEmpty(4, 4));
    EXPECT_TRUE(world->IsTileEmpty(8, 4));
    EXPECT_EQ(world->Tile(8, 10).ObjectIndex(), mover);
    // posX is the physical tile x times 16: 6 x 16 = 96.
    EXPECT_EQ(world->GetTileObjectInfoSafe(left).posX, 96.0f);
}

TEST(TileWorld, AttributeRemovalRules)
{
    struct Case {
        i32 type;
        bool add;
        u32 bits;
        bool killed;
    };
    // Removing Soft from soil, CollisionU from dense soil or Energy from crystal kills the object.
    // The other removals and the one add leave it alive.
    const Case cases[] = {
        {kTileTypeSoil, false, kTileAttrSoft, true},
        {kTileTypeDenseSoil, false, kTileAttrCollisionU, true},
        {kTileTypeCrystal, false, kTileAttrEnergy, true},
        {kTileTypeCrystal, false, kTileAttrSoft, false},
        {kTileTypeSoil, true, kTileAttrBuilding, false},
        {kTileTypeSoil, false, kTileAttrBuilding, false},
        {kTileTypeSpawner, false, kTileAttrSoft, false},
        {kTileTypeStone, false, kTileAttrCollision, false},
    };
    for (const Case& c : cases) {
        WorldHandle world = MakeWorld(4, 4);
        const u32 id = world->SpawnTileObject(4, 4, c.type);
        if (c.add)
            world->AddTileObjectAttribute(id, c.bits);
        else
            world->RemoveTileObjectAttribute(id, c.bits);
        EXPECT_EQ(world->IsTileObjectKilled(id), c.killed) << c.type << " " << c.bits;
    }
    // Collision bits follow into the water nibbles of the object's tiles.
    WorldHandle world = MakeWorld(4, 4);
    const u32 stone = world->SpawnTileObject(4, 4, kTileTypeStone);
    world->GetWater().SetLevel(5, 5, 3);
    // Removing L and U at one tile clears them on all four tiles of the object: 0xF becomes 0xA.
    // The water level in the high nibble is kept.
    world->RemoveTileAttribute(5, 5, kTileAttrCollisionL | kTileAttrCollisionU);
    for (i32 y = 4; y <= 5; ++y)
        for (i32 x = 4; x <= 5; ++x) EXPECT_EQ(world->GetWater().Cell(x, y) & 0xF, 0xA);
    EXPECT_EQ(world->GetWater().GetLevel(5, 5), 3);
    world->KillTileObject(stone);
    // Killing the stone clears the collision nibble and leaves level 3 as 0x30.
    EXPECT_EQ(world->GetWater().Cell(5, 5), 0x30);
}

TEST(TileWorld, DisconnectTimeStartsAndClearsCracks)
{
    WorldHandle world = MakeWorld(4, 4, 77);
    const u32 soil = world->SpawnTileObject(4, 4, kTileTypeSoil);
    const u32 stone = world->SpawnTileObject(6, 4, kTileTypeStone);
    const i32 seed = world->GetRandomSeed();
    // (5, 5) is a tile of the soil's footprint, so the soil gets the maximum of 140 and starts a
    // crack.
    world->SetTileFallerEarthDisconnectTimeToMax(5, 5);
    const TileObjectInfo& r = world->GetTileObjectInfoSafe(soil);
    EXPECT_EQ(r.DisconnectTime(), 140u);
    EXPECT_TRUE(r.CrackStarted());
    // Two draws: the countdown, then the crack look.
    i32 expectedSeed = seed;
    EXPECT_EQ(r.CrackCountdown(), u32(HashNoiseRandom::NextInt(expectedSeed, 0, 31)));
    EXPECT_EQ(r.CrackVariant(), u32(HashNoiseRandom::NextInt(expectedSeed, 0, 5)));
    EXPECT_EQ(world->GetRandomSeed(), expectedSeed);
    // Setting the same value again changes nothing.
    world->SetTileFallerEarthDisconnectTimeToMax(4, 4);
    EXPECT_EQ(world->GetRandomSeed(), expectedSeed);
    world->SetTileFallerEarthDisconnectTimeToMin(4, 4);
    EXPECT_EQ(r.DisconnectTime(), 0u);
    EXPECT_FALSE(r.CrackStarted());
    EXPECT_FALSE(world->IsTileObjectCracked(soil));
    // Not a faller: its state word is left alone.
    world->SetTileFallerEarthDisconnectTimeToMax(6, 4);
    EXPECT_EQ(world->GetTileObjectInfoSafe(stone).state, 0u);
    // A building's state bits.
    const u32 building = world->SpawnTileObject(2, 6, kTileTypeBuilding);
    // A new building starts with only the propagate-earth bit set.
    EXPECT_EQ(world->GetTileObjectInfoSafe(building).state, kBuildingPropagateEarth);
    world->SetTileObjectBuildingEject(building, true);
    world->SetTileObjectBuildingPropagateEarthConnection(building, 2);
    // After the eject call and the propagate call with 2, the state is exactly the eject bit.
    EXPECT_EQ(world->GetTileObjectInfoSafe(building).state, kBuildingEject);
    world->SetTileObjectBuildingEject(soil, true);
    // An eject call on soil leaves its disconnect time at 0.
    EXPECT_EQ(r.DisconnectTime(), 0u);
}

TEST(TileWorld, NotificationsSkipLiveTestOnlyForOtherKinds)
{
    WorldHandle world = MakeWorld(4, 4);
    const u32 a = world->SpawnTileObject(2, 2, kTileTypeSoil);
    const u32 b = world->SpawnTileObject(4, 2, kTileTypeSoil);
    world->AddTileObjectNotification(kTileObjectNotificationFallerCrackStart, a);
    world->AddTileObjectNotification(kTileObjectNotificationFallerFallStart, b);
    world->KillTileObject(a);  // also posts KILL a
    world->AddTileObjectNotification(kTileObjectNotificationFallerCrackStart, b);
    std::vector<std::pair<i32, u32>> seen;
    world->BeginTileObjectNotify();
    while (world->IterateTileObjectNotify())
        seen.emplace_back(world->GetTileObjectNotificationType(), world->GetTileObjectNotificationTileObjectId());
    // The crack-start for a is dropped because a was killed. The kill notice for a is delivered
    // even though a is dead. Order of posting is kept.
    const std::vector<std::pair<i32, u32>> expected = {
        {kTileObjectNotificationFallerFallStart, b},
        {kTileObjectNotificationKill, a},
        {kTileObjectNotificationFallerCrackStart, b},
    };
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(world->IterateTileObjectNotify());
    // Once iteration has run out, the type reads -1.
    EXPECT_EQ(world->GetTileObjectNotificationType(), -1);
    world->EndTileObjectNotify();
    world->BeginTileObjectNotify();
    // After End, a new Begin finds nothing to iterate.
    EXPECT_FALSE(world->IterateTileObjectNotify());
}

TEST(TileWorld, KillByTileBounds)
{
    WorldHandle world = MakeWorld(6, 6);
    const u32 a = world->SpawnTileObject(4, 4, kTileTypeStone);
    const u32 b = world->SpawnTileObject(6, 4, kTileTypeStone);
    const u32 c = world->SpawnTileObject(8, 4, kTileTypeStone);
    // The bounds are inclusive physical tiles. x 5 falls in a's footprint (4..5) and x 6 in b's
    // (6..7), so c, at 8..9, is untouched.
    world->KillTileObjectByTileBounds(5, 5, 6, 12);  // touches a and b
    EXPECT_TRUE(world->IsTileObjectKilled(a));
    EXPECT_TRUE(world->IsTileObjectKilled(b));
    EXPECT_FALSE(world->IsTileObjectKilled(c));
    ASSERT_EQ(world->GetNotifications().size(), 2u);
    EXPECT_EQ(world->GetNotifications()[0].tileObjectId, a);
    world->KillTileObjectByTileBounds(-10, -10, -1, -1);  // outside: nothing
    EXPECT_EQ(world->GetNotifications().size(), 2u);
    // The box is clamped to the grid, which leaves only tile (0, 0). That kills the corner wall,
    // id 0.
    world->KillTileObjectByTileBounds(-10, -10, 0, 0);  // clamped to the corner wall
    ASSERT_EQ(world->GetNotifications().size(), 3u);
    EXPECT_EQ(world->GetNotifications()[2].tileObjectId, 0u);
}

TEST(TileWorld, ReleaseLeavesAnEmptyWorld)
{
    WorldHandle world = MakeWorld(4, 4);
    world->SpawnTileObject(4, 4, kTileTypeStone);
    world->Release();
    // After Release the pool is empty. Queries return false, spawns return the invalid id and
    // kills post nothing.
    EXPECT_EQ(world->GetRecordCount(), 0);
    EXPECT_FALSE(world->AnyTileAttributeOf(4, 4, 0xFFFFFF));
    EXPECT_FALSE(world->AnyTileAttributeOf(0, 0, 0xFFFFFF));
    EXPECT_EQ(world->SpawnTileObject(6, 6, kTileTypeStone), kInvalidTileObjectId);
    world->KillTileObjectByTileBounds(0, 0, 100, 100);
    EXPECT_TRUE(world->GetNotifications().empty());
}

TEST(TileWorld, EqualSeedsAndCallsGiveEqualWorlds)
{
    auto drive = [](TileWorldPhysical& w) {
        // This spawns 40 objects of types 3 to 7 and mixes in a disconnect, a bounds kill, an
        // attribute removal and a spawn on a killed tile.
        for (i32 i = 0; i < 40; ++i) w.SpawnTileObject(2 + 2 * (i % 10), 2 + 2 * (i / 10), 3 + i % 5);
        w.SetTileFallerEarthDisconnectTimeToMax(4, 2);
        w.KillTileObjectByTileBounds(6, 2, 9, 5);
        w.RemoveTileAttribute(12, 4, kTileAttrSoft);
        w.SpawnTileObject(6, 2, kTileTypeCrystal);
    };
    WorldHandle a = MakeWorld(10, 6, 4242), b = MakeWorld(10, 6, 4242), c = MakeWorld(10, 6, 4243);
    drive(*a);
    drive(*b);
    drive(*c);
    std::vector<u8> sa, sb, sc;
    a->AppendStateBytes(sa);
    b->AppendStateBytes(sb);
    c->AppendStateBytes(sc);
    EXPECT_EQ(sa, sb);
    // The same calls with a different seed must give a different state.
    EXPECT_NE(sa, sc);
}

TEST(TileWorldBase, GridHelpers)
{
    // 3 x 3 gives 5 x 5 logical and 10 x 10 physical tiles, spanning 0 to 160 world units on each
    // axis.
    WorldHandle world = MakeWorld(3, 3);  // 10 x 10 physical tiles
    struct RectCase {
        i32 x0, y0, x1, y1;
        TilePoint count;
        bool overlaps, contains;
    };
    // Rects are clipped to tiles 0 to 9. (-5..2) keeps 3 x 3 tiles, and a row or column of 10 or
    // more lies outside.
    const RectCase rects[] = {
        {-5, -5, 2, 2, {3, 3}, true, false},
        {11, 0, 12, 3, {0, 0}, false, false},
        {0, 0, 9, 9, {10, 10}, true, true},
        {9, 9, 9, 9, {1, 1}, true, true},
        {3, 0, 2, 0, {0, 1}, true, true},
        {0, 10, 3, 12, {0, 0}, false, false},
    };
    for (const RectCase& c : rects) {
        EXPECT_EQ(world->CountTilesInTileRect(c.x0, c.y0, c.x1, c.y1), c.count) << c.x0 << "," << c.y0;
        EXPECT_EQ(world->OverlapsTileRect(c.x0, c.y0, c.x1, c.y1), c.overlaps);
        EXPECT_EQ(world->ContainsTileRect(c.x0, c.y0, c.x1, c.y1), c.contains);
    }
    // -80 to 40 world units cover tiles 0 to 2, since 40 / 16 = 2.5, giving 3 x 3.
    EXPECT_EQ(world->CountTilesInWorldRect(-80, -80, 40, 40), (TilePoint{3, 3}));
    // The huge x clamps to the last column. The NaN y truncates to 0, as TruncToInt does, giving
    // one row.
    EXPECT_EQ(world->CountTilesInWorldRect(0, 0, 1e30f, __builtin_nanf("")), (TilePoint{10, 1}));

    // Tile (2, 3) spans x 32..48 and y 48..64. Edge 2 at 0.5 is the top midpoint (40, 64). Edge 1
    // at 0.25 is on the right side a quarter up: 48 + 0.25 x 16 = 52.
    const Float4 p = world->CalcTilePosOnEdge(2, 3, 2, 0.5f);
    EXPECT_EQ(p.x, 40.0f);
    EXPECT_EQ(p.y, 64.0f);
    const Float4 r = world->CalcTilePosOnEdge(2, 3, 1, 0.25f);
    EXPECT_EQ(r.x, 48.0f);
    EXPECT_EQ(r.y, 52.0f);
    // An edge number of 4 gives the zero point.
    const Float4 none = world->CalcTilePosOnEdge(2, 3, 4, 0.5f);
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 0.0f);

    // A circle 3 units left of x 0 with radius 5 reaches the world. At 6 units it does not.
    EXPECT_TRUE(world->IsWorldIntersectCircle(-3, 50, 5));
    EXPECT_FALSE(world->IsWorldIntersectCircle(-6, 50, 5));
    EXPECT_TRUE(world->IsWorldIntersectCircle(163, 164, 5));  // 3, 4, 5 from the corner (160, 160)
    EXPECT_FALSE(world->IsWorldIntersectCircle(163, 164, 4.99f));
    // A point circle inside the world still counts as intersecting.
    EXPECT_TRUE(world->IsWorldIntersectCircle(50, 50, 0));
}

}  // namespace
