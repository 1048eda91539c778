// The tile drawer's vertex lists: which tiles, objects, water, foam, gas and
// highlights of the visible range make quads, and the tables behind their
// texture coordinates.
#include <gtest/gtest.h>

#include "app/Kiln/cpp/tiles/tile_drawer.h"
#include "app/Kiln/cpp/tiles/tile_inside_decoration.h"
#include "engine/framework/app_services.h"
#include "engine/gfx/null/null_device.h"
#include "lib/tyx/vertex_array_spec.h"
#include "lib/varrow_misc/ortho_view.h"
#include "tests/tyx/null_device_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace kiln;

// A texture of a size, without storage.
struct SizedTexture : tyx::TextureObject {
    SizedTexture(i32 w, i32 h) : tyx::TextureObject(kTarget2D) {
        m_width = w;
        m_height = h;
    }
};

// A world of 6 x 4 playable logical tiles: physical tiles 0..15 across and
// 0..11 up, the outer ring of logical tiles the margin's walls.
class TileDrawerTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = TileWorldPhysical::Create(6, 4, 1);
        drawer = new TileDrawerPhysical();
        drawer->SetTileWorld(world.Get());
        view.SetViewport(0, 0, 256, 192);
        view.SetViewXY({0, 0}, {256, 192});  // the whole world
    }
    // A new application frame, then generation.
    void Generate(plexa2d::OrthoView& v) {
        framework::IncrementFrameCounter();
        drawer->GenerateVerticesInCamera(v);
    }
    void Generate() { Generate(view); }
    u8& Water(i32 x, i32 y) { return world->GetWater().Cell(x, y); }

    common::StrongHandle<TileWorldPhysical> world;
    common::StrongHandle<TileDrawerPhysical> drawer;
    plexa2d::OrthoView view;
};

TEST_F(TileDrawerTest, WaterBytesMakeQuadsFromTheFirstLevelAndFoamOnlyOnTheSurface) {
    // Row 2 lies on the margin's wall (row 1), whose collision bits make a floor.
    Water(4, 2) = 15;  // level 0 with every collision bit
    Water(6, 2) = 16;  // level 1
    Water(6, 4) = 16;  // level 1 over an empty tile: no surface
    Generate();
    const std::vector<WaterVertex> q = drawer->WaterVertices();
    ASSERT_EQ(q.size(), 8u);
    EXPECT_EQ(q[0].x, 96);
    EXPECT_EQ(q[0].y, 32);
    EXPECT_EQ(q[0].level, 1);
    // A surface tile of level 1: k = (1 - 2) / 5 clamps to 0, the quad is flat.
    EXPECT_EQ(q[1].y, 32);
    // Without a floor the quad fills the tile and has no foam.
    EXPECT_EQ(q[5].y, 5 * 16);
    ASSERT_EQ(drawer->FoamVertices().size(), 4u);
    EXPECT_FLOAT_EQ(drawer->FoamVertices()[0].y, 32 - 0.3f * 16);

    // A full column: every tile 255 from row 2 to row 5; the top one alone
    // gets foam, at the full tile height.
    Water(6, 2) = Water(6, 4) = 0;
    for (i32 y = 2; y <= 5; ++y) Water(8, y) = 255;
    Generate();
    EXPECT_EQ(drawer->WaterVertices().size(), 16u);
    const std::vector<PointVertex> foam = drawer->FoamVertices();
    ASSERT_EQ(foam.size(), 4u);
    EXPECT_FLOAT_EQ(foam[1].y, 6 * 16);
    EXPECT_FLOAT_EQ(foam[0].y, 6 * 16 - 0.3f * 16);
}

TEST_F(TileDrawerTest, GasAboveLevelSixMakesOneQuadWhoseAlphaReachesOneHalf) {
    world->Tile(5, 5).poisonGas = 6;
    Generate();
    EXPECT_TRUE(drawer->GasVertices().empty());
    world->Tile(5, 5).poisonGas = 7;
    world->Tile(7, 5).poisonGas = 255;
    Generate();
    const std::vector<WaveVertex> v = drawer->GasVertices();
    ASSERT_EQ(v.size(), 8u);
    EXPECT_FLOAT_EQ(v[4].texture[3], 0.5f);
    const f32 d = 1.0f - 7.0f / 255.0f;
    EXPECT_FLOAT_EQ(v[0].texture[3], (1 - d * d) * 0.5f);
    // Corners share the nudged position and differ in (z, w).
    EXPECT_EQ(v[0].position[0], v[2].position[0]);
    EXPECT_EQ(v[2].position[2], 1);
    EXPECT_EQ(v[2].position[3], 1);
    const Float4& e = drawer->GetGasBatch().GetWaves()[(5 * 16 + 5) % 1024];
    EXPECT_FLOAT_EQ(v[0].position[0], 5 * 16 + 32 * e.x);
}

TEST_F(TileDrawerTest, OnlyDrawnKindsMakeTileQuadsAndOnlyEdgesMakeBumpQuads) {
    drawer->SetBumpTextureSize(256, 256, 4, 4);
    // One soil object alone: every side an edge (bump layer 0); walls,
    // buildings and transparent collision make no quad.
    const u32 soil = world->SpawnTileObject(4, 4, kTileTypeSoil);
    world->SpawnTileObject(8, 4, kTileTypeBuilding);
    world->SpawnTileObject(8, 8, kTileTypeSupportBuilding);
    world->SpawnTileObject(12, 4, kTileTypeTransparentCollision);
    Generate();
    const std::vector<TileVertex> t = drawer->TileVertices();
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0].x, 64);
    EXPECT_EQ(t[0].y, 64);
    EXPECT_EQ(t[2].x, 96);
    EXPECT_EQ(t[2].y, 96);
    EXPECT_EQ(t[0].z, f32(kTileTypeSoil));
    const std::vector<TileVertex> bump = drawer->BumpVertices(0);
    ASSERT_EQ(bump.size(), 4u);
    // 48-unit bump quads centred on the object's 32 units.
    EXPECT_FLOAT_EQ(bump[0].x, 64 - 8);
    EXPECT_FLOAT_EQ(bump[2].y, 64 - 8 + 48);
    const u32 edges = (world->GetTileObjectInfoSafe(soil).Attributes() >> 15) & 15;
    EXPECT_FLOAT_EQ(bump[0].u, drawer->GetBumpRects()[edges].uMin);

    // Without edges: the tile quad stays, no bump quad.
    world->RemoveTileObjectAttribute(soil, kTileAttrEdge);
    Generate();
    EXPECT_EQ(drawer->TileVertices().size(), 4u);
    EXPECT_TRUE(drawer->BumpVertices(0).empty());
}

TEST_F(TileDrawerTest, AnObjectWhoseOriginLiesLeftOfTheViewIsStillDrawn) {
    world->SpawnTileObject(4, 4, kTileTypeStone);
    plexa2d::OrthoView right;
    right.SetViewport(0, 0, 100, 100);
    right.SetViewXY({80, 64}, {180, 164});  // starts at tile 5: the object's origin is tile 4
    Generate(right);
    ASSERT_EQ(drawer->TileVertices().size(), 4u);
    EXPECT_EQ(drawer->TileVertices()[0].x, 64);
    EXPECT_EQ(drawer->TileVertices()[2].x, 96);
    // Two tiles further left the object is out of the range.
    right.SetViewXY({112, 64}, {212, 164});
    Generate(right);
    EXPECT_TRUE(drawer->TileVertices().empty());
}

TEST_F(TileDrawerTest, ASecondGenerationInOneFrameChangesNothingEvenWithAnotherView) {
    world->SpawnTileObject(4, 4, kTileTypeStone);
    Generate();
    ASSERT_EQ(drawer->TileVertices().size(), 4u);
    plexa2d::OrthoView elsewhere;
    elsewhere.SetViewport(0, 0, 10, 10);
    elsewhere.SetViewXY({200, 150}, {210, 160});
    world->SpawnTileObject(8, 4, kTileTypeStone);
    drawer->GenerateVerticesInCamera(elsewhere);  // same frame
    EXPECT_EQ(drawer->TileVertices().size(), 4u);
    Generate(elsewhere);
    EXPECT_TRUE(drawer->TileVertices().empty());
}

template <class Vertex>
bool SameVertices(const std::vector<Vertex>& a, const std::vector<Vertex>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Vertex)) == 0);
}

// The frame is drawn as generation saw it (the world's update may run while
// the passes draw): changes to the world, to the tables, or another world,
// show from the next generation on.
TEST_F(TileDrawerTest, PassesDrawTheFrameAsGenerationSawIt) {
    common::StrongHandle<tyx::TextureObject> texture(new SizedTexture(256, 256));
    drawer->SetTexture(texture.Get(), 4, 4);
    drawer->SetTextureFrame(kTileTypeSoil, 0, 1, 1);
    drawer->SetBumpTextureSize(256, 256, 4, 4);
    const u32 soil = world->SpawnTileObject(4, 4, kTileTypeSoil);
    world->SetTileObjectVariant(soil, 0);
    Water(8, 2) = 0x5F;
    world->Tile(9, 7).poisonGas = 200;
    Generate();
    const auto tiles = drawer->TileVertices();
    const auto bumps = drawer->BumpVertices(0);
    const auto waters = drawer->WaterVertices();
    const auto foam = drawer->FoamVertices();
    const auto gas = drawer->GasVertices();
    ASSERT_EQ(tiles.size() + bumps.size() + waters.size() + foam.size() + gas.size(), 20u);

    world->KillTileObject(soil);
    Water(8, 2) = 0;
    world->Tile(9, 7).poisonGas = 0;
    drawer->SetTextureFrame(kTileTypeSoil, 0, 2, 2);
    drawer->SetBumpTextureSize(128, 128, 4, 4);
    EXPECT_TRUE(SameVertices(drawer->TileVertices(), tiles));
    EXPECT_TRUE(SameVertices(drawer->BumpVertices(0), bumps));
    EXPECT_TRUE(SameVertices(drawer->WaterVertices(), waters));
    EXPECT_TRUE(SameVertices(drawer->FoamVertices(), foam));
    EXPECT_TRUE(SameVertices(drawer->GasVertices(), gas));
    // A wider world: the quads keep their places in the one they came from.
    common::StrongHandle<TileWorldPhysical> wider(TileWorldPhysical::Create(20, 4, 1));
    drawer->SetTileWorld(wider.Get());
    EXPECT_TRUE(SameVertices(drawer->GasVertices(), gas));
    EXPECT_TRUE(SameVertices(drawer->WaterVertices(), waters));

    drawer->SetTileWorld(world.Get());
    const u32 again = world->SpawnTileObject(4, 4, kTileTypeSoil);
    world->SetTileObjectVariant(again, 0);
    Generate();
    ASSERT_EQ(drawer->TileVertices().size(), 4u);
    EXPECT_FLOAT_EQ(drawer->TileVertices()[0].u, drawer->GetTextureFrame(kTileTypeSoil, 0).uMin);
    EXPECT_NE(drawer->TileVertices()[0].u, tiles[0].u);
    EXPECT_TRUE(drawer->WaterVertices().empty());
    EXPECT_TRUE(drawer->GasVertices().empty());
}

TEST_F(TileDrawerTest, HighlightsOutlineLiveObjectsWithFourSegments) {
    const u32 id = world->SpawnTileObject(4, 4, kTileTypeStone);
    world->GetDirtyTiles().PushBack(id);
    world->GetDirtyTiles().PushBack(kInvalidTileObjectId);
    world->GetDirtyTiles().PushBack(999999);  // beyond the records: the empty record
    Generate();
    ASSERT_EQ(drawer->GetHighlightCount(), 8);
    const auto& h = drawer->GetHighlightVertices();
    EXPECT_EQ(h[1].y, 96);
    EXPECT_EQ(h[4].x, 96);
    drawer->Init();
    EXPECT_EQ(drawer->GetHighlightCount(), 0);
}

TEST_F(TileDrawerTest, FramesAreCellsInsetByFourTexelsAndBadSlotsAreRefused) {
    common::StrongHandle<tyx::TextureObject> texture(new SizedTexture(256, 128));
    drawer->SetTexture(texture.Get(), 4, 2);
    ASSERT_TRUE(drawer->SetTextureFrame(3, 2, 1, 1));
    const TexRect& r = drawer->GetTextureFrame(3, 2);
    EXPECT_FLOAT_EQ(r.uMin, 1 / 4.0f + 4 / 256.0f);
    EXPECT_FLOAT_EQ(r.uMax, 2 / 4.0f - 4 / 256.0f);
    EXPECT_FLOAT_EQ(r.vMin, 1 / 2.0f + 4 / 128.0f);
    for (auto [kind, variant] : {std::pair{13, 0}, {-1, 0}, {0, 15}, {0, -1}})
        EXPECT_FALSE(drawer->SetTextureFrame(kind, variant, 0, 0)) << kind << " " << variant;
    EXPECT_FALSE(drawer->SetBumpTexture(6, nullptr));
    EXPECT_FALSE(drawer->SetWaterTexture(3, nullptr));
    EXPECT_FALSE(drawer->DrawTilesBump(-1));
    EXPECT_FALSE(drawer->SetBumpTextureSize(256, 256, 0, 4));
}

TEST_F(TileDrawerTest, WithoutAWorldNothingIsGenerated) {
    common::StrongHandle<TileDrawerPhysical> empty(new TileDrawerPhysical());
    framework::IncrementFrameCounter();
    empty->GenerateVerticesInCamera(view);
    empty->GenerateGridVerticesInCamera(view);
    EXPECT_TRUE(empty->TileVertices().empty());
    EXPECT_TRUE(empty->GetGridVertices().empty());
    empty->DrawWaters();
    empty->DrawPoisonGases();
}

TEST_F(TileDrawerTest, GridListsOneSegmentPerColumnAndRowBoundary) {
    plexa2d::OrthoView small;
    small.SetViewport(0, 0, 64, 32);
    small.SetViewXY({32, 32}, {96, 64});  // tiles 1..6 across (one more left), 1..4 up
    drawer->GenerateGridVerticesInCamera(small);
    const auto& g = drawer->GetGridVertices();
    // Columns 1..7 and rows 1..5: 7 + 5 segments.
    ASSERT_EQ(g.size(), 24u);
    EXPECT_EQ(g[0].x, 16);
    EXPECT_EQ(g[0].y, 16);
    EXPECT_EQ(g[1].y, 80);
    EXPECT_EQ(g[14].x, 16);
    EXPECT_EQ(g[15].x, 112);
}

TEST_F(TileDrawerTest, ViewsWithoutAFiniteExtentDrawNothingAndHugeOnesTheWholeWorld) {
    const u32 stone = world->SpawnTileObject(4, 4, kTileTypeStone);
    world->SpawnTileObject(8, 6, kTileTypeSoil);
    Water(6, 2) = 16;
    world->GetDirtyTiles().PushBack(stone);
    Generate();
    drawer->GenerateGridVerticesInCamera(view);
    const size_t tiles = drawer->GetTileQuadCount(), water = drawer->GetWaterQuadCount();
    const size_t grid = drawer->GetGridVertices().size();
    ASSERT_GT(tiles, 0u);
    ASSERT_EQ(water, 1u);
    ASSERT_EQ(drawer->GetHighlightCount(), 8);

    const f32 nan = std::numeric_limits<f32>::quiet_NaN(), inf = std::numeric_limits<f32>::infinity();
    struct Case {
        const char* what;
        void (*place)(plexa2d::OrthoView&, f32, f32);
        bool drawsAll;  // false: nothing
    };
    const Case cases[] = {
        {"a new view (no viewport: NaN left and right)", [](plexa2d::OrthoView&, f32, f32) {}, false},
        {"SetViewX before a viewport (NaN height)",
         [](plexa2d::OrthoView& v, f32, f32) { v.SetViewX(100, {0, 0}); }, false},
        {"SetViewY before a viewport (NaN width)",
         [](plexa2d::OrthoView& v, f32, f32) { v.SetViewY(100, {0, 0}); }, false},
        {"NaN corners",
         [](plexa2d::OrthoView& v, f32 n, f32) {
             v.SetViewport(0, 0, 256, 192);
             v.SetViewXY({n, 0}, {256, n});
         },
         false},
        {"infinite corners",
         [](plexa2d::OrthoView& v, f32, f32 i) {
             v.SetViewport(0, 0, 256, 192);
             v.SetViewXY({-i, -i}, {i, i});
         },
         false},
        {"one infinite corner",
         [](plexa2d::OrthoView& v, f32, f32 i) {
             v.SetViewport(0, 0, 256, 192);
             v.SetViewXY({0, 0}, {i, 192});
         },
         false},
        // Corners the view's own sums keep finite (beyond +-1.7e38 its half
        // size overflows to infinity), far outside the world.
        {"corners of 1e38",
         [](plexa2d::OrthoView& v, f32, f32) {
             v.SetViewport(0, 0, 256, 192);
             v.SetViewXY({-1e38f, -1e38f}, {1e38f, 1e38f});
         },
         true},
        {"corners beyond the int range in tiles",
         [](plexa2d::OrthoView& v, f32, f32) {
             v.SetViewport(0, 0, 256, 192);
             v.SetViewXY({-4e10f, -4e10f}, {4e10f, 4e10f});
         },
         true},
    };
    for (const Case& c : cases) {
        plexa2d::OrthoView v;
        c.place(v, nan, inf);
        Generate(v);
        drawer->GenerateGridVerticesInCamera(v);
        EXPECT_EQ(drawer->GetTileQuadCount(), c.drawsAll ? tiles : 0u) << c.what;
        EXPECT_EQ(drawer->GetWaterQuadCount(), c.drawsAll ? water : 0u) << c.what;
        EXPECT_EQ(drawer->GetGridVertices().size(), c.drawsAll ? grid : 0u) << c.what;
        EXPECT_EQ(drawer->GetHighlightCount(), c.drawsAll ? 8 : 0) << c.what;
        EXPECT_EQ(drawer->GetHighlightVertices().size(), c.drawsAll ? 8u : 0u) << c.what;
    }
    // A sane view afterwards draws as before.
    Generate();
    EXPECT_EQ(drawer->GetTileQuadCount(), tiles);
}

// The view shows the rectangle between its corners whichever order they come
// in: a y-down camera placed from its top-left corner, a mirrored one and a
// negative zoom draw the tiles, water, gas and grid of the same rectangle
// (where the corners in the other order made a grid list of a wrapped size,
// and the game and gmrun ended with std::length_error).
TEST_F(TileDrawerTest, AViewWithItsCornersInTheOtherOrderDrawsTheSameRectangle) {
    world->SpawnTileObject(4, 4, kTileTypeStone);
    world->SpawnTileObject(8, 6, kTileTypeSoil);
    Water(6, 4) = 16;
    world->Tile(5, 5).poisonGas = 255;
    struct Lists {
        std::vector<TileVertex> tiles;
        std::vector<WaterVertex> water;
        std::vector<WaveVertex> gas;
        std::vector<PointVertex> grid;
    };
    auto draw = [&](plexa2d::OrthoView& v) {
        Generate(v);
        drawer->GenerateGridVerticesInCamera(v);
        return Lists{drawer->TileVertices(), drawer->WaterVertices(), drawer->GasVertices(), drawer->GetGridVertices()};
    };
    auto same = [](const auto& a, const auto& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0;
    };
    // Tiles 1..6 across and 2..5 up in order, and the same rectangle placed
    // every other way.
    plexa2d::OrthoView ordered;
    ordered.SetViewport(0, 0, 128, 96);
    ordered.SetViewXY({40, 40}, {100, 90});
    const Lists expected = draw(ordered);
    ASSERT_FALSE(expected.tiles.empty());
    ASSERT_FALSE(expected.water.empty());
    ASSERT_FALSE(expected.gas.empty());
    // Columns 1..7 and rows 1..6 of the grid: 7 + 6 segments.
    ASSERT_EQ(expected.grid.size(), 2u * (7 + 6));
    struct Case {
        const char* what;
        plexa2d::ViewVector a, b;
        f32 zoom;
    };
    const Case cases[] = {
        {"top-left corner first (y down)", {40, 90}, {100, 40}, 1},
        {"right corner first (mirrored)", {100, 40}, {40, 90}, 1},
        {"both reversed", {100, 90}, {40, 40}, 1},
        {"a zoom of -1", {40, 40}, {100, 90}, -1},
    };
    for (const Case& c : cases) {
        plexa2d::OrthoView v;
        v.SetViewport(0, 0, 128, 96);
        v.SetViewXY(c.a, c.b);
        v.SetNaviOffset(0, 0, c.zoom);
        const Lists got = draw(v);
        EXPECT_TRUE(same(got.tiles, expected.tiles)) << c.what;
        EXPECT_TRUE(same(got.water, expected.water)) << c.what;
        EXPECT_TRUE(same(got.gas, expected.gas)) << c.what;
        EXPECT_TRUE(same(got.grid, expected.grid)) << c.what;
    }
    // An empty view (both corners one point) and a reversed one wholly
    // outside the world draw what the point and the clamped edge draw.
    plexa2d::OrthoView point, pointOrdered, outside, outsideOrdered;
    for (plexa2d::OrthoView* v : {&point, &pointOrdered, &outside, &outsideOrdered}) v->SetViewport(0, 0, 128, 96);
    point.SetViewXY({64, 64}, {64, 64});
    pointOrdered.SetViewXY({64, 64}, {64, 64});
    outside.SetViewXY({1000, -500}, {900, -900});
    outsideOrdered.SetViewXY({900, -900}, {1000, -500});
    const Lists p = draw(point), po = draw(pointOrdered), o = draw(outside), oo = draw(outsideOrdered);
    EXPECT_TRUE(same(p.tiles, po.tiles) && same(p.grid, po.grid));
    EXPECT_TRUE(same(o.tiles, oo.tiles) && same(o.grid, oo.grid));
    EXPECT_EQ(o.grid.size(), 8u);  // the corner tile's four sides
}

// The y-down camera of an ordinary game: a 64 x 128 world seen from its
// top-left corner.
TEST(TileDrawerReversedViewTest, AYDownCameraOfAnOrdinaryWorldDrawsItsTiles) {
    common::StrongHandle<TileWorldPhysical> world = TileWorldPhysical::Create(64, 128, 1);
    common::StrongHandle<TileDrawerPhysical> drawer(new TileDrawerPhysical());
    drawer->SetTileWorld(world.Get());
    world->SpawnTileObject(4, 2, kTileTypeStone);
    plexa2d::OrthoView down, up;
    for (plexa2d::OrthoView* v : {&down, &up}) v->SetViewport(0, 0, 320, 180);
    down.SetViewXY({0, 100}, {80, 0});
    up.SetViewXY({0, 0}, {80, 100});
    framework::IncrementFrameCounter();
    drawer->GenerateVerticesInCamera(down);
    drawer->GenerateGridVerticesInCamera(down);
    const size_t tiles = drawer->GetTileQuadCount();
    const std::vector<PointVertex> grid = drawer->GetGridVertices();
    EXPECT_GE(tiles, 1u);
    // Columns 0..6 and rows 0..7: 7 + 8 segments.
    EXPECT_EQ(grid.size(), 2u * (7 + 8));
    framework::IncrementFrameCounter();
    drawer->GenerateVerticesInCamera(up);
    drawer->GenerateGridVerticesInCamera(up);
    EXPECT_EQ(drawer->GetTileQuadCount(), tiles);
    EXPECT_EQ(drawer->GetGridVertices().size(), grid.size());
}

TEST_F(TileDrawerTest, AFrameAtTheIntsLargestCellStaysFinite) {
    common::StrongHandle<tyx::TextureObject> texture(new SizedTexture(256, 128));
    drawer->SetTexture(texture.Get(), 4, 2);
    ASSERT_TRUE(drawer->SetTextureFrame(1, 1, 2147483647, 2147483647));
    const TexRect& r = drawer->GetTextureFrame(1, 1);
    EXPECT_FLOAT_EQ(r.uMax, 2147483648.0f / 4.0f - 4 / 256.0f);
    EXPECT_FLOAT_EQ(r.vMax, 2147483648.0f / 2.0f - 4 / 128.0f);
}

TEST(TileInsideDecorationTest, TheQuadMapsWorldToRepeatsAndTheViewportToScreenFractions) {
    plexa2d::OrthoView view;
    view.SetViewport(480, 270, 960, 540);
    view.SetViewXY({0, 0}, {96, 54});
    TileInsideDecoration decoration;
    decoration.SetScreenSize(1920, 1080);
    decoration.SetDecorationTextureSize(32, 16);
    decoration.SetDecorationTextureOffset(16, 2);
    TileInsideDecoration::Vertex q[4];
    decoration.MakeQuad(view, q);
    EXPECT_FLOAT_EQ(q[0].texture[0], 0.5f);
    EXPECT_FLOAT_EQ(q[0].texture[1], 0.125f);
    EXPECT_FLOAT_EQ(q[2].texture[0], 3.5f);
    EXPECT_FLOAT_EQ(q[2].texture[1], 3.5f);
    EXPECT_FLOAT_EQ(q[0].texture[2], 0.25f);
    EXPECT_FLOAT_EQ(q[2].texture[3], 0.75f);
    EXPECT_EQ(q[1].position[1], 54);
    // A viewport starting left of and below the screen maps its start to 0.
    view.SetViewport(-10, -10, 960, 540);
    decoration.MakeQuad(view, q);
    EXPECT_EQ(q[0].texture[2], 0);
    EXPECT_EQ(q[0].texture[3], 0);
}

}  // namespace

namespace {

class TileDrawerDeviceTest : public tyxtest::NullDeviceFixture {};

// A list longer than the device gets at once reaches it whole, in slices of
// whole quads that keep the device's vertex buffer one slice long.
TEST_F(TileDrawerDeviceTest, LongListsReachTheDeviceWholeInBoundedSlices) {
    BeginFrame(256, 192);
    common::StrongHandle<TileWorldPhysical> world(TileWorldPhysical::Create(100, 60, 1));
    for (i32 ly = 1; ly <= 60; ++ly)
        for (i32 lx = 1; lx <= 100; ++lx) world->SpawnTileObject(2 * lx, 2 * ly, kTileTypeSoil);
    common::StrongHandle<TileDrawerPhysical> drawer(new TileDrawerPhysical());
    drawer->SetTileWorld(world.Get());
    plexa2d::OrthoView view;
    view.SetViewport(0, 0, 256, 192);
    view.SetViewXY({0, 0}, {f32(world->GetWidth()) * 16, f32(world->GetHeight()) * 16});
    framework::IncrementFrameCounter();
    drawer->GenerateVerticesInCamera(view);
    const std::vector<TileVertex> tiles = drawer->TileVertices();
    const size_t vertices = tiles.size();
    ASSERT_EQ(vertices, 4u * 6000u);
    Log().clear();
    drawer->DrawTiles();
    size_t indices = 0, draws = 0;
    for (const std::string& line : Log()) {
        unsigned primitive = 0, first = 0, count = 0;
        if (std::sscanf(line.c_str(), "DrawIndexed %u %u %u", &primitive, &first, &count) != 3) continue;
        ++draws;
        indices += count;
        EXPECT_LE(count, 6u * 16384u / 4u);
    }
    EXPECT_EQ(indices, vertices / 4 * 6);
    EXPECT_EQ(draws, 2u);
    // The buffer holds one slice; the last one holds the list's tail.
    common::StrongHandle<tyx::VertexArraySpec> spec = tyx::GetStandardVertexArraySpec(27);
    auto* buffer = static_cast<orm::NullBuffer_c*>(spec->GetDynamicBuffer());
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->GetBytes().size(), 16384u * sizeof(TileVertex));
    const size_t tail = vertices - 16384;
    EXPECT_EQ(std::memcmp(buffer->GetBytes().data(), tiles.data() + 16384, tail * sizeof(TileVertex)), 0);
}

}  // namespace

namespace {

// Every list of a frame made at once, the plain way: each visible tile in
// row order appends its quads to the whole list of its pass. The drawer must
// hand the device exactly these bytes, however it goes about it.
struct WholeLists {
    std::vector<TileVertex> tiles, bumps[TileDrawerPhysical::kBumpLayers];
    std::vector<WaterVertex> waters;
    std::vector<PointVertex> foam;
    std::vector<WaveVertex> gas;
};

WholeLists MakeWholeLists(const TileWorldPhysical& w, const TileDrawerPhysical& drawer, f32 bumpSize) {
    WholeLists out;
    WaveQuadBatch gas;
    gas.Init();
    const f32 s = w.GetTileSize(), bumpOffset = (bumpSize - 32) / 2;
    const WaterGrid& water = w.GetWater();
    for (i32 r = 0; r < w.GetHeight(); ++r)
        for (i32 c = 0; c < w.GetWidth(); ++c) {
            const PhysicalTile& tile = w.Tile(c, r);
            const TileObjectInfo& o = w.GetTileObjectInfoSafe(tile.ObjectIndex());
            const u32 kind = o.Type();
            if (tile.ObjectIndex() != kInvalidTileObjectId && !o.IsFree() && o.TileX() == c && o.TileY() == r &&
                kind >= 3 && kind < 13 && kind != 9) {
                const TileTypeInfo& info = GetTileTypeInfo(kind);
                u32 variant = o.Variant();
                if (kind <= 5 && (info.classFlags & kTileClassFaller) && o.CrackStarted() && o.CrackCountdown() == 0)
                    variant = u32(info.variantCount) + o.CrackVariant();
                const TexRect& t = drawer.GetTextureFrame(i32(kind), std::min<i32>(i32(variant), 14));
                const f32 x0 = f32(c) * s, y0 = f32(r) * s, x1 = x0 + 2 * s, y1 = y0 + 2 * s, z = f32(kind);
                out.tiles.insert(out.tiles.end(), {{x0, y0, z, t.uMin, t.vMin},
                                                   {x0, y1, z, t.uMin, t.vMax},
                                                   {x1, y1, z, t.uMax, t.vMax},
                                                   {x1, y0, z, t.uMax, t.vMin}});
                const u32 edge = (o.Attributes() >> 15) & 15;
                if (info.bumpType >= 0 && edge != 0) {
                    const TexRect& b = drawer.GetBumpRects()[edge];
                    const f32 bx = x0 - bumpOffset, by = y0 - bumpOffset;
                    out.bumps[info.bumpType].insert(out.bumps[info.bumpType].end(),
                                                    {{bx, by, z, b.uMin, b.vMin},
                                                     {bx, by + bumpSize, z, b.uMin, b.vMax},
                                                     {bx + bumpSize, by + bumpSize, z, b.uMax, b.vMax},
                                                     {bx + bumpSize, by, z, b.uMax, b.vMin}});
                }
            }
            if (tile.poisonGas > 6) {
                const f32 d = 1.0f - f32(tile.poisonGas) / 255.0f;
                gas.AddWaveQuad(r * w.GetWidth() + c, (1.0f - d * d) * 0.5f, f32(c) * s, f32(r) * s, 0, 0, 0, 0);
            }
            const u32 cell = water.Cell(c, r);
            if (cell < 16) continue;
            const u32 above = r + 1 < w.GetHeight() ? water.Cell(c, r + 1) : 0;
            const u32 below = r > 0 ? water.Cell(c, r - 1) : 15;
            const f32 x0 = f32(c) * s, x1 = x0 + s, y0 = f32(r) * s, level = f32(cell >> 4);
            f32 top = y0 + s;
            if (above < 16 && ((below & 15) != 0 || below > cell) && (cell < 128 || (above & 15) == 0)) {
                top = y0 + std::clamp((level - 2.0f) / 5.0f, 0.0f, 1.0f) * s;
                out.foam.insert(out.foam.end(), {{x0, top - 0.3f * s}, {x0, top}, {x1, top}, {x1, top - 0.3f * s}});
            }
            out.waters.insert(out.waters.end(), {{x0, y0, level}, {x0, top, level}, {x1, top, level}, {x1, y0, level}});
        }
    out.gas = gas.GetVertices();
    return out;
}

template <class Vertex>
bool SameBytes(const std::vector<u8>& bytes, const std::vector<Vertex>& list) {
    return bytes.size() == list.size() * sizeof(Vertex) &&
           (list.empty() || std::memcmp(bytes.data(), list.data(), bytes.size()) == 0);
}

class TileDrawerStreamTest : public tyxtest::NullDeviceFixture {
protected:
    // A program pair of the game's shaders, loaded from its data folder.
    static void LoadPair(TileProgramPair& pair, const char* name) {
        const std::filesystem::path previous = std::filesystem::current_path();
        std::filesystem::current_path(std::string(TEST_SOURCE_DIR) + "/game");
        common::StrongHandle<cg_internal::VertexProgram> vp(new cg_internal::VertexProgram(nullptr));
        vp->Load((std::string("lib/kiln/cg/") + name + ".vpo").c_str());
        vp->parameters.matrices.emplace_back();
        cg_internal::SetParameterName(vp->parameters.matrices.back().name, "Mvp");
        vp->BindParameters();
        common::StrongHandle<cg_internal::FragmentProgram> fp(new cg_internal::FragmentProgram(nullptr));
        fp->Load((std::string("lib/kiln/cg/") + name + ".fpo").c_str());
        std::filesystem::current_path(previous);
        pair.SetVertex(vp.Get());
        pair.SetFragment(fp.Get());
    }

    // The bytes of the vertex buffer updates and the vertex counts of the
    // draws that one pass makes.
    template <class Pass>
    std::vector<u8> Uploads(Pass pass, std::vector<u32>* draws) {
        orm::NullDeviceContext_c& dc = *device->GetNullContext();
        dc.RecordUploads(true);
        dc.Uploads().clear();
        Log().clear();
        pass();
        dc.RecordUploads(false);
        for (const std::string& line : Log()) {
            unsigned primitive = 0, first = 0, count = 0;
            if (std::sscanf(line.c_str(), "DrawIndexed %u %u %u", &primitive, &first, &count) == 3)
                draws->push_back(count);
        }
        return std::move(dc.Uploads());
    }
};

// A world of many slices in every pass (objects of every kind with and without
// edges, water of every byte, gas of every level) drawn whole: each pass
// hands the device the bytes of its whole list, in order, in draws of at most
// a slice, every one but the last full.
TEST_F(TileDrawerStreamTest, EveryPassOfAWorldOfManySlicesReachesTheDeviceAsItsWholeList) {
    BeginFrame(256, 192);
    common::StrongHandle<TileWorldPhysical> world(TileWorldPhysical::Create(130, 80, 1));
    u32 seed = 12345;
    auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    const i32 kinds[] = {kTileTypeSoil, kTileTypeRichSoil, kTileTypeDenseSoil, kTileTypeStone,
                         kTileTypeCrystal, kTileTypeSpawner, kTileTypeDiamond, kTileTypeTransparentCollision,
                         kTileTypeBuilding};
    for (i32 ly = 1; ly <= 80; ++ly)
        for (i32 lx = 1; lx <= 130; ++lx)
            if (next() % 3 != 0) world->SpawnTileObject(2 * lx, 2 * ly, kinds[next() % std::size(kinds)]);
    for (i32 y = 0; y < world->GetHeight(); ++y)
        for (i32 x = 0; x < world->GetWidth(); ++x) {
            // Odd rows of water over even rows of collision bits: surfaces
            // of every level, and full tiles where the rules say so.
            world->GetWater().Cell(x, y) = u8(y % 2 ? next() : next() % 16);
            world->Tile(x, y).poisonGas = u8(next());
        }
    common::StrongHandle<TileDrawerPhysical> drawer(new TileDrawerPhysical());
    drawer->SetTileWorld(world.Get());
    common::StrongHandle<tyx::TextureObject> atlas(new SizedTexture(512, 256));
    drawer->SetTexture(atlas.Get(), 15, 13);
    for (i32 kind = 0; kind < TileDrawerPhysical::kKinds; ++kind)
        for (i32 variant = 0; variant < TileDrawerPhysical::kVariants; ++variant)
            drawer->SetTextureFrame(kind, variant, variant, kind);
    drawer->SetBumpTextureSize(256, 256, 4, 4);
    LoadPair(drawer->WaterPrograms(), "water");
    LoadPair(drawer->FoamPrograms(), "foam");
    LoadPair(drawer->GasPrograms(), "gas");
    plexa2d::OrthoView view;
    view.SetViewport(0, 0, 256, 192);
    view.SetViewXY({0, 0}, {f32(world->GetWidth()) * 16, f32(world->GetHeight()) * 16});
    framework::IncrementFrameCounter();
    drawer->GenerateVerticesInCamera(view);
    const WholeLists whole = MakeWholeLists(*world, *drawer, 48);

    auto check = [](const char* pass, const std::vector<u8>& bytes, const auto& list, const std::vector<u32>& draws) {
        SCOPED_TRACE(pass);
        ASSERT_GT(list.size(), 16384u) << "the world fills more than one slice";
        EXPECT_TRUE(SameBytes(bytes, list));
        ASSERT_EQ(draws.size(), (list.size() + 16383) / 16384);
        for (size_t i = 0; i + 1 < draws.size(); ++i) EXPECT_EQ(draws[i], 16384u / 4 * 6);
        EXPECT_EQ(draws.back(), (list.size() - 16384 * (draws.size() - 1)) / 4 * 6);
    };
    std::vector<u32> draws;
    std::vector<u8> bytes = Uploads([&] { drawer->DrawTiles(); }, &draws);
    check("tiles", bytes, whole.tiles, draws);
    for (i32 layer = 0; layer < TileDrawerPhysical::kBumpLayers; ++layer) {
        draws.clear();
        bytes = Uploads([&] { drawer->DrawTilesBump(layer); }, &draws);
        EXPECT_TRUE(SameBytes(bytes, whole.bumps[layer])) << "bump layer " << layer;
        EXPECT_EQ(draws.size(), (whole.bumps[layer].size() + 16383) / 16384) << "bump layer " << layer;
    }
    draws.clear();
    bytes = Uploads([&] { drawer->DrawWaters(); }, &draws);
    check("water", bytes, whole.waters, draws);
    draws.clear();
    bytes = Uploads([&] { drawer->DrawWatersFoam(); }, &draws);
    check("foam", bytes, whole.foam, draws);
    draws.clear();
    bytes = Uploads([&] { drawer->DrawPoisonGases(); }, &draws);
    check("gas", bytes, whole.gas, draws);
    // The drawer keeps four bytes a quad and a slice a format, never a list.
    const size_t quads = (whole.tiles.size() + whole.waters.size() + whole.gas.size()) / 4;
    size_t bumpQuads = 0;
    for (const auto& list : whole.bumps) bumpQuads += list.size() / 4;
    EXPECT_LE(drawer->GetHeldBytes(), 2 * 4 * (quads + bumpQuads) + 16384 * (20 + 12 + 8) + 32768 * 48);
}

}  // namespace
