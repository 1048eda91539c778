// The tile interactor's sweep and ejection against small pictured worlds;
// every expected value is worked out by hand from the rules (a tile is 16
// units, a picture cell 32; see tile_fixture.h for the mapping).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/Kiln/cpp/physics/physics_tile_interactor.h"
#include "tests/game/physics/tile_fixture.h"

namespace {

using namespace kiln;
using physics_test::BuildTileFixture;
using physics_test::TileFixture;

// Ground: top face y 64. Wall: x 224..256, y 64..96. Platform: x 96..128,
// y 96..128 (object y 96, so it catches in row 7). Roof: x 160..192,
// y 128..160. E: an ejecting building at x 288..320 on the ground; o: ground
// owned by game object 40 at x 320..352.
const std::vector<std::string> kWorld = {
    "..........",
    "....#.....",
    "..=.......",
    "......#.E.",
    "#########o",
};

struct Interactor {
    explicit Interactor(const TileFixture& f) : env(new PhysicsEnvironment()), it(new PhysicsTileInteractor(env.Get()))
    {
        env->SetTileWorld(f.world.Get());
    }
    common::StrongHandle<PhysicsEnvironment> env;
    common::StrongHandle<PhysicsTileInteractor> it;
};

struct SweepCase {
    const char* name;
    Float4 p, d;
    Float4 size;
    u32 flags;       // PhysicsTileInteractor::Flags to set
    u32 passMask;
    i32 ignored;
    // Expected.
    f32 x, y, dx, dy;
    u32 collided;
    i32 wallNormal, groundNormal;
    f32 wallX, groundY, wallSpeed, groundSpeed;
    std::vector<CollidedTile> tiles;
};

constexpr u32 kKeep = PhysicsTileInteractor::kKeepHorizontalVelocity;
constexpr u32 kEscalator = PhysicsTileInteractor::kEscalatorGround;
constexpr u32 kDisabled = PhysicsTileInteractor::kDisabled;

TEST(TileSweep, SolversAndSettings)
{
    const TileFixture f = BuildTileFixture(kWorld);
    const Float4 box{10, 20, 0, 0};
    const std::vector<SweepCase> cases = {
        // Falling 10 onto the ground from a bottom edge at 70: 0.01 above the
        // top face, columns 5 and 6 of row 3 touched.
        {"fall", {100, 80}, {0, -10}, box, 0, 0, 1, 100, 80.0f + (64.0f - 70.0f + 0.01f), 0, 0, 8, -1, 2, 0, 64, 0,
         10, {{5, 3, 2}, {6, 3, 2}}},
        {"long fall", {100, 100}, {0, -40}, box, 0, 0, 1, 100, 100.0f + (64.0f - 90.0f + 0.01f), 0, 0, 8, -1, 2, 0,
         64, 0, 40, {{5, 3, 2}, {6, 3, 2}}},
        // Through the platform's column: the platform's top row becomes the
        // best and empties the list; the tiles found below it still join.
        {"fall past ground rows", {100, 150}, {0, -100}, box, 0, 0, 1, 100, 150.0f + (128.0f - 140.0f + 0.01f), 0, 0,
         8, -1, 2, 0, 128, 0, 100, {{6, 7, 2}, {6, 3, 2}, {6, 2, 2}}},
        {"left wall", {270, 80}, {-12, 0}, box, 0, 0, 1, 270.0f + (256.0f - 265.0f + 0.01f), 80, 0, 0, 1, 1, -1, 256,
         0, 12, 0, {{15, 4, 1}, {15, 5, 1}}},
        {"right wall", {210, 80}, {12, 0}, box, 0, 0, 1, 210.0f + (224.0f - 215.0f - 0.01f), 80, 0, 0, 2, 0, -1, 224,
         0, 12, 0, {{14, 4, 0}, {14, 5, 0}}},
        {"roof", {176, 110}, {0, 12}, box, 0, 0, 1, 176, 110.0f + (128.0f - 120.0f - 0.01f), 0, 0, 4, -1, 3, 0, 128,
         0, 12, {{10, 8, 3}, {11, 8, 3}}},
        // Horizontal first: the wall stops x, then the ground solver runs on
        // the box moved to the resolved x.
        {"into the corner", {216, 80}, {8, -12}, box, 0, 0, 1, 216.0f + (224.0f - 221.0f - 0.01f),
         80.0f + (64.0f - 70.0f + 0.01f), 0, 0, 10, 0, 2, 224, 64, 8, 12, {{14, 4, 0}, {14, 5, 0}, {13, 3, 2}}},
        {"platform from above", {112, 140}, {0, -6}, box, 0, 0, 1, 112, 140.0f + (128.0f - 130.0f + 0.01f), 0, 0, 8,
         -1, 2, 0, 128, 0, 6, {{6, 7, 2}, {7, 7, 2}}},
        {"platform from its own row", {112, 125}, {0, -6}, box, 0, 0, 1, 112, 119, 0, -6, 0, -1, -1, 0, 0, 0, 0, {}},
        {"pass-through mask", {100, 80}, {0, -10}, box, 0, kTileAttrCollisionL, 1, 100, 70, 0, -10, 0, -1, -1, 0, 0,
         0, 0, {}},
        {"owned ground", {336, 80}, {0, -10}, box, 0, 0, 1, 336, 80.0f + (64.0f - 70.0f + 0.01f), 0, 0, 8, -1, 2, 0,
         64, 0, 10, {{20, 3, 2}, {21, 3, 2}}},
        {"ignored owner", {336, 80}, {0, -10}, box, 0, 0, physics_test::kOwnedSolidOwner, 336, 70, 0, -10, 0, -1, -1,
         0, 0, 0, 0, {}},
        // Already inside the ground with ground behind the leading column:
        // x stays, the wall is still reported.
        {"embedded", {100, 48}, {-5, 0}, {20, 10}, 0, 0, 1, 100, 48, 0, 0, 1, 1, -1, 96, 0, 5, 0,
         {{5, 2, 1}, {5, 3, 1}}},
        // The bottom edge inside the ground's top row, nothing above: lifted on top.
        {"step up", {100, 72}, {0, -0.3f}, box, 0, 0, 1, 100, 72.0f + (64.0f - 62.0f + 0.01f), 0, 0, 8, -1, 2, 0, 64,
         0, 0.3f, {{5, 3, 2}, {6, 3, 2}}},
        {"keep horizontal velocity", {270, 80}, {-12, 0}, box, kKeep, 0, 1, 270.0f + (256.0f - 265.0f + 0.01f), 80,
         -12, 0, 1, 1, -1, 256, 0, 12, 0, {{15, 4, 1}, {15, 5, 1}}},
        {"escalator", {100, 80}, {0, -10}, box, kEscalator, 0, 1, 100, 80, 0, 0, 0, -1, -1, 0, 0, 0, 0, {}},
        {"escalator rising", {176, 110}, {0, 12}, box, kEscalator, 0, 1, 176, 110.0f + (128.0f - 120.0f - 0.01f), 0,
         0, 4, -1, 3, 0, 128, 0, 12, {{10, 8, 3}, {11, 8, 3}}},
        {"disabled", {100, 80}, {0, -10}, box, kDisabled, 0, 1, 100, 70, 0, -10, 0, -1, -1, 0, 0, 0, 0, {}},
        {"no displacement", {100, 80}, {0, 0}, box, 0, 0, 1, 100, 80, 0, 0, 0, -1, -1, 0, 0, 0, 0, {}},
        // Inside the ejecting building with the bottom edge in the ground:
        // one upward ejection puts it 0.01 above the ground.
        {"ejecting building", {304, 66}, {0, 0}, {10, 10}, 0, 0, 1, 304, 66.0f + (64.0f - 61.0f + 0.01f), 0, 0, 0, -1,
         -1, 0, 0, 0, 0, {}},
        // Inside it in mid air: no ejection grounds it, it stays where it went.
        {"ejecting building, no ground", {304, 75}, {0, -1}, {10, 10}, 0, 0, 1, 304, 74, 0, -1, 0, -1, -1, 0, 0, 0, 0,
         {}},
    };
    for (const SweepCase& c : cases) {
        SCOPED_TRACE(c.name);
        Interactor i(f);
        i.it->SetSize(c.size.x, c.size.y);
        i.it->SetEnabled(!(c.flags & kDisabled));
        i.it->SetResolveVelocityX(!(c.flags & kKeep));
        i.it->SetCollidedEscalatorGround(c.flags & kEscalator);
        i.it->SetOnewayPass(-1, c.passMask);
        i.it->SetIgnoredGameObjectId(c.ignored);
        const auto& r = i.it->Sweep(c.p, c.d);
        EXPECT_EQ(r.position.x, c.x);
        EXPECT_EQ(r.position.y, c.y);
        EXPECT_EQ(r.displacement.x, c.dx);
        EXPECT_EQ(r.displacement.y, c.dy);
        EXPECT_EQ(i.it->GetCollidedFlags(), c.collided);
        EXPECT_EQ(i.it->GetWallNormalIndex(), c.wallNormal);
        EXPECT_EQ(i.it->GetGroundNormalIndex(), c.groundNormal);
        EXPECT_EQ(i.it->GetWallX(), c.wallX);
        EXPECT_EQ(i.it->GetGroundY(), c.groundY);
        EXPECT_EQ(i.it->GetWallSpeed(), c.wallSpeed);
        EXPECT_EQ(i.it->GetGroundSpeed(), c.groundSpeed);
        const auto& tiles = i.it->GetCollidedTiles();
        ASSERT_EQ(tiles.size(), c.tiles.size());
        for (size_t k = 0; k < tiles.size(); ++k) {
            EXPECT_EQ(tiles[k].x, c.tiles[k].x) << k;
            EXPECT_EQ(tiles[k].y, c.tiles[k].y) << k;
            EXPECT_EQ(tiles[k].edgeDirection, c.tiles[k].edgeDirection) << k;
        }
    }
}

TEST(TileSweep, ContactStateDescribesTheLastSweep)
{
    const TileFixture f = BuildTileFixture(kWorld);
    Interactor i(f);
    i.it->SetSize(10, 20);
    i.it->Sweep({100, 80}, {0, -10});
    EXPECT_TRUE(i.it->IsCollidedGround());
    i.it->Sweep({100, 120}, {0, -10});  // in the air
    EXPECT_FALSE(i.it->IsCollided());
    EXPECT_TRUE(i.it->GetCollidedTiles().empty());
    i.it->Sweep({100, 80}, {0, -10});
    i.it->SetCollidedEscalatorGround(true);
    i.it->ResetCollided();
    EXPECT_EQ(i.it->GetGroundNormalIndex(), -1);
    EXPECT_EQ(i.it->GetGroundY(), 0);
    EXPECT_TRUE(i.it->GetCollidedTiles().empty());
    // The escalator flag is the script's: reset leaves it, and it counts as ground.
    EXPECT_TRUE(i.it->IsCollidedGround());
    EXPECT_FALSE(i.it->IsCollided());
}

TEST(TileSweep, TileIndexSaturates)
{
    const f32 inf = std::numeric_limits<f32>::infinity();
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    struct Case {
        f32 v;
        i32 expected;
    } cases[] = {{nan, 0}, {inf, 23}, {-inf, 0}, {1e30f, 23}, {-1e30f, 0}, {-5, 0}, {17, 1}, {383.9f, 23}, {400, 23}};
    for (const Case& c : cases) EXPECT_EQ(TileIndexOf(c.v, 1.0f / 16, 23), c.expected) << c.v;
}

TEST(TileSweep, WithoutTileWorldEverythingMovesFreely)
{
    common::StrongHandle<PhysicsEnvironment> env(new PhysicsEnvironment());
    common::StrongHandle<PhysicsTileInteractor> it(new PhysicsTileInteractor(env.Get()));
    it->SetSize(10, 20);
    const auto& r = it->Sweep({5, 6}, {-100, -200});
    EXPECT_EQ(r.position.x, -95);
    EXPECT_EQ(r.position.y, -194);
    EXPECT_EQ(r.displacement.y, -200);
    EXPECT_FALSE(it->IsCollided());
    EXPECT_EQ(it->Eject({5, 6}, 3).y, 6);
    EXPECT_EQ(it->EjectToGrounded({5, 6}, 8, 4).y, 6);
    EXPECT_FALSE(it->HasGrounded({5, 6}));
    EXPECT_FALSE(it->IsBlockedOnSide({5, 6}, 0));
    EXPECT_EQ(it->CalcWater({5, 6}), 0);
    EXPECT_EQ(it->CalcPoisonGas({5, 6}), 0);
    it->AddPoisonGas({5, 6}, 10);
    EXPECT_EQ(it->ScanDown(0, 5, kTileAttrCollisionU, -1), -1);
    const i32 slot = it->QueryTouchTileObjects({5, 6}, {});
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(PhysicsTileInteractor::GetQueriedCount(it->GetTouchSlot(slot)), 0);
    EXPECT_EQ(it->QueryAdjacentBuildings({5, 6}, {}, {1, 1}), 0);
    EXPECT_EQ(PhysicsTileInteractor::GetQueriedCount(it->GetAdjacentSlot(0, 3)), 0);
    EXPECT_EQ(it->FindQueriedHighest(it->GetAdjacentSlot(0, 3)), -1);
}

TEST(TileSweep, Scans)
{
    const TileFixture f = BuildTileFixture(kWorld);
    Interactor i(f);
    const PhysicsTileInteractor& it = *i.it;
    // Column 5 from row 10 down: the ground's top row.
    EXPECT_EQ(it.ScanDown(5, 10, kTileAttrCollisionU, -1), 3);
    EXPECT_EQ(it.ScanDown(5, 10, kTileAttrCollisionU, 8), 3);
    EXPECT_EQ(it.ScanDown(5, 10, kTileAttrCollisionU, 7), -1);
    // The start is clamped to the grid; the scan stops at its edge.
    EXPECT_EQ(it.ScanDown(5, 1000, kTileAttrCollisionU, 3), 13);  // the top margin
    EXPECT_EQ(it.ScanUp(5, -50, kTileAttrCollisionD, 1), 0);
    EXPECT_EQ(it.ScanRight(4, 5, kTileAttrCollisionL, -1), 14);
    EXPECT_EQ(it.ScanLeft(4, 13, kTileAttrCollisionR, 100), 1);
    EXPECT_EQ(it.ScanLeft(4, 13, kTileAttrCollisionR, 0), -1);
    EXPECT_EQ(it.ScanRight(-1, 5, kTileAttrCollisionL, -1), -1);  // a row outside the grid
    EXPECT_TRUE(it.IsBlockingTile(f.world->Index(5, 3), kTileAttrCollisionU));
    EXPECT_FALSE(it.IsBlockingTile(-1, kTileAttrCollisionU));
    EXPECT_FALSE(it.IsBlockingTile(f.world->GetTileCount(), kTileAttrCollisionU));
    // The platform has only its top side.
    EXPECT_TRUE(it.IsBlockingTile(f.world->Index(6, 7), kTileAttrCollisionU));
    EXPECT_FALSE(it.IsBlockingTile(f.world->Index(6, 7), kTileAttrCollisionD));
}

// Ejection and grounding: each case places a 20 x 10 (or wider) box by its
// position and checks the result.
TEST(TileEject, EjectionAndGrounding)
{
    const TileFixture f = BuildTileFixture({
        ".....",
        "#....",
        "#....",
        "#....",
        "#####",
    });
    Interactor i(f);
    PhysicsTileInteractor& it = *i.it;
    it.SetSize(20, 10);
    // Bottom edge at 61 inside the ground's top row: lifted 0.01 above 64.
    Float4 q = it.Eject({100, 66}, 3);
    EXPECT_EQ(q.x, 100);
    EXPECT_EQ(q.y, 66.0f + (64.0f - 61.0f + 0.01f));
    // Clear of the ground: unchanged; an unknown direction: unchanged.
    EXPECT_EQ(it.Eject({100, 80}, 3).y, 80);
    EXPECT_EQ(it.Eject({100, 66}, 7).y, 66);
    EXPECT_EQ(it.Eject({100, 66}, -1).y, 66);
    // Out of a wall on the left: the box's left edge leaves the wall's column.
    q = it.Eject({60, 80}, 0);
    EXPECT_EQ(q.x, 60.0f + (64.0f - 50.0f + 0.01f));
    // Out of the ground on the right side and at the top.
    q = it.Eject({92, 40}, 1);
    EXPECT_EQ(q.x, 92.0f - (102.0f - 96.0f + 0.01f));
    q = it.Eject({100, 40}, 2);
    EXPECT_EQ(q.y, 40.0f - (45.0f - 32.0f + 0.01f));

    // Grounded once ejected from the ground's top tile.
    const Float4 grounded = it.EjectToGrounded({100, 66}, 8, 4);
    EXPECT_EQ(grounded.y, 66.0f + (64.0f - 61.0f + 0.01f));
    EXPECT_TRUE(it.HasGrounded(grounded));
    // 0.025 above the ground is not grounded (0.02 or more), 0.01 is.
    EXPECT_FALSE(it.HasGrounded({100, 69.025f}));
    EXPECT_FALSE(it.HasGrounded({100, 69.5f}));
    EXPECT_TRUE(it.HasGrounded({100, 64.01f + 5}));
    // A bottom edge in row 0 never is.
    EXPECT_FALSE(it.HasGrounded({100, 5.005f}));
    // In the ground under the wall, 8 rows of solid tiles: not grounded after
    // 7 ejections, so 8 attempts give the box back where it was; a ninth
    // attempt finds it on top.
    it.SetSize(10, 10);
    EXPECT_EQ(it.EjectToGrounded({48, 37}, 8, 4).y, 37);
    EXPECT_EQ(it.EjectToGrounded({48, 37}, 8, 4).x, 48);
    EXPECT_NEAR(it.EjectToGrounded({48, 37}, 9, 4).y - 5, 160.01f, 1e-3f);
}

TEST(TileEject, EjectToGroundedSideways)
{
    // A grounded box whose left side is in a wall: ejected right until it is
    // clear, or, when 4 ejections all move it, left where it was grounded.
    {
        const TileFixture f = BuildTileFixture({
            "#....",
            "#####",
        });
        Interactor i(f);
        i.it->SetSize(20, 10);
        const Float4 p{60, 64.01f + 5};
        ASSERT_TRUE(i.it->HasGrounded(p));
        ASSERT_TRUE(i.it->IsBlockedOnSide(p, 0));
        const Float4 q = i.it->EjectToGrounded(p, 8, 4);
        EXPECT_EQ(q.x, 60.0f + (64.0f - 50.0f + 0.01f));
        EXPECT_EQ(q.y, p.y);
    }
    {
        const TileFixture f = BuildTileFixture({
            "###..",
            "#####",
        });
        Interactor i(f);
        i.it->SetSize(100, 10);
        const Float4 p{100, 64.01f + 5};  // x 50 .. 150: columns 3..9, free from 8
        ASSERT_TRUE(i.it->HasGrounded(p));
        const Float4 q = i.it->EjectToGrounded(p, 8, 4);
        EXPECT_EQ(q.x, 100);
        EXPECT_EQ(q.y, p.y);
        // The fifth ejection clears the wall's last column, and only a sixth
        // that no longer moves the box gives the cleared position.
        EXPECT_EQ(i.it->EjectRepeated(p, 0, 5).x, 100);
        EXPECT_NEAR(i.it->EjectRepeated(p, 0, 6).x - 50, 128.01f, 1e-3f);
        EXPECT_EQ(i.it->EjectRepeated(p, 0, 0).x, 100);
    }
    {
        // Blocked on both sides: it goes on upwards, out of the shaft.
        const TileFixture f = BuildTileFixture({
            ".....",
            ".#.#.",
            ".#.#.",
            "#####",
        });
        Interactor i(f);
        i.it->SetSize(40, 10);
        const Float4 p{112, 64.01f + 5};  // x 92 .. 132: columns 5..8
        ASSERT_TRUE(i.it->HasGrounded(p));
        ASSERT_TRUE(i.it->IsBlockedOnSide(p, 0));
        ASSERT_TRUE(i.it->IsBlockedOnSide(p, 1));
        const Float4 q = i.it->EjectToGrounded(p, 8, 4);
        EXPECT_NEAR(q.y - 5, 128.01f, 1e-3f);
        EXPECT_TRUE(i.it->HasGrounded(q));
        // Four ejections were needed: with three attempts it stays.
        EXPECT_EQ(i.it->EjectToGrounded(p, 4, 4).y, p.y);
    }
}

}  // namespace
