// Path search: the search rules, budgets, the shared node pools, the
// world's slot tables, and random mazes checked against networkx.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/Kiln/cpp/tiles/tile_path_query.h"
#include "app/Kiln/cpp/tiles/tile_world_physical.h"

namespace {

using namespace kiln;

// Values computed by make_path_mazes.py with networkx, independently of the game.
#include "path_maze_answers.inc"

using WorldHandle = common::StrongHandle<TileWorldPhysical>;

// A world whose logical tiles (x, y) for which blocked(x, y) holds carry stone.
template <class Blocked>
WorldHandle MakeLogicalMaze(i32 w, i32 h, const Blocked& blocked)
{
    WorldHandle world(TileWorldPhysical::Create(w, h, 1));
    for (i32 y = 0; y < h; ++y)
        for (i32 x = 0; x < w; ++x)
            if (blocked(x, y)) world->SpawnTileObject(2 * (x + 1), 2 * (y + 1), kTileTypeStone);
    return world;
}

// The path of a slot as nodes from its start, in the query's own grid.
std::vector<TilePoint> LogicalPath(const TileWorldPhysical& world, i32 slot)
{
    std::vector<TilePoint> path;
    for (i32 i = 0; i < world.GetLogicalTilePathQueryNodeCount(slot); ++i) {
        const TilePoint p = world.GetLogicalTilePathQueryCursor(slot, i);
        path.push_back({p.x / 2, p.y / 2});
    }
    return path;
}

TEST(TilePath, StartAtGoalAndBudgets)
{
    WorldHandle world = MakeLogicalMaze(8, 8, [](i32, i32) { return false; });
    const i32 slot = world->MakeTilePathQuery(6, 7, 6, 7, kTileAttrCollision);
    EXPECT_FALSE(world->SolveTilePathQuery(slot, 0));
    EXPECT_TRUE(world->SolveTilePathQuery(slot, 1));
    EXPECT_EQ(world->GetTilePathQueryNodeCount(slot), 1);
    EXPECT_EQ(world->GetTilePathQueryCursorReverse(slot, 0), (TilePoint{12, 14}));
    EXPECT_EQ(world->GetTilePathQueryCursor(slot, 0), (TilePoint{12, 14}));
    EXPECT_FALSE(world->SolveTilePathQuery(slot, 0));  // the goal is still open

    // Budget 0 on a fresh query changes nothing; budgets add up.
    const i32 far = world->MakeTilePathQuery(3, 3, 14, 12, kTileAttrCollision);
    EXPECT_NE(far, slot);
    EXPECT_FALSE(world->SolveTilePathQuery(far, 0));
    EXPECT_EQ(world->GetTilePathQueryNodeCount(far), 1);
    i32 calls = 0;
    while (!world->SolveTilePathQuery(far, 2)) ++calls;
    EXPECT_GT(calls, 3);
    EXPECT_EQ(world->GetTilePathQueryCursorReverse(far, 0), (TilePoint{28, 24}));
    EXPECT_EQ(world->GetTilePathQueryCursor(far, 0), (TilePoint{6, 6}));
    // Free slots answer as free; freed slots are reused first.
    for (i32 bad : {-1, 2, 1000}) {
        EXPECT_FALSE(world->SolveTilePathQuery(bad, 10));
        EXPECT_EQ(world->GetTilePathQueryNodeCount(bad), 0);
        EXPECT_EQ(world->GetTilePathQueryCursor(bad, 0), (TilePoint{0, 0}));
        world->FreeTilePathQuery(bad);
    }
    world->FreeTilePathQuery(slot);
    EXPECT_EQ(world->GetTilePathQueryNodeCount(slot), 0);
    EXPECT_EQ(world->GetTilePathQueryCursorReverse(slot, 3), (TilePoint{0, 0}));
    EXPECT_EQ(world->MakeTilePathQuery(5, 5, 6, 6, 0), slot);
    EXPECT_EQ(world->GetTilePathQuerySlotCount(), 2);
}

TEST(TilePath, NoCornerCutting)
{
    // Maze cells (0, 0) to (1, 1) diagonally: with (1, 0) blocked the path goes
    // round through (0, 1), although (1, 1) itself is free.
    for (const bool block : {false, true}) {
        WorldHandle world = MakeLogicalMaze(4, 4, [&](i32 x, i32 y) { return block && x == 1 && y == 0; });
        const i32 slot = world->MakeLogicalTilePathQuery(2, 2, 4, 4, kTileAttrCollision);
        ASSERT_TRUE(world->SolveLogicalTilePathQuery(slot, 100));
        const std::vector<TilePoint> path = LogicalPath(*world, slot);
        if (block)
            EXPECT_EQ(path, (std::vector<TilePoint>{{1, 1}, {1, 2}, {2, 2}}));
        else
            EXPECT_EQ(path, (std::vector<TilePoint>{{1, 1}, {2, 2}}));
    }
}

TEST(TilePath, EnclosedGoalEndsAtTheLastExpandedNode)
{
    // The goal (5, 5) inside a ring of stone.
    const auto ring = [](i32 x, i32 y) { return std::abs(x - 4) <= 1 && std::abs(y - 4) <= 1 && !(x == 4 && y == 4); };
    WorldHandle world = MakeLogicalMaze(9, 9, ring);
    const i32 slot = world->MakeLogicalTilePathQuery(2 * 1, 2 * 1, 2 * 5, 2 * 5, kTileAttrCollision);
    i32 calls = 0;
    while (!world->SolveLogicalTilePathQuery(slot, 7)) ASSERT_LT(++calls, 100);
    const std::vector<TilePoint> path = LogicalPath(*world, slot);
    EXPECT_NE(path.back(), (TilePoint{5, 5}));
    EXPECT_EQ(path.front(), (TilePoint{1, 1}));
    EXPECT_TRUE(world->SolveLogicalTilePathQuery(slot, 1));
    EXPECT_TRUE(world->SolveLogicalTilePathQuery(slot, 0));  // nothing left to expand
}

TEST(TilePath, LogicalQueryHalvesItsCoordinates)
{
    WorldHandle world = MakeLogicalMaze(8, 8, [](i32, i32) { return false; });
    const i32 slot = world->MakeLogicalTilePathQuery(5, 7, 5, 7, kTileAttrCollision);
    ASSERT_TRUE(world->SolveLogicalTilePathQuery(slot, 1));
    EXPECT_EQ(world->GetLogicalTilePathQueryCursor(slot, 0), (TilePoint{4, 6}));
    const i32 walk = world->MakeLogicalTilePathQuery(5, 7, 9, 7, kTileAttrCollision);
    ASSERT_TRUE(world->SolveLogicalTilePathQuery(walk, 100));
    EXPECT_EQ(world->GetLogicalTilePathQueryNodeCount(walk), 3);
    EXPECT_EQ(world->GetLogicalTilePathQueryCursor(walk, 1), (TilePoint{6, 6}));
    EXPECT_EQ(world->GetLogicalTilePathQueryCursorReverse(walk, 0), (TilePoint{8, 6}));
}

TEST(TilePath, PhysicalQueriesStayInsideTheGrid)
{
    WorldHandle world = MakeLogicalMaze(4, 4, [](i32, i32) { return false; });
    // A mask without collision bits and a start on the border: candidates
    // beyond the grid count as blocked.
    const i32 slot = world->MakeTilePathQuery(0, 0, 11, 11, kTileAttrLadder);
    ASSERT_TRUE(world->SolveTilePathQuery(slot, 10000));
    EXPECT_EQ(world->GetTilePathQueryCursorReverse(slot, 0), (TilePoint{22, 22}));
    const i32 out = world->MakeTilePathQuery(-5, -5, 20, 20, kTileAttrLadder);
    EXPECT_TRUE(world->SolveTilePathQuery(out, 10000));
    EXPECT_EQ(world->GetTilePathQueryNodeCount(out), 1);
}

TEST(TilePath, QueriesShareAndReturnPoolNodes)
{
    TilePathNodePool& pool = TilePathQuery::GetPool();
    WorldHandle world = MakeLogicalMaze(20, 20, [](i32 x, i32 y) { return x == 10 && y < 18; });
    const i32 a = world->MakeTilePathQuery(4, 4, 36, 4, kTileAttrCollision);
    world->SolveTilePathQuery(a, 100000);
    const i32 capacity = pool.GetCapacity();
    const i32 freeBefore = pool.GetFreeCount();
    world->FreeTilePathQuery(a);
    EXPECT_GT(pool.GetFreeCount(), freeBefore);
    const i32 b = world->MakeTilePathQuery(4, 4, 36, 4, kTileAttrCollision);
    world->SolveTilePathQuery(b, 100000);
    EXPECT_EQ(pool.GetCapacity(), capacity);  // served from the nodes a gave back
    EXPECT_EQ(pool.GetFreeCount(), freeBefore);
    // A fresh block hands out its highest index first.
    TilePathNodePool fresh;
    EXPECT_EQ(fresh.Alloc(), TilePathNodePool::kGrowth - 1);
    EXPECT_EQ(fresh.Alloc(), TilePathNodePool::kGrowth - 2);
}

TEST(TilePath, WorldWithLiveQueriesIsFreed)
{
    const i32 freeBefore = TilePathQuery::GetPool().GetFreeCount();
    {
        WorldHandle world = MakeLogicalMaze(10, 10, [](i32, i32) { return false; });
        world->MakeTilePathQuery(3, 3, 20, 20, kTileAttrCollision);
        world->SolveTilePathQuery(0, 5);
        world->MakeLogicalTilePathQuery(3, 3, 20, 20, kTileAttrCollision);
        world->SolveLogicalTilePathQuery(0, 5);
    }
    EXPECT_GE(TilePathQuery::GetPool().GetFreeCount(), freeBefore);
}

TEST(TilePath, LiveQueriesAreBoundedAndFreedSlotsTakenLowestFirst)
{
    WorldHandle world = MakeLogicalMaze(6, 6, [](i32, i32) { return false; });
    const i32 limit = TileWorldPhysical::kMaxLivePathQueries;
    for (i32 i = 0; i < limit; ++i) ASSERT_EQ(world->MakeTilePathQuery(3, 3, 8, 8, kTileAttrCollision), i);
    EXPECT_TRUE(world->IsTilePathQueryTableFull());
    EXPECT_EQ(world->MakeTilePathQuery(3, 3, 8, 8, kTileAttrCollision), -1);
    EXPECT_EQ(world->GetTilePathQuerySlotCount(), limit);
    // The logical table is counted on its own.
    EXPECT_EQ(world->MakeLogicalTilePathQuery(3, 3, 8, 8, kTileAttrCollision), 0);
    // Freed slots come back lowest first, across the words of the free bits;
    // a slot freed twice is freed once.
    for (i32 slot : {limit - 1, 700, 64, 63, 5}) world->FreeTilePathQuery(slot);
    world->FreeTilePathQuery(700);
    EXPECT_EQ(world->GetTilePathQueryNodeCount(700), 0);
    for (i32 expected : {5, 63, 64, 700, limit - 1}) EXPECT_EQ(world->MakeTilePathQuery(3, 3, 8, 8, 0), expected);
    EXPECT_EQ(world->MakeTilePathQuery(3, 3, 8, 8, 0), -1);
    EXPECT_EQ(world->GetTilePathQuerySlotCount(), limit);
    ASSERT_TRUE(world->SolveTilePathQuery(64, 100));
    EXPECT_EQ(world->GetTilePathQueryNodeCount(64), 6);
}

TEST(TilePath, FarGoalsAndCursorsStayInTheIntRange)
{
    // Estimates and costs saturate instead of overflowing: a goal a billion
    // tiles away, a start beyond the int range of the logical grid, cursors
    // at the ends of the int range.
    WorldHandle world = MakeLogicalMaze(6, 6, [](i32, i32) { return false; });
    const i32 far = world->MakeTilePathQuery(4, 4, 1000000000, -1000000000, 0);
    EXPECT_FALSE(world->SolveTilePathQuery(far, 50));
    EXPECT_GT(world->GetTilePathQueryNodeCount(far), 1);
    const i32 wide = world->MakeLogicalTilePathQuery(INT32_MAX, INT32_MIN, 4, 4, kTileAttrCollision);
    world->SolveLogicalTilePathQuery(wide, 50);
    EXPECT_GE(world->GetLogicalTilePathQueryNodeCount(wide), 1);
    const i32 near = world->MakeTilePathQuery(4, 4, 6, 4, 0);
    ASSERT_TRUE(world->SolveTilePathQuery(near, 100));
    EXPECT_EQ(world->GetTilePathQueryCursor(near, INT32_MIN), (TilePoint{8, 8}));
    EXPECT_EQ(world->GetTilePathQueryCursor(near, INT32_MAX), (TilePoint{12, 8}));
    EXPECT_EQ(world->GetTilePathQueryCursorReverse(near, INT32_MIN), (TilePoint{12, 8}));
}

// The maze generator of make_path_mazes.py.
struct XorShift {
    explicit XorShift(u32 seed) : s((seed * 2654435761u) | 1u) {}
    u32 Next()
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    u32 s;
};

TEST(TilePath, RandomMazesAgainstNetworkx)
{
    i32 reached = 0;
    for (const MazeAnswer& answer : kMazeAnswers) {
        XorShift random(u32(answer.seed));
        std::vector<u8> blocked(size_t(kMazeWidth * kMazeHeight));
        for (u8& b : blocked) b = random.Next() % 100 < u32(kMazeDensity);
        const i32 sx = i32(random.Next() % kMazeWidth), sy = i32(random.Next() % kMazeHeight);
        const i32 gx = i32(random.Next() % kMazeWidth), gy = i32(random.Next() % kMazeHeight);
        ASSERT_EQ((std::vector<i32>{sx, sy, gx, gy}), (std::vector<i32>{answer.sx, answer.sy, answer.gx, answer.gy}));
        blocked[size_t(sx + sy * kMazeWidth)] = blocked[size_t(gx + gy * kMazeWidth)] = 0;
        auto isBlocked = [&](i32 x, i32 y) {
            return x < 0 || y < 0 || x >= kMazeWidth || y >= kMazeHeight || blocked[size_t(x + y * kMazeWidth)];
        };
        WorldHandle world = MakeLogicalMaze(kMazeWidth, kMazeHeight, isBlocked);

        // Logical query: logical tile (x + 1, y + 1) is maze cell (x, y).
        const i32 slot = world->MakeLogicalTilePathQuery(2 * (sx + 1), 2 * (sy + 1), 2 * (gx + 1), 2 * (gy + 1),
                                                         kTileAttrCollision);
        while (!world->SolveLogicalTilePathQuery(slot, 64)) {
        }
        std::vector<TilePoint> path = LogicalPath(*world, slot);
        ASSERT_EQ(path.front(), (TilePoint{sx + 1, sy + 1})) << answer.seed;
        const bool atGoal = path.back() == TilePoint{gx + 1, gy + 1};
        EXPECT_EQ(atGoal, answer.reachable != 0) << answer.seed;
        i32 cost = 0;
        for (size_t i = 1; i < path.size(); ++i) {
            const TilePoint a{path[i - 1].x - 1, path[i - 1].y - 1}, b{path[i].x - 1, path[i].y - 1};
            ASSERT_LE(std::abs(a.x - b.x), 1);
            ASSERT_LE(std::abs(a.y - b.y), 1);
            ASSERT_FALSE(isBlocked(b.x, b.y)) << answer.seed;
            const bool diagonal = a.x != b.x && a.y != b.y;
            if (diagonal) {
                ASSERT_FALSE(isBlocked(a.x, b.y) || isBlocked(b.x, a.y)) << answer.seed;
            }
            cost += diagonal ? 14 : 10;
        }
        if (atGoal) {
            EXPECT_GE(cost, answer.cost) << answer.seed;
            ++reached;
        }

        // The physical query on the same maze reaches the same goals.
        const i32 fine = world->MakeTilePathQuery(2 * (sx + 1), 2 * (sy + 1), 2 * (gx + 1), 2 * (gy + 1),
                                                  kTileAttrCollision);
        while (!world->SolveTilePathQuery(fine, 256)) {
        }
        EXPECT_EQ(world->GetTilePathQueryCursorReverse(fine, 0) == (TilePoint{4 * (gx + 1), 4 * (gy + 1)}),
                  answer.reachable != 0)
            << answer.seed;
    }
    EXPECT_GT(reached, 150);
}

}  // namespace
