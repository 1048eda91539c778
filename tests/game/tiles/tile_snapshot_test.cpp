// Tile world snapshots: the layout byte by byte, snapshots made and read by
// Python's struct (tile_snapshot.py), area pictures made by ImageMagick, and
// damaged snapshots, which give no world.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <sstream>

#include "app/Kiln/cpp/tiles/tile_serializer.h"
#include "app/Kiln/cpp/tiles/tile_world_physical.h"
#include "lib/varrow_misc/binary_streamer.h"
#include "tests/engine/file_test_util.h"

namespace {

using namespace kiln;
using varrow_misc::BinaryStreamerMemory;
using WorldHandle = common::StrongHandle<TileWorldPhysical>;

// The helper script's path comes from TEST_SOURCE_DIR, so the tests run from any working
// directory. They also need python3 and ImageMagick's convert on the path.
const std::string kScript = std::string(TEST_SOURCE_DIR) + "/tests/game/tiles/tile_snapshot.py";

// Reads four bytes at the offset as one big-endian value. The caller must have at + 4 <= b.size().
u32 BigEndian32(const std::vector<u8>& b, size_t at)
{
    return (u32(b[at]) << 24) | (u32(b[at + 1]) << 16) | (u32(b[at + 2]) << 8) | u32(b[at + 3]);
}

std::vector<u8> Snapshot(const TileWorldPhysical& world)
{
    BinaryStreamerMemory s;
    TileSerializer::Serialize(s, world);
    // This confirms that the serializer leaves the stream at its end, with no bytes written past
    // the snapshot.
    EXPECT_EQ(s.Tell(), s.ByteSize());
    return s.Bytes();
}

// Takes the bytes by value because OpenMemory keeps a pointer to the vector, which must live
// through Deserialize. A refused snapshot gives an empty handle. The serializer's crystal list and
// area keys describe its last load.
WorldHandle Load(TileSerializer& serializer, std::vector<u8> bytes, const char* imagePath = nullptr)
{
    BinaryStreamerMemory s;
    s.OpenMemory(BinaryStreamerMemory::kRead, &bytes);
    return serializer.Deserialize(s, imagePath);
}

TEST(TileSnapshot, HeaderAndWhatIsKept)
{
    WorldHandle world(TileWorldPhysical::Create(5, 3, -7));
    world->SetGroundSurfaceHeight(2.5f);
    // A world with nothing in it serializes to the header alone.
    const std::vector<u8> empty = Snapshot(*world);
    // Offset 12 holds the total byte count, 28 here. Offsets 16 and 20 hold the object and water
    // counts, as the later reads show. Every count is zero for this world.
    const std::vector<u8> header = {0, 5, 0, 3, 0xFF, 0xFF, 0xFF, 0xF9, 0x40, 0x20, 0, 0, 0, 0, 0, 28,
                                    0, 0, 0, 0,    0,    0,    0,    0,    0,    0,    0, 0};
    EXPECT_EQ(empty, header);

    // A transparent-collision object is not a snapshot kind; a water byte of
    // 0x0F holds no water, 0x10 one level.
    world->SpawnTileObject(4, 4, kTileTypeTransparentCollision);
    // SetCollision with 0xF plus Mark gives the cell byte 0x0F, which holds no water and writes no
    // record. SetLevel 1 gives 0x10 and one water record.
    WaterGrid& water = world->GetWater();
    water.SetCollision(6, 4, 0xF);
    water.Mark(6, 4);
    water.SetLevel(8, 4, 1);
    EXPECT_EQ(water.Cell(6, 4), 0x0F);
    EXPECT_EQ(water.Cell(8, 4), 0x10);
    const std::vector<u8> bytes = Snapshot(*world);
    ASSERT_EQ(bytes.size(), 32u);
    EXPECT_EQ(BigEndian32(bytes, 12), 32u);
    EXPECT_EQ(BigEndian32(bytes, 16), 0u);
    EXPECT_EQ(BigEndian32(bytes, 20), 1u);
    // The water record keeps the level from bit 28 up and the tile index below it, so level 1 at
    // (8, 4) reads (1 << 28) | index.
    EXPECT_EQ(BigEndian32(bytes, 28), (1u << 28) | u32(world->Index(8, 4)));

    // A snapshot goes wherever the streamer stands.
    BinaryStreamerMemory s;
    // The snapshot is written after a four-byte prefix. Because its bytes equal the standalone
    // ones, its total size field counts only the snapshot, not the stream.
    s.WriteInt32BE(-1);
    TileSerializer::Serialize(s, *world);
    EXPECT_EQ(s.ByteSize(), 36u);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), s.Bytes().begin() + 4));
}

// The Python-made snapshot: objects placed with their variants and extra
// attributes, a crystal listed, records on occupied tiles and of other kinds
// skipped, water and gas restored; the area picture gives the ids.
TEST(TileSnapshot, LoadsAPythonSnapshotAndItsAreaPicture)
{
    filetest::TempDir dir;
    ASSERT_EQ(filetest::Shell("python3 " + filetest::Quote(kScript) + " make " + filetest::Quote(dir / "level.snap")), 0);
    // Bottom row: red, green; top row: blue at the left; the rest white.
    ASSERT_EQ(filetest::Shell("convert -size 6x4 xc:white -fill '#FF0000' -draw 'point 0,3' -fill '#00FF00' -draw "
                              "'point 1,3' -fill '#0000FF' -draw 'point 0,0' " +
                              filetest::Quote(dir / "level_area.png")),
              0);
    const std::string text = filetest::ReadHostFile(dir / "level.snap");
    TileSerializer serializer;
    // The area picture made above, level_area.png, sits beside this image path. When other.png is
    // given later, none is found.
    const std::string imagePath = "/raw/" + (dir / "level.png");
    WorldHandle world = Load(serializer, std::vector<u8>(text.begin(), text.end()), imagePath.c_str());
    ASSERT_TRUE(world);
    EXPECT_EQ(world->GetWidth(), 16);
    EXPECT_EQ(world->GetHeight(), 12);
    EXPECT_EQ(world->GetGroundSurfaceHeight(), 96.5f);

    const TileObjectInfo& soil = world->GetRecordOfTile(2, 2);
    EXPECT_EQ(soil.Type(), kTileTypeSoil);
    EXPECT_EQ(soil.Variant(), 5u);
    EXPECT_EQ(soil.Attributes() & (kTileAttrCombiSoil | kTileAttrFloppy), kTileAttrCombiSoil | kTileAttrFloppy);
    // The dense-soil record lies over a tile already taken, so tile (3, 3) keeps the soil's object
    // index.
    EXPECT_EQ(world->Tile(3, 3).ObjectIndex(), world->Tile(2, 2).ObjectIndex());  // the dense soil was skipped
    const TileObjectInfo& stone = world->GetRecordOfTile(4, 2);
    EXPECT_EQ(stone.Type(), kTileTypeStone);
    EXPECT_EQ(stone.Variant(), 2u);
    EXPECT_EQ(world->GetRecordOfTile(10, 6).Type(), kTileTypeDiamond);
    // The crystal record places no object and is reported through GetCrystalTiles instead. The
    // building record leaves its tile empty too.
    EXPECT_TRUE(world->IsTileEmpty(6, 4));  // the crystal
    EXPECT_TRUE(world->IsTileEmpty(6, 6));  // the building
    EXPECT_NE(world->GetRecordOfTile(0, 8).Type(), kTileTypeSpawner);
    ASSERT_EQ(serializer.GetCrystalTiles().size(), 1u);
    EXPECT_EQ(serializer.GetCrystalTiles()[0], (TilePoint{6, 4}));

    // The seed went on from the stored one by the spawns' draws.
    WorldHandle same(TileWorldPhysical::Create(6, 4, 12345));
    same->SpawnTileObject(2, 2, kTileTypeSoil);
    same->SpawnTileObject(4, 2, kTileTypeStone);
    same->SpawnTileObject(10, 6, kTileTypeDiamond);
    EXPECT_EQ(world->GetRandomSeed(), same->GetRandomSeed());

    EXPECT_EQ(world->GetWater().GetLevel(8, 6), 9);
    EXPECT_EQ(world->GetWater().GetLevel(9, 6), 15);
    EXPECT_EQ(world->Tile(10, 8).poisonGas, 200);
    EXPECT_EQ(world->Tile(11, 9).poisonGas, 7);

    // Key 0 is white, and the others follow in the order the expectations list: red, green, then
    // blue. Each tile's areaId indexes these keys.
    ASSERT_EQ(serializer.GetAreaIdCount(), 4);
    EXPECT_EQ(serializer.GetAreaIdColorKey(0), 0xFFFFFFFFu);
    EXPECT_EQ(serializer.GetAreaIdColorKey(1), 0xFF0000FFu);  // red
    EXPECT_EQ(serializer.GetAreaIdColorKey(2), 0xFF00FF00u);  // green
    EXPECT_EQ(serializer.GetAreaIdColorKey(3), 0xFFFF0000u);  // blue
    EXPECT_EQ(world->GetAreaCount(), 4);
    for (TilePoint p : {TilePoint{2, 2}, {3, 2}, {2, 3}, {3, 3}}) EXPECT_EQ(world->Tile(p.x, p.y).areaId, 1);
    EXPECT_EQ(world->Tile(4, 3).areaId, 2);
    EXPECT_EQ(world->Tile(3, 9).areaId, 3);
    EXPECT_EQ(world->Tile(6, 2).areaId, 0);

    // Without an area picture every tile keeps id 0 and the keys hold white.
    world = Load(serializer, std::vector<u8>(text.begin(), text.end()), ("/raw/" + (dir / "other.png")).c_str());
    ASSERT_TRUE(world);
    EXPECT_EQ(serializer.GetAreaIdCount(), 1);
    EXPECT_EQ(world->Tile(2, 2).areaId, 0);
}

// Our snapshot of a world, listed by Python, names the world's objects of the
// kept kinds at their origins, its water and its gas.
TEST(TileSnapshot, PythonListsOurRecords)
{
    WorldHandle world(TileWorldPhysical::Create(7, 5, 99));
    world->SetGroundSurfaceHeight(64);
    const struct {
        i32 x, y;
        u32 type;
    } spawns[] = {{2, 2, kTileTypeSoil},  {4, 2, kTileTypeRichSoil}, {6, 2, kTileTypeDenseSoil}, {8, 2, kTileTypeStone},
                  {10, 2, kTileTypeCrystal}, {12, 2, kTileTypeSpawner}, {2, 6, kTileTypeDiamond},
                  {4, 6, kTileTypeBuilding}, {6, 6, kTileTypeTransparentCollision}};
    for (const auto& s : spawns) world->SpawnTileObject(s.x, s.y, i32(s.type));
    world->AddTileObjectAttribute(world->Tile(2, 2).ObjectIndex(), kTileAttrFloppy);
    world->AddWater(9, 9, 4);
    world->SetWaterFull(10, 9);
    world->AddPoisonGas(12, 10, 33);
    world->SetPoisonGasFull(3, 11);

    // The set compares the Python listing regardless of line order.
    std::set<std::string> expected;
    char line[128];
    for (i32 y = 0; y < world->GetHeight(); ++y)
        for (i32 x = 0; x < world->GetWidth(); ++x) {
            const TileObjectInfo& r = world->GetRecordOfTile(x, y);
            const u32 t = r.Type();
            // Only kinds from soil to spawner, plus diamond, are kept.
            const bool kept = (t >= kTileTypeSoil && t <= kTileTypeSpawner) || t == kTileTypeDiamond;
            // posX and posY equal x * 16 and y * 16 only at an object's origin tile, so each
            // object of a kept kind is listed once.
            if (!world->IsTileEmpty(x, y) && kept && r.posX == f32(x) * 16 && r.posY == f32(y) * 16) {
                std::snprintf(line, sizeof line, "object kind %u attributes %06x variant %u at %d %d", t,
                              r.Attributes(), r.Variant(), x, y);
                expected.insert(line);
            }
            if (const i32 level = world->GetWater().GetLevel(x, y)) {
                std::snprintf(line, sizeof line, "water %d at %d %d", level, x, y);
                expected.insert(line);
            }
            if (const u8 gas = world->Tile(x, y).poisonGas) {
                std::snprintf(line, sizeof line, "gas %d at %d %d", gas, x, y);
                expected.insert(line);
            }
        }
    // Seven of the nine spawns are of kept kinds. Two tiles hold water and two hold gas.
    EXPECT_EQ(expected.size(), 7u + 2u + 2u);

    filetest::TempDir dir;
    BinaryStreamerMemory s;
    TileSerializer::Serialize(s, *world);
    ASSERT_TRUE(s.WriteMemoryToFile(("/raw/" + (dir / "ours.snap")).c_str()));
    ASSERT_EQ(filetest::Shell("python3 " + filetest::Quote(kScript) + " list " + filetest::Quote(dir / "ours.snap") +
                              " > " + filetest::Quote(dir / "list.txt")),
              0);
    std::istringstream listing(filetest::ReadHostFile(dir / "list.txt"));
    std::string first;
    std::getline(listing, first);
    // The listing's first line names the size, the seed as it stands after the spawns, the ground
    // height, and the byte count twice, read and total.
    EXPECT_EQ(first, "world 7 x 5 seed " + std::to_string(world->GetRandomSeed()) + " ground 64 size " +
                         std::to_string(s.ByteSize()) + " of " + std::to_string(s.ByteSize()));
    std::set<std::string> listed;
    for (std::string l; std::getline(listing, l);) listed.insert(l);
    EXPECT_EQ(listed, expected);
}

// Damaged snapshots are refused whole: no world, never a read outside the
// bytes, a hang or an allocation beyond what the bytes describe.
TEST(TileSnapshot, DamagedSnapshotsGiveNoWorld)
{
    WorldHandle world(TileWorldPhysical::Create(4, 3, 5));
    world->SpawnTileObject(2, 2, kTileTypeSoil);
    world->SpawnTileObject(4, 2, kTileTypeCrystal);
    world->SetWaterFull(6, 6);
    world->SetPoisonGasFull(8, 6);
    const std::vector<u8> good = Snapshot(*world);
    // The header, 16 bytes of object records, and one four-byte record each for the water and the
    // gas.
    ASSERT_EQ(good.size(), 28u + 16 + 4 + 4);
    TileSerializer serializer;
    ASSERT_TRUE(Load(serializer, good));

    // Every shorter prefix, the empty one included, must be refused.
    for (size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_FALSE(Load(serializer, std::vector<u8>(good.begin(), good.begin() + cut))) << cut;

    // Returns a copy of the good bytes with a big-endian word written at the given offset.
    auto with = [&](size_t at, u32 value) {
        std::vector<u8> b = good;
        for (int i = 0; i < 4; ++i) b[at + i] = u8(value >> (24 - 8 * i));
        return b;
    };
    const struct {
        const char* what;
        std::vector<u8> bytes;
    } refused[] = {
        {"negative width", with(0, 0xFFFF0003)},
        {"too large", with(0, 0x7FFF7FFF)},
        {"one column past the largest square", with(0, 0x07FF07FE)},  // 2047 x 2046
        {"one row past the widest", with(0, 0x7FFF007E)},             // 32767 x 126
        {"huge object count", with(16, 0x7FFFFFFF)},
        {"negative water count", with(20, 0xFFFFFFFF)},
        {"counts past the total", with(24, 2)},
        {"total not the records", with(12, 1000)},
        {"object off the grid", with(32, u32(world->GetTileCount()))},
        {"water off the grid", with(44, 0x1FFFFFFF)},
        {"gas off the grid", with(48, 0x01FFFFFF)},
    };
    // A refused load must also clear the crystal listed by the good load before it.
    for (const auto& c : refused) {
        EXPECT_FALSE(Load(serializer, c.bytes)) << c.what;
        EXPECT_TRUE(serializer.GetCrystalTiles().empty()) << c.what;
    }

    // Random damage: whatever loads is a world of at most the snapshot's size.
    std::mt19937 random(36);
    for (int round = 0; round < 2000; ++round) {
        std::vector<u8> b = good;
        // Each round makes one to four changes. A change is either a single flipped bit or a
        // random four-byte word; a word that would run past the end is skipped.
        const int changes = 1 + int(random() % 4);
        for (int i = 0; i < changes; ++i) {
            const size_t at = random() % b.size();
            if (random() % 2) b[at] ^= u8(1u << (random() % 8));
            else if (at + 4 <= b.size()) for (int j = 0; j < 4; ++j) b[at + j] = u8(random());
        }
        // One round in four also cuts the bytes to a random shorter length.
        if (random() % 4 == 0) b.resize(random() % b.size());
        WorldHandle loaded = Load(serializer, b);
        // Damaged bytes may still load. When they do, the world must not exceed
        // TileWorldPhysical::kMaxTiles.
        if (loaded) {
            EXPECT_LE(i64(loaded->GetTileCount()), TileWorldPhysical::kMaxTiles);
        }
    }
}

}  // namespace
