// The tile interactor's water and gas measures, box points and tile-object
// queries with their slots and readers.
#include <gtest/gtest.h>

#include "app/Kiln/cpp/physics/physics_tile_interactor.h"
#include "tests/game/physics/tile_fixture.h"

namespace {

using namespace kiln;
using physics_test::BuildTileFixture;
using physics_test::TileFixture;

struct World {
    explicit World(const std::vector<std::string>& picture)
        : f(BuildTileFixture(picture)), env(new PhysicsEnvironment()), it(new PhysicsTileInteractor(env.Get()))
    {
        env->SetTileWorld(f.world.Get());
    }
    TileFixture f;
    common::StrongHandle<PhysicsEnvironment> env;
    common::StrongHandle<PhysicsTileInteractor> it;
};

TEST(InteractorLiquids, WaterAndGas)
{
    // Water in x 32..64, dry beside it; gas in x 96..128.
    World s({"w.g."});
    PhysicsTileInteractor& it = *s.it;
    struct Case {
        const char* name;
        Float4 p, size;
        f32 water, gas;
    } cases[] = {
        {"dry", {80, 48}, {16, 16}, 0, 0},
        {"all wet", {48, 48}, {24, 24}, 1, 0},
        // One wet and one dry tile.
        {"half", {64, 40}, {16, 8}, 0.5f, 0},
        {"gas", {112, 48}, {24, 24}, 0, 1},
        // Two wet tiles of four.
        {"two of four", {64, 48}, {16, 16}, 0.5f, 0},
        // Wholly outside the grid: nothing counted.
        {"outside", {-500, -500}, {10, 10}, 0, 0},
    };
    for (const Case& c : cases) {
        it.SetSize(c.size.x, c.size.y);
        EXPECT_EQ(it.CalcWater(c.p), c.water) << c.name;
        EXPECT_EQ(it.CalcPoisonGas(c.p), c.gas) << c.name;
    }
    // Adding and erasing gas over the box's tiles.
    it.SetSize(24, 24);
    it.AddPoisonGas({80, 48}, 51);
    EXPECT_EQ(it.CalcPoisonGas({80, 48}), 0.2f);
    EXPECT_EQ(s.f.world->Tile(4, 2).poisonGas, 51);
    it.ErasePoisonGas({80, 48});
    EXPECT_EQ(it.CalcPoisonGas({80, 48}), 0);
}

TEST(InteractorLiquids, BoxPoints)
{
    World s({"...."});
    PhysicsTileInteractor& it = *s.it;
    it.SetSize(10, 20);
    it.SetOffset(1, 2);
    const Float4 p{100, 50};
    struct Case {
        const char* name;
        Float4 got;
        f32 x, y;
    } cases[] = {
        {"P00", it.CalcP00(p), 96, 42},      {"P01", it.CalcP01(p), 96, 62},
        {"P10", it.CalcP10(p), 106, 42},     {"P11", it.CalcP11(p), 106, 62},
        {"upper right", it.CalcCornerPos(p, 1, 2), 106, 62},
        {"lower left", it.CalcCornerPos(p, 0, 3), 96, 42},
        {"bottom middle", it.CalcEdgePos(p, 3), 101, 42},
        {"left middle", it.CalcEdgePos(p, 0), 96, 52},
        // An index outside 0..3 gives no offset on its axis.
        {"bad edge", it.CalcEdgePos(p, 4), 101, 52},
        {"bad corner", it.CalcCornerPos(p, -1, 2), 101, 62},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got.x, c.x) << c.name;
        EXPECT_EQ(c.got.y, c.y) << c.name;
    }
}

TEST(InteractorQueries, TouchSlotsAccumulateUntilCleared)
{
    // Building 2 of two tiles at x 32..96, ground below the picture.
    World s({"22.#"});
    PhysicsTileInteractor& it = *s.it;
    it.SetSize(16, 16);
    const i32 first = it.QueryTouchTileObjects({48, 48}, {0, 0});
    EXPECT_EQ(first, 0);
    // The box (x 40..56, y 40..56) lies in one tile object of the building.
    ASSERT_EQ(PhysicsTileInteractor::GetQueriedCount(it.GetTouchSlot(0)), 1);
    EXPECT_EQ(PhysicsTileInteractor::GetQueriedGameObjectId(it.GetTouchSlot(0), 0), 2);
    // A wider margin reaches the wall margin on the left and the second tile.
    const i32 second = it.QueryTouchTileObjects({48, 48}, {24, 0});
    EXPECT_EQ(second, 1);
    EXPECT_EQ(PhysicsTileInteractor::GetQueriedCount(it.GetTouchSlot(0)), 1);
    EXPECT_EQ(PhysicsTileInteractor::GetQueriedCount(it.GetTouchSlot(1)), 3);
    EXPECT_TRUE(PhysicsTileInteractor::AnyQueriedAnyAttributeOf(it.GetTouchSlot(1), kTileAttrTransparent));
    EXPECT_FALSE(PhysicsTileInteractor::AnyQueriedAnyAttributeOf(it.GetTouchSlot(0), kTileAttrTransparent));
    EXPECT_EQ(it.FindQueriedAnyAttributeOf(it.GetTouchSlot(1), kTileAttrBuilding), 1);
    // Buildings: once per game object.
    const i32 buildings = it.QueryTouchBuildings({64, 48}, {16, 0});
    EXPECT_EQ(PhysicsTileInteractor::GetQueriedCount(it.GetTouchSlot(buildings)), 1);
    EXPECT_EQ(PhysicsTileInteractor::GetQueriedCount(it.GetTouchSlot(it.QueryTouchBuildingTileObjects({64, 48}, {16, 0}))),
              2);

    // Type finders ask the environment's manager.
    EXPECT_EQ(it.FindQueriedGameObjectType(it.GetTouchSlot(0), 5), -1);  // no manager
    common::StrongHandle<GameObjectManager> manager(new GameObjectManager());
    common::StrongHandle<GameObject> object(new GameObject());
    manager->AddObject(object.Get());  // id 2
    object->SetType(5);
    s.env->SetGameObjectManager(manager.Get());
    EXPECT_EQ(it.FindQueriedGameObjectType(it.GetTouchSlot(1), 5), 1);
    EXPECT_EQ(it.FindQueriedGameObjectType(it.GetTouchSlot(1), 4), -1);

    it.ClearQuery();
    EXPECT_EQ(it.GetTouchSlotCount(), 0);
    EXPECT_EQ(it.QueryTouchTileObjects({48, 48}, {0, 0}), 0);
}

TEST(InteractorQueries, ReadersOutsideTheCountsFindNothing)
{
    World s({"22.#"});
    PhysicsTileInteractor& it = *s.it;
    it.SetSize(16, 16);
    it.QueryTouchTileObjects({48, 48}, {0, 0});
    it.QueryAdjacentTileObjects({48, 48}, {0, 0}, {1, 1});
    EXPECT_EQ(it.GetTouchSlot(1), nullptr);
    EXPECT_EQ(it.GetTouchSlot(-1), nullptr);
    EXPECT_EQ(it.GetAdjacentSlot(0, 4), nullptr);
    EXPECT_EQ(it.GetAdjacentSlot(0, -1), nullptr);
    EXPECT_EQ(it.GetAdjacentSlot(1, 0), nullptr);
    const TouchQuerySlot* none = nullptr;
    EXPECT_EQ(PhysicsTileInteractor::GetQueriedCount(none), 0);
    EXPECT_FALSE(PhysicsTileInteractor::AnyQueriedAnyAttributeOf(none, ~0u));
    EXPECT_EQ(PhysicsTileInteractor::GetQueriedTileObjectId(none, 0), -1);
    EXPECT_EQ(it.FindQueriedAnyAttributeOf(none, ~0u), -1);
    EXPECT_EQ(it.FindQueriedGameObjectType(none, 0), -1);
    EXPECT_EQ(it.FindQueriedHighest(none), -1);
    const TouchQuerySlot* slot = it.GetTouchSlot(0);
    EXPECT_EQ(PhysicsTileInteractor::GetQueriedTileObjectId(slot, 1), -1);
    EXPECT_EQ(PhysicsTileInteractor::GetQueriedGameObjectId(slot, -1), -1);
}

TEST(InteractorQueries, Adjacency)
{
    // Building 2 (four tiles, x 32..96), then a gap, then a blueprint at
    // x 128..160. The box (x 96.01..136.01, y 32.01..92.01) has its left and
    // bottom sides 0.01 from the building and the wall margin, so the strips
    // 0.02 beyond them fall in those.
    World s({
        "22.p",
        "22.p",
    });
    PhysicsTileInteractor& it = *s.it;
    it.SetSize(40, 60);
    const Float4 p{116.01f, 62.01f};
    const Float4 none{0, 0}, one{1, 1};

    const i32 buildings = it.QueryAdjacentBuildings(p, none, one);
    EXPECT_EQ(buildings, 0);
    // The left strip meets two of the building's tile objects: listed once.
    ASSERT_EQ(PhysicsTileInteractor::GetQueriedCount(it.GetAdjacentSlot(buildings, 0)), 1);
    EXPECT_EQ(PhysicsTileInteractor::GetQueriedGameObjectId(it.GetAdjacentSlot(buildings, 0), 0), 2);
    // The blueprint is not a building here.
    EXPECT_EQ(PhysicsTileInteractor::GetQueriedCount(it.GetAdjacentSlot(buildings, 1)), 0);

    const i32 objects = it.QueryAdjacentTileObjects(p, none, one);
    EXPECT_EQ(objects, 1);
    EXPECT_EQ(PhysicsTileInteractor::GetQueriedCount(it.GetAdjacentSlot(objects, 0)), 2);
    EXPECT_EQ(PhysicsTileInteractor::GetQueriedCount(it.GetAdjacentSlot(objects, 1)), 2);
    EXPECT_TRUE(PhysicsTileInteractor::AnyQueriedAnyAttributeOf(it.GetAdjacentSlot(objects, 1), kTileAttrBlueprint));
    // Listed bottom row first: the upper tile object is the highest.
    EXPECT_EQ(it.FindQueriedHighest(it.GetAdjacentSlot(objects, 0)), 1);
    // Below the box lies the wall margin: two objects side by side at the
    // same height, the first kept.
    ASSERT_EQ(PhysicsTileInteractor::GetQueriedCount(it.GetAdjacentSlot(objects, 3)), 2);
    EXPECT_EQ(it.FindQueriedHighest(it.GetAdjacentSlot(objects, 3)), 0);
    EXPECT_EQ(it.FindQueriedAnyAttributeOf(it.GetAdjacentSlot(objects, 1), kTileAttrBlueprint), 0);

    // Only sides that block from the box's side: the margin below has its
    // top side, the buildings none.
    const i32 collision = it.QueryAdjacentCollisionTileObjects(p, none, one);
    EXPECT_EQ(PhysicsTileInteractor::GetQueriedCount(it.GetAdjacentSlot(collision, 0)), 0);
    EXPECT_EQ(PhysicsTileInteractor::GetQueriedCount(it.GetAdjacentSlot(collision, 3)), 2);

    // A scale of 0 keeps the strip to the box's middle line; a margin moves it out.
    const i32 scaled = it.QueryAdjacentTileObjects(p, none, {0, 0});
    EXPECT_EQ(PhysicsTileInteractor::GetQueriedCount(it.GetAdjacentSlot(scaled, 0)), 1);
    const i32 far = it.QueryAdjacentTileObjects(p, {40, 0}, one);
    EXPECT_EQ(PhysicsTileInteractor::GetQueriedCount(it.GetAdjacentSlot(far, 0)), 2);
    EXPECT_EQ(PhysicsTileInteractor::GetQueriedGameObjectId(it.GetAdjacentSlot(far, 0), 0), 2);

    // The ignored game object's tiles are left out.
    it.SetIgnoredGameObjectId(2);
    it.ClearQuery();
    EXPECT_EQ(it.QueryAdjacentBuildings(p, none, one), 0);
    EXPECT_EQ(PhysicsTileInteractor::GetQueriedCount(it.GetAdjacentSlot(0, 0)), 0);
}

}  // namespace
