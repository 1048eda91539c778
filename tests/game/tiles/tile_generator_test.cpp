// Worlds generated from map pictures that ImageMagick paints: colour codes,
// usages, counters, ground height, lists and area pictures. A picture's
// bottom row is the world's first playable row.
#include <gtest/gtest.h>

#include "app/Kiln/cpp/tiles/tile_map_image.h"
#include "app/Kiln/cpp/tiles/tile_world_generator_texture.h"
#include "app/Kiln/cpp/tiles/tile_world_physical.h"
#include "tests/engine/file_test_util.h"

namespace {

using namespace kiln;
using Generator = TileWorldPhysicalGeneratorTexture;
using WorldHandle = common::StrongHandle<TileWorldPhysical>;

class MapPictures : public ::testing::Test {
protected:
    // Paints name.png: a w x h picture of the background with the given
    // ImageMagick drawing options; returns its virtual path.
    std::string Paint(const std::string& name, const std::string& size, const std::string& background,
                      const std::string& drawing = "")
    {
        const std::string file = dir / (name + ".png");
        EXPECT_EQ(filetest::Shell("convert -size " + size + " xc:'" + background + "' " + drawing + " " +
                                  filetest::Quote(file)),
                  0);
        return "/raw/" + file;
    }
    static std::string Point(const char* colour, int x, int y)
    {
        return std::string("-fill '") + colour + "' -draw 'point " + std::to_string(x) + "," + std::to_string(y) + "'";
    }

    filetest::TempDir dir;
    Generator generator;
};

i32 CountObjects(const TileWorldPhysical& world, u32 type)
{
    i32 n = 0;
    for (i32 y = 0; y < world.GetHeight(); ++y)
        for (i32 x = 0; x < world.GetWidth(); ++x) {
            const TileObjectInfo& r = world.GetRecordOfTile(x, y);
            if (!world.IsTileEmpty(x, y) && r.Type() == type && r.posX == f32(x) * 16 && r.posY == f32(y) * 16) ++n;
        }
    return n;
}

TEST_F(MapPictures, BlackMapIsSoilWithTheGroundOnTop)
{
    WorldHandle world = generator.Generate(Paint("black", "3x2", "black").c_str(), 7);
    ASSERT_TRUE(world);
    EXPECT_EQ(world->GetLogical().GetWidth(), 5);
    EXPECT_EQ(world->GetLogical().GetHeight(), 4);
    EXPECT_EQ(CountObjects(*world, kTileTypeSoil), 6);
    EXPECT_EQ(generator.GetStatistic(Generator::kStatSoil), 6);
    EXPECT_EQ(generator.GetGroundTileCount(), 6);
    EXPECT_EQ(world->GetGroundSurfaceHeight(), 96.0f);
    EXPECT_EQ(generator.GetAreaIdCount(), 1);
}

TEST_F(MapPictures, CrystalWaterAndTheRowOrder)
{
    // 4 x 3, white; red at the top left, blue at the bottom left.
    const std::string map = Paint("cw", "4x3", "white", Point("#FF0000", 0, 0) + " " + Point("#0000FF", 0, 2));
    WorldHandle world = generator.Generate(map.c_str(), 1);
    ASSERT_TRUE(world);
    ASSERT_EQ(generator.GetCrystalTiles().size(), 1u);
    EXPECT_EQ(generator.GetCrystalTiles()[0], (TilePoint{2, 6}));
    EXPECT_TRUE(world->IsTileEmpty(2, 6));
    for (i32 y = 0; y < world->GetHeight(); ++y)
        for (i32 x = 0; x < world->GetWidth(); ++x)
            EXPECT_EQ(world->GetWater().GetLevel(x, y), x >= 2 && x <= 3 && y >= 2 && y <= 3 ? 15 : 0) << x << " " << y;
    EXPECT_EQ(generator.GetStatistic(Generator::kStatCrystal), 1);
    EXPECT_EQ(generator.GetStatistic(Generator::kStatWater), 1);
    EXPECT_EQ(world->GetGroundSurfaceHeight(), (4 * 32) / 4.0f);  // the crystal's column: (2 + 2) x 32
}

// Colours as "#RRGGBB": the key 0xAABBGGRR is red RR, green GG, blue BB.
constexpr const char* kSoil = "#000000";
constexpr const char* kMatter = "#008040";
constexpr const char* kGas = "#FF00FF";
constexpr const char* kFloppy = "#004080";
constexpr const char* kBison = "#FF8000";
constexpr const char* kGroundMarker = "#FF80FF";
constexpr const char* kOffice = "#FFFF00";
constexpr const char* kPlayerSpawn = "#00FFFF";
constexpr const char* kBuzzsaw = "#C040FF";

TEST_F(MapPictures, GroundMarkerEnemyMatterGasAndFloppy)
{
    // 3 x 6: soil at the bottom right, the ground marker in row 4 from the
    // bottom, the enemy at the bottom left, matter, gas and a floppy above.
    const std::string map =
        Paint("mixed", "3x6", "white",
              Point(kSoil, 1, 5) + " " + Point(kSoil, 2, 5) + " " + Point(kGroundMarker, 0, 1) + " " +
                  Point(kBison, 0, 5) + " " + Point(kMatter, 1, 4) + " " + Point(kGas, 2, 4) + " " +
                  Point(kFloppy, 0, 4));
    WorldHandle world = generator.Generate(map.c_str(), 3);
    ASSERT_TRUE(world);
    EXPECT_EQ(world->GetGroundSurfaceHeight(), 192.0f);
    const Generator::PositionList& bison = generator.GetEnemySpawnPositions("EnemySausageBison");
    ASSERT_EQ(bison.size(), 1u);
    EXPECT_EQ(bison[0].x, 48.0f);
    EXPECT_EQ(bison[0].y, 48.0f);
    EXPECT_EQ(generator.GetEnemySpawnPositions("EnemyGasper").size(), 0u);
    EXPECT_EQ(generator.GetBuildingTiles("BuildingOffice").size(), 0u);
    EXPECT_EQ(world->GetRecordOfTile(4, 4).Type(), kTileTypeRichSoil);
    const TileObjectInfo& floppy = world->GetRecordOfTile(2, 4);
    EXPECT_EQ(floppy.Type(), kTileTypeDiamond);
    EXPECT_TRUE(floppy.HasAnyAttribute(kTileAttrFloppy));
    EXPECT_EQ(world->Tile(6, 4).poisonGas, 255);
    EXPECT_EQ(world->Tile(7, 5).poisonGas, 255);
    const i32 expected[Generator::kStatCount] = {2, 0, 1, 1, 0, 0, 1};
    for (i32 s = 0; s < Generator::kStatCount; ++s)
        EXPECT_EQ(generator.GetStatistic(Generator::Statistic(s)), expected[s]) << s;
    EXPECT_EQ(generator.GetGroundTileCount(), 4);

    // Usages: matter as soil, no gas, no enemies, floppies as soil; a kind
    // whose setting forbids it is not placed.
    generator.SetMatterUsage(0);
    generator.SetOxygenUsage(0);
    generator.SetEnemyUsage(0);
    generator.SetFloppyUsage(0);
    generator.SetTileObjectSettingEnabled(kTileTypeSoil, false);
    generator.SetTileObjectSettingEnabled(kTileTypeDenseSoil, false);
    generator.SetTileObjectSettingFallbackType(kTileTypeDenseSoil, 1);  // placed all the same
    world = generator.Generate(map.c_str(), 3);
    ASSERT_TRUE(world);
    EXPECT_TRUE(world->IsTileEmpty(4, 4));
    EXPECT_TRUE(world->IsTileEmpty(2, 4));
    EXPECT_EQ(world->Tile(6, 4).poisonGas, 0);
    EXPECT_EQ(generator.GetEnemySpawnPositions("EnemySausageBison").size(), 0u);
    EXPECT_EQ(generator.GetStatistic(Generator::kStatSoil), 4);
    EXPECT_EQ(generator.GetStatistic(Generator::kStatMatter), 0);
    EXPECT_EQ(generator.GetStatistic(Generator::kStatOxygen), 0);
    generator.SetTileObjectSettingEnabled(kTileTypeSoil, true);
    world = generator.Generate(map.c_str(), 3);
    EXPECT_EQ(world->GetRecordOfTile(4, 4).Type(), kTileTypeSoil);
    EXPECT_EQ(world->GetRecordOfTile(2, 4).Type(), kTileTypeSoil);
}

// Nine marker lists are sorted by column, keeping map order within one; the
// others keep map order. Building tiles add up over calls.
TEST_F(MapPictures, MarkerOrderAndBuildingsAddUp)
{
    // Spawns in the bottom two rows, buzzsaw items in the top two, both at
    // columns 0 and 2; an office in the middle.
    std::string drawing;
    for (int y : {0, 1, 2, 3})
        for (int x : {0, 2}) drawing += Point(y < 2 ? kBuzzsaw : kPlayerSpawn, x, y) + " ";
    const std::string map = Paint("markers", "3x4", "white", drawing + Point(kOffice, 1, 1));
    ASSERT_TRUE(generator.Generate(map.c_str(), 0));
    const std::vector<TilePoint> spawnsByColumn = {{2, 2}, {2, 4}, {6, 2}, {6, 4}};
    const std::vector<TilePoint> buzzsawsInMapOrder = {{2, 6}, {6, 6}, {2, 8}, {6, 8}};
    EXPECT_EQ(generator.GetMarkerTiles(Generator::kMarkerPlayerSpawn), spawnsByColumn);
    EXPECT_EQ(generator.GetMarkerTiles(Generator::kMarkerTutorialBuzzsawItem), buzzsawsInMapOrder);
    EXPECT_EQ(generator.GetBuildingTiles("BuildingOffice"), (std::vector<TilePoint>{{4, 6}}));
    ASSERT_TRUE(generator.Generate(map.c_str(), 0));
    EXPECT_EQ(generator.GetBuildingTiles("BuildingOffice").size(), 2u);
    EXPECT_EQ(generator.GetMarkerTiles(Generator::kMarkerPlayerSpawn).size(), 8u);
    EXPECT_EQ(generator.GetCrystalTiles().size(), 0u);
}

TEST_F(MapPictures, AreaPictures)
{
    // Three colours besides white; the gas pixel's tile gets no id while
    // gas is off.
    const std::string map = Paint("land", "4x2", "white", Point(kGas, 3, 0));
    Paint("land_area", "4x2", "white",
          Point("#FF0000", 0, 1) + " " + Point("#00FF00", 1, 1) + " " + Point("#FF0000", 2, 1) + " " +
              Point("#0000FF", 3, 0));
    WorldHandle world = generator.Generate(map.c_str(), 0);
    ASSERT_TRUE(world);
    ASSERT_EQ(generator.GetAreaIdCount(), 4);
    EXPECT_EQ(generator.GetAreaIdColorKey(1), 0xFF0000FFu);
    EXPECT_EQ(generator.GetAreaIdColorKey(2), 0xFF00FF00u);
    EXPECT_EQ(generator.GetAreaIdColorKey(3), 0xFFFF0000u);
    EXPECT_EQ(world->Tile(2, 2).areaId, 1);
    EXPECT_EQ(world->Tile(5, 3).areaId, 2);
    EXPECT_EQ(world->Tile(7, 2).areaId, 1);
    EXPECT_EQ(world->Tile(9, 5).areaId, 3);
    EXPECT_EQ(world->GetAreaCount(), 4);
    generator.SetOxygenUsage(0);
    world = generator.Generate(map.c_str(), 0);
    EXPECT_EQ(world->Tile(9, 5).areaId, 0);
    EXPECT_EQ(generator.GetAreaIdCount(), 3);

    // An area picture smaller than the map names only its own pixels.
    const std::string wide = Paint("wide", "4x2", "white");
    Paint("wide_area", "2x1", "#FF0000");
    world = generator.Generate(wide.c_str(), 0);
    EXPECT_EQ(world->Tile(2, 2).areaId, 1);
    EXPECT_EQ(world->Tile(4, 2).areaId, 1);
    EXPECT_EQ(world->Tile(6, 2).areaId, 0);
    EXPECT_EQ(world->Tile(2, 4).areaId, 0);
}

TEST_F(MapPictures, PictureFormats)
{
    // A colour-mapped TGA gives the same keys (written with its origin at the
    // top: ImageMagick's bottom-origin TGA rows run top first); 16-bit pixels
    // and a missing map give no world.
    const std::string file = dir / "mapped.tga";
    ASSERT_EQ(filetest::Shell("convert -size 2x2 xc:white -fill '#FF0000' -draw 'point 0,1' -orient TopLeft -type Palette " +
                              filetest::Quote(file)),
              0);
    WorldHandle world = generator.Generate(("/raw/" + file).c_str(), 0);
    ASSERT_TRUE(world);
    EXPECT_EQ(generator.GetCrystalTiles(), (std::vector<TilePoint>{{2, 2}}));

    // JPEG and PNG are told apart by their data, not their name: a PNG named
    // .jpg gives the PNG's world; a bitmap named .jpg gives none.
    Paint("named", "2x2", "white", Point("#FF0000", 1, 0));
    const std::string pngAsJpg = dir / "named.jpg";
    std::filesystem::copy_file(dir / "named.png", pngAsJpg);
    world = generator.Generate(("/raw/" + pngAsJpg).c_str(), 0);
    ASSERT_TRUE(world);
    EXPECT_EQ(generator.GetCrystalTiles(), (std::vector<TilePoint>{{4, 4}}));
    const std::string bmpAsJpg = dir / "bitmap.jpg";
    ASSERT_EQ(filetest::Shell("convert -size 2x2 xc:black bmp:" + filetest::Quote(bmpAsJpg)), 0);
    EXPECT_FALSE(generator.Generate(("/raw/" + bmpAsJpg).c_str(), 0));

    const std::string bmp16 = dir / "sixteen.bmp";
    ASSERT_EQ(filetest::Shell("convert -size 2x2 xc:black -define bmp:subtype=RGB565 " + filetest::Quote(bmp16)), 0);
    EXPECT_FALSE(generator.Generate(("/raw/" + bmp16).c_str(), 0));
    EXPECT_FALSE(generator.Generate(("/raw/" + (dir / "missing.png")).c_str(), 0));
    EXPECT_FALSE(generator.Generate(nullptr, 0));
}

TEST(AreaIds, PathAndTheLimitOfOneByte)
{
    AreaIdMap ids;
    EXPECT_EQ(ids.IdOf(0x00FFFFFF), 0);  // white, whatever its alpha
    for (u32 c = 1; c < 256; ++c) EXPECT_EQ(ids.IdOf(c), i32(c));
    EXPECT_EQ(ids.IdOf(0x123456), 0);  // the 257th colour
    EXPECT_EQ(ids.IdOf(0x7F000080), 128);
    EXPECT_EQ(ids.Colours().size(), 256u);

    EXPECT_EQ(AreaImagePath("/datacom/maps/map.tga"), "/datacom/maps/map_area.tga");
    EXPECT_EQ(AreaImagePath("a.b/map"), "a.b/map_area");
    EXPECT_EQ(AreaImagePath("map.x.png"), "map.x_area.png");
}

}  // namespace
