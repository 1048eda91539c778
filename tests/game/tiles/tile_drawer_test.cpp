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

#include <cstdio>
#include <cstring>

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
    ASSERT_EQ(drawer->GetWaterVertices().size(), 8u);
    const WaterVertex* q = drawer->GetWaterVertices().data();
    EXPECT_EQ(q[0].x, 96);
    EXPECT_EQ(q[0].y, 32);
    EXPECT_EQ(q[0].level, 1);
    // A surface tile of level 1: k = (1 - 2) / 5 clamps to 0, the quad is flat.
    EXPECT_EQ(q[1].y, 32);
    // Without a floor the quad fills the tile and has no foam.
    EXPECT_EQ(q[5].y, 5 * 16);
    ASSERT_EQ(drawer->GetFoamVertices().size(), 4u);
    EXPECT_FLOAT_EQ(drawer->GetFoamVertices()[0].y, 32 - 0.3f * 16);

    // A full column: every tile 255 from row 2 to row 5; the top one alone
    // gets foam, at the full tile height.
    Water(6, 2) = Water(6, 4) = 0;
    for (i32 y = 2; y <= 5; ++y) Water(8, y) = 255;
    Generate();
    EXPECT_EQ(drawer->GetWaterVertices().size(), 16u);
    ASSERT_EQ(drawer->GetFoamVertices().size(), 4u);
    EXPECT_FLOAT_EQ(drawer->GetFoamVertices()[1].y, 6 * 16);
    EXPECT_FLOAT_EQ(drawer->GetFoamVertices()[0].y, 6 * 16 - 0.3f * 16);
}

TEST_F(TileDrawerTest, GasAboveLevelSixMakesOneQuadWhoseAlphaReachesOneHalf) {
    world->Tile(5, 5).poisonGas = 6;
    Generate();
    EXPECT_TRUE(drawer->GetGasBatch().GetVertices().empty());
    world->Tile(5, 5).poisonGas = 7;
    world->Tile(7, 5).poisonGas = 255;
    Generate();
    const auto& v = drawer->GetGasBatch().GetVertices();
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
    ASSERT_EQ(drawer->GetTileVertices().size(), 4u);
    const TileVertex* t = drawer->GetTileVertices().data();
    EXPECT_EQ(t[0].x, 64);
    EXPECT_EQ(t[0].y, 64);
    EXPECT_EQ(t[2].x, 96);
    EXPECT_EQ(t[2].y, 96);
    EXPECT_EQ(t[0].z, f32(kTileTypeSoil));
    ASSERT_EQ(drawer->GetBumpVertices(0).size(), 4u);
    // 48-unit bump quads centred on the object's 32 units.
    EXPECT_FLOAT_EQ(drawer->GetBumpVertices(0)[0].x, 64 - 8);
    EXPECT_FLOAT_EQ(drawer->GetBumpVertices(0)[2].y, 64 - 8 + 48);
    const u32 edges = (world->GetTileObjectInfoSafe(soil).Attributes() >> 15) & 15;
    EXPECT_FLOAT_EQ(drawer->GetBumpVertices(0)[0].u, drawer->GetBumpRects()[edges].uMin);

    // Without edges: the tile quad stays, no bump quad.
    world->RemoveTileObjectAttribute(soil, kTileAttrEdge);
    Generate();
    EXPECT_EQ(drawer->GetTileVertices().size(), 4u);
    EXPECT_TRUE(drawer->GetBumpVertices(0).empty());
}

TEST_F(TileDrawerTest, AnObjectWhoseOriginLiesLeftOfTheViewIsStillDrawn) {
    world->SpawnTileObject(4, 4, kTileTypeStone);
    plexa2d::OrthoView right;
    right.SetViewport(0, 0, 100, 100);
    right.SetViewXY({80, 64}, {180, 164});  // starts at tile 5: the object's origin is tile 4
    Generate(right);
    ASSERT_EQ(drawer->GetTileVertices().size(), 4u);
    EXPECT_EQ(drawer->GetTileVertices()[0].x, 64);
    EXPECT_EQ(drawer->GetTileVertices()[2].x, 96);
    // Two tiles further left the object is out of the range.
    right.SetViewXY({112, 64}, {212, 164});
    Generate(right);
    EXPECT_TRUE(drawer->GetTileVertices().empty());
}

TEST_F(TileDrawerTest, ASecondGenerationInOneFrameChangesNothingEvenWithAnotherView) {
    world->SpawnTileObject(4, 4, kTileTypeStone);
    Generate();
    ASSERT_EQ(drawer->GetTileVertices().size(), 4u);
    plexa2d::OrthoView elsewhere;
    elsewhere.SetViewport(0, 0, 10, 10);
    elsewhere.SetViewXY({200, 150}, {210, 160});
    world->SpawnTileObject(8, 4, kTileTypeStone);
    drawer->GenerateVerticesInCamera(elsewhere);  // same frame
    EXPECT_EQ(drawer->GetTileVertices().size(), 4u);
    Generate(elsewhere);
    EXPECT_TRUE(drawer->GetTileVertices().empty());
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
    EXPECT_TRUE(empty->GetTileVertices().empty());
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
    const size_t vertices = drawer->GetTileVertices().size();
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
    EXPECT_EQ(std::memcmp(buffer->GetBytes().data(), drawer->GetTileVertices().data() + 16384, tail * sizeof(TileVertex)), 0);
}

}  // namespace
