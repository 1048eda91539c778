// What the snapshot writer writes, its reader reads back: random worlds (objects
// moved anywhere, sizes up to the largest) are written, read, and written
// again, and Python's struct (snapshot_round_trip.py) checks both snapshots
// against each other and against the world's own totals. Water the pass moves
// behind its sweep is swept again and kept by snapshots. Snapshot files are
// written whole or not at all.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <random>

#include "app/Kiln/cpp/tiles/tile_serializer.h"
#include "app/Kiln/cpp/tiles/tile_world_physical.h"
#include "lib/varrow_misc/binary_streamer.h"
#include "tests/engine/file_test_util.h"
#include "tests/engine/whole_file_check.h"

namespace {

using namespace kiln;
using varrow_misc::BinaryStreamerMemory;
using WorldHandle = common::StrongHandle<TileWorldPhysical>;

// Checks that the tile snapshot writer and reader agree. The first test builds 300 seeded random
// worlds, writes each with TileSerializer, reads it back and writes it again. It saves both byte
// streams and one manifest line per world for a Python script, whose only output must be "ok N
// snapshots". TotalWater and TotalGas sum per-tile amounts so totals can be compared before and
// after a round trip. The other tests pour water and check that it settles, that the water ranges
// cover it, and that it survives a snapshot.
i64 TotalWater(const TileWorldPhysical& world)
{
    const WaterGrid& w = world.GetWater();
    i64 total = 0;
    for (i32 i = 0; i < world.GetTileCount(); ++i) total += w.GetCells()[i] >> 4;
    return total;
}

// The gas total goes into the manifest, so the script can check it against the snapshot's gas
// bytes.
i64 TotalGas(const TileWorldPhysical& world)
{
    i64 total = 0;
    for (i32 i = 0; i < world.GetTileCount(); ++i) total += world.GetTiles()[i].poisonGas;
    return total;
}

// The vector is this function's own copy, and OpenMemory keeps a pointer to it, so the bytes stay
// alive for the whole Deserialize call.
WorldHandle Read(std::vector<u8> bytes, TileSerializer& serializer)
{
    BinaryStreamerMemory s;
    s.OpenMemory(BinaryStreamerMemory::kRead, &bytes);
    return serializer.Deserialize(s, nullptr);
}

void WriteBytes(const std::string& path, const std::vector<u8>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// These are the kinds spawned as objects; uniform(0, 6) picks one of the seven entries.
constexpr u32 kKept[] = {kTileTypeSoil, kTileTypeRichSoil, kTileTypeDenseSoil, kTileTypeStone,
                         kTileTypeCrystal, kTileTypeSpawner, kTileTypeDiamond};

TEST(SnapshotRoundTrip, RandomWorldsReadBackWhatWasWritten)
{
    filetest::TempDir dir;
    std::ofstream manifest(dir / "manifest.txt");
    // The fixed seed makes the same 300 worlds on every run, so the written and refused counts
    // checked at the end are stable.
    std::mt19937 rng(89);
    auto uniform = [&](i32 lo, i32 hi) { return std::uniform_int_distribution<i32>(lo, hi)(rng); };
    int written = 0, refused = 0;
    for (int n = 0; n < 300; ++n) {
        // Mostly small worlds; now and then the largest sides a snapshot holds and beyond.
        i32 w = uniform(0, 30), h = uniform(0, 20);
        // Every 50 worlds four edge cases run: exactly kMaxSide wide (must be written), one wider
        // (must be refused), kMaxSide or kMaxSide + 1 high, and 100000 wide.
        if (n % 50 == 7) w = TileSerializer::kMaxSide, h = uniform(0, 1);
        if (n % 50 == 17) w = TileSerializer::kMaxSide + 1, h = 0;
        if (n % 50 == 27) w = 1, h = TileSerializer::kMaxSide + uniform(0, 1);
        if (n % 50 == 37) w = 100000, h = 0;
        ASSERT_TRUE(TileWorldPhysical::IsValidSize(w, h));
        WorldHandle world(TileWorldPhysical::Create(w, h, uniform(-100000, 100000)));
        ASSERT_TRUE(world);
        TileWorldPhysical& a = *world;
        // W and H are what the world reports and drive the tile coordinates below. The requested w
        // and h decide whether a refusal is allowed.
        const i32 W = a.GetWidth(), H = a.GetHeight();
        a.SetGroundSurfaceHeight(f32(uniform(-50, 50)) * 0.5f);
        // Worlds below 200000 tiles get random objects, water and gas. Larger ones get exactly
        // four objects and no liquids.
        const bool small = i64(W) * H < 200000;
        std::vector<u32> ids;
        for (int k = small ? uniform(0, 25) : 4; k > 0 && W > 5 && H > 5; --k)
            ids.push_back(a.SpawnTileObject(uniform(2, W - 4), uniform(2, H - 4), i32(kKept[uniform(0, 6)])));
        // Objects moved anywhere SetTileObjectPos takes: in the grid, just
        // outside it, far off, not a number.
        const bool offGrid = uniform(0, 5) == 0;
        for (u32 id : ids) {
            if (uniform(0, 2) != 0) continue;
            // Positions run 16 units per tile, so x lies in 0.5 .. W * 16 - 0.5, inside the grid.
            f32 x = f32(uniform(0, W * 16 - 1)) + 0.5f, y = f32(uniform(0, H * 16 - 1)) + 0.25f;
            if (offGrid) {
                const f32 far[] = {-40.0f, -16.5f, f32(W * 16), 1e9f, -1e9f, std::numeric_limits<f32>::infinity()};
                (uniform(0, 1) ? x : y) = far[uniform(0, 5)];
            } else if (uniform(0, 9) == 0) {
                // One in-grid move in ten sets x to NaN. Such a world is not offGrid, so the check
                // below requires its snapshot to be written.
                x = std::numeric_limits<f32>::quiet_NaN();
            }
            a.SetTileObjectPos(id, x, y);
        }
        if (small && W > 2 && H > 2) {
            // Water goes only into cells 1 .. W - 2 and 1 .. H - 2, inside the outer ring. Gas may
            // go anywhere.
            for (int k = uniform(0, 30); k > 0; --k) a.AddWater(uniform(1, W - 2), uniform(1, H - 2), uniform(1, 15));
            for (int k = uniform(0, 30); k > 0; --k) a.AddPoisonGas(uniform(0, W - 1), uniform(0, H - 1), uniform(1, 300));
            // Up to 40 steps, so water is often caught partway through its movement.
            for (int k = uniform(0, 40); k > 0; --k) a.UpdateWatersStep();
        }
        const i64 water = TotalWater(a);
        BinaryStreamerMemory s;
        // A refused snapshot must leave the streamer empty. It may only happen when an object was
        // moved off the grid or a side exceeds kMaxSide.
        if (!TileSerializer::Serialize(s, a)) {
            EXPECT_EQ(s.ByteSize(), 0u) << "world " << n << ": a refused snapshot wrote bytes";
            EXPECT_TRUE(offGrid || w > TileSerializer::kMaxSide || h > TileSerializer::kMaxSide) << "world " << n;
            ++refused;
            continue;
        }
        // The converse: a side over kMaxSide must always be refused.
        EXPECT_FALSE(w > TileSerializer::kMaxSide || h > TileSerializer::kMaxSide) << "world " << n;
        TileSerializer serializer;
        // The serializer keeps what it read; its crystal tile count goes into the manifest.
        WorldHandle b = Read(s.Bytes(), serializer);
        ASSERT_TRUE(b) << "world " << n << ": the reader refused what the writer wrote";
        EXPECT_EQ(TotalWater(*b), water) << "world " << n;
        BinaryStreamerMemory again;
        ASSERT_TRUE(TileSerializer::Serialize(again, *b));
        WriteBytes(dir / ("a" + std::to_string(n) + ".bin"), s.Bytes());
        WriteBytes(dir / ("b" + std::to_string(n) + ".bin"), again.Bytes());
        // The fields are index, requested width and height, seed, water total, gas total and
        // crystal tile count.
        manifest << n << " " << w << " " << h << " " << a.GetRandomSeed() << " " << water << " " << TotalGas(a) << " "
                 << serializer.GetCrystalTiles().size() << "\n";
        ++written;
    }
    manifest.close();
    // Both thresholds prove that the written path and the refused path were each taken often
    // enough.
    EXPECT_GT(written, 150);
    EXPECT_GT(refused, 20);
    const std::string command = "python3 " + filetest::Quote(std::string(TEST_SOURCE_DIR) +
                                                           "/tests/game/tiles/snapshot_round_trip.py") +
                                " " + filetest::Quote(dir.path()) + " 2>&1";
    std::string out;
    // If popen fails, out stays empty and the final check fails.
    if (FILE* p = popen(command.c_str(), "r")) {
        char line[512];
        while (fgets(line, sizeof line, p)) out += line;
        pclose(p);
    }
    EXPECT_EQ(out, "ok " + std::to_string(written) + " snapshots\n");
}

// Five levels poured into an empty 4 x 4 world settle on the ground (water
// handed sideways behind the sweep is swept again), and a snapshot keeps all five.
TEST(SnapshotRoundTrip, WaterBehindTheSweepSettlesAndIsKept)
{
    WorldHandle world(TileWorldPhysical::Create(4, 4, 1));
    // A single pour of level 5, higher than the ground; 10 updates of 4 steps each let it spread
    // and fall.
    world->AddWater(5, 8, 5);
    const WaterGrid& water = world->GetWater();
    for (int update = 0; update < 10; ++update)
        for (int step = 0; step < 4; ++step) world->UpdateWatersStep();
    // Cell includes the collision bits, so a wall or floor below counts as support. Only water
    // over a truly empty cell fails.
    for (i32 y = 1; y < water.GetHeight(); ++y)
        for (i32 x = 0; x < water.GetWidth(); ++x)
            EXPECT_FALSE(water.GetLevel(x, y) > 0 && water.Cell(x, y - 1) == 0)
                << "water at (" << x << ", " << y << ") stands above an empty cell";
    EXPECT_EQ(TotalWater(*world), 5);
    BinaryStreamerMemory s;
    ASSERT_TRUE(TileSerializer::Serialize(s, *world));
    TileSerializer serializer;
    WorldHandle back = Read(s.Bytes(), serializer);
    ASSERT_TRUE(back);
    EXPECT_EQ(TotalWater(*back), 5);
}

// Over many random pours the pass never leaves water outside its ranges: the
// ranges alone find every level.
TEST(SnapshotRoundTrip, WaterRangesCoverEveryLevel)
{
    std::mt19937 rng(7);
    auto uniform = [&](i32 lo, i32 hi) { return std::uniform_int_distribution<i32>(lo, hi)(rng); };
    for (int n = 0; n < 200; ++n) {
        WorldHandle world(TileWorldPhysical::Create(uniform(1, 12), uniform(1, 12), n));
        const i32 W = world->GetWidth(), H = world->GetHeight();
        for (int k = uniform(1, 6); k > 0; --k) world->AddWater(uniform(2, W - 3), uniform(2, H - 3), uniform(1, 15));
        for (int step = uniform(1, 60); step > 0; --step) {
            world->UpdateWatersStep();
            const WaterGrid& water = world->GetWater();
            // Ranges are kept per parity. After every step, the current parity's rows and columns
            // must hold each cell with water.
            const int p = water.GetParity();
            for (i32 y = 0; y < H; ++y)
                for (i32 x = 0; x < W; ++x) {
                    if (water.GetLevel(x, y) == 0) continue;
                    const WaterGrid::RowRange& r = water.GetRowRange(y);
                    ASSERT_TRUE(y >= water.GetMinRow(p) && y <= water.GetMaxRow(p) && x >= r.minCol[p] &&
                                x <= r.maxCol[p])
                        << "world " << n << ": water at (" << x << ", " << y << ") is in no range";
                }
        }
    }
}

TEST(SnapshotRoundTrip, SnapshotFilesAreWrittenWhole)
{
    filetest::TempDir dir;
    const std::string path = dir / "world.bin";
    // The lambda varies the seed and water amount with v, so each write differs. It reports
    // success only when both serializing and writing the file succeed, and the && skips the file
    // write after a refused snapshot.
    wholefile::CheckInProcess(path, [&](int v) {
        WorldHandle world(TileWorldPhysical::Create(6, 4, v));
        world->AddWater(5, 5, v);
        BinaryStreamerMemory s;
        return TileSerializer::Serialize(s, *world) && s.WriteMemoryToFile(("/raw/" + path).c_str());
    });
}

}  // namespace
