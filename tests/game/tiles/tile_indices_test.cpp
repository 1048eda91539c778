// Tile lists: bounds, the derived ring, ground and wall lists, copies and
// OverlapAll.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "app/Kiln/cpp/tiles/tile_indices.h"

namespace {

using namespace kiln;

using Points = std::vector<TilePoint>;

// Pushes the points in the given order, so a list's entries match its input order; the derived
// lists below are compared element by element.
common::StrongHandle<TileIndices> MakeList(const Points& points)
{
    common::StrongHandle<TileIndices> list(new TileIndices());
    for (const TilePoint& p : points) list->PushBack(p.x, p.y);
    return list;
}

TEST(TileIndices, DerivedLists)
{
    // The expected ring, ground and walls are the exact entry sequences returned by
    // MakeEdgeIndices, MakeGroundIndices and MakeWallIndices, order included.
    struct Case {
        const char* name;
        Points entries, ring, ground, walls;
    };
    // For "single" at (5, 5) the ring holds the four side neighbours, (4, 5), (6, 5), (5, 6) and
    // (5, 4); ground is only (5, 4), the neighbour at y - 1; walls are the two at x ± 1. An empty
    // list gives three empty lists.
    const Case cases[] = {
        {"single", {{5, 5}}, {{4, 5}, {6, 5}, {5, 6}, {5, 4}}, {{5, 4}}, {{4, 5}, {6, 5}}},
        {"block",
         {{0, 0}, {1, 0}, {0, 1}, {1, 1}},
         {{-1, 0}, {0, -1}, {2, 0}, {1, -1}, {-1, 1}, {0, 2}, {2, 1}, {1, 2}},
         {{0, -1}, {1, -1}},
         {{-1, 0}, {2, 0}, {-1, 1}, {2, 1}}},
        {"gap",
         {{0, 0}, {2, 1}},
         {{-1, 0}, {1, 0}, {0, 1}, {0, -1}, {1, 1}, {3, 1}, {2, 2}, {2, 0}},
         {{0, -1}, {1, 2147483646}, {2, 0}},
         {{-1, 0}, {1, 0}, {1, 1}, {3, 1}}},
        {"empty", {}, {}, {}, {}},
        {"far apart",
         {{0, 0}, {1 << 30, 1 << 30}},
         {{-1, 0}, {1, 0}, {0, 1}, {0, -1}, {(1 << 30) - 1, 1 << 30}, {(1 << 30) + 1, 1 << 30}, {1 << 30, (1 << 30) + 1},
          {1 << 30, (1 << 30) - 1}},
         {},
         {}},
    };
    for (const Case& c : cases) {
        common::StrongHandle<TileIndices> list = MakeList(c.entries);
        // Vector equality makes order part of the check; the case name identifies which case
        // failed.
        EXPECT_EQ(list->MakeEdgeIndices()->GetEntries(), c.ring) << c.name;
        EXPECT_EQ(list->MakeGroundIndices()->GetEntries(), c.ground) << c.name;
        EXPECT_EQ(list->MakeWallIndices()->GetEntries(), c.walls) << c.name;
    }
}

TEST(TileIndices, RingOfWideListsAtTheIntLimits)
{
    // A long thin list over a box too large for a grid, and entries at the
    // ends of the int range (their neighbours beyond it are left out).
    common::StrongHandle<TileIndices> line = MakeList({{INT_MIN, 0}, {INT_MAX, 0}});
    const Points ring = line->MakeEdgeIndices()->GetEntries();
    // Neighbours outside the int range are dropped, so each end contributes three points instead
    // of four: no INT_MIN - 1 and no INT_MAX + 1.
    EXPECT_EQ(ring, (Points{{INT_MIN + 1, 0}, {INT_MIN, 1}, {INT_MIN, -1}, {INT_MAX - 1, 0}, {INT_MAX, 1}, {INT_MAX, -1}}));
    // Same ring from the grid and from the set.
    common::StrongHandle<TileIndices> shape(new TileIndices());
    // Fifty distinct points inside a 13 x 11 box, since 50 is below 13 x 11.
    for (i32 i = 0; i < 50; ++i) shape->PushBack((i * 7) % 13, (i * 5) % 11);
    common::StrongHandle<TileIndices> wide = shape->Duplicate();
    wide->PushBack(100000, 100000);
    Points a = shape->MakeEdgeIndices()->GetEntries();
    Points b = wide->MakeEdgeIndices()->GetEntries();
    ASSERT_GE(b.size(), 4u);
    // The isolated far point adds its four neighbours at the end of the ring; removing them must
    // leave exactly the ring of the compact shape.
    b.resize(b.size() - 4);
    EXPECT_EQ(a, b);
}

TEST(TileIndices, BoundsCopiesAndOverlap)
{
    common::StrongHandle<TileIndices> list = MakeList({{3, -2}, {-1, 4}});
    // The bounds are taken per axis from different entries; P01 pairs the minimum x with the
    // maximum y, and P10 pairs the maximum x with the minimum y.
    EXPECT_EQ(list->GetMin(), (TilePoint{-1, -2}));
    EXPECT_EQ(list->GetMax(), (TilePoint{3, 4}));
    EXPECT_EQ(list->GetP01(), (TilePoint{-1, 4}));
    EXPECT_EQ(list->GetP10(), (TilePoint{3, -2}));

    common::StrongHandle<TileIndices> moved = list->OffsetDuplicate(10, 20);
    EXPECT_EQ(moved->GetEntries(), (Points{{13, 18}, {9, 24}}));
    EXPECT_EQ(moved->GetMin(), (TilePoint{9, 18}));
    EXPECT_EQ(moved->GetMax(), (TilePoint{13, 24}));
    // Shifting the original list by (10, 20) lines it up with the moved copy entry for entry,
    // while a shift of (10, 21) does not.
    EXPECT_TRUE(TileIndices::OverlapAll({10, 20}, *list, {0, 0}, *moved));
    EXPECT_FALSE(TileIndices::OverlapAll({10, 21}, *list, {0, 0}, *moved));

    common::StrongHandle<TileIndices> empty(new TileIndices());
    common::StrongHandle<TileIndices> emptyMoved = empty->OffsetDuplicate(5, 5);
    // An empty list keeps its inverted sentinel bounds even after an offset.
    EXPECT_EQ(emptyMoved->GetMin(), (TilePoint{INT_MAX, INT_MAX}));
    EXPECT_EQ(emptyMoved->GetMax(), (TilePoint{INT_MIN, INT_MIN}));
    // Two empty lists overlap at any offsets, but an empty list never overlaps a non-empty one.
    EXPECT_TRUE(TileIndices::OverlapAll({1, 1}, *empty, {7, 7}, *emptyMoved));
    EXPECT_FALSE(TileIndices::OverlapAll({0, 0}, *empty, {0, 0}, *list));

    common::StrongHandle<TileIndices> copy = list->Duplicate();
    list->PushBack(50, 50);
    // The duplicate keeps its own entries and bounds, so the later push to the original changes
    // neither.
    EXPECT_EQ(copy->Size(), 2);
    EXPECT_EQ(copy->GetMax(), (TilePoint{3, 4}));
}

}  // namespace
