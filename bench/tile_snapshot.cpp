// Tile world snapshots: MB/s of writing the snapshot of a 500 x 300 world
// through a memory streamer, and of reading it back (building the world
// included). bench/tile_snapshot_struct.py packs and unpacks the same records
// with Python's struct for comparison.
#include <benchmark/benchmark.h>

#include "app/Kiln/cpp/tiles/tile_serializer.h"
#include "app/Kiln/cpp/tiles/tile_world_physical.h"
#include "lib/varrow_misc/binary_streamer.h"

namespace {

using namespace kiln;

// The world of tile_snapshot_struct.py: the lower 200 logical rows ground of
// five kinds in turn (every 37th tile a crystal), then 40 rows of water and
// 40 of gas above.
constexpr i32 kWidth = 500, kHeight = 300, kGroundRows = 200, kFluidRows = 40;
constexpr u32 kKinds[] = {kTileTypeSoil, kTileTypeRichSoil, kTileTypeDenseSoil, kTileTypeStone, kTileTypeDiamond};

common::StrongHandle<TileWorldPhysical> MakeWorld()
{
    common::StrongHandle<TileWorldPhysical> world(TileWorldPhysical::Create(kWidth, kHeight, 1));
    i32 n = 0;
    for (i32 y = 1; y <= kGroundRows; ++y)
        for (i32 x = 1; x <= kWidth; ++x, ++n)
            world->SpawnTileObject(2 * x, 2 * y, i32(n % 37 == 0 ? kTileTypeCrystal : kKinds[n % 5]));
    for (i32 y = 2 * (kGroundRows + 1); y < 2 * (kGroundRows + 1 + kFluidRows); ++y)
        for (i32 x = 2; x < 2 * (kWidth + 1); ++x) world->SetWaterFull(x, y);
    for (i32 y = 2 * (kGroundRows + 1 + kFluidRows); y < 2 * (kGroundRows + 1 + 2 * kFluidRows); ++y)
        for (i32 x = 2; x < 2 * (kWidth + 1); ++x) world->AddPoisonGas(x, y, 1 + (x + y) % 200);
    return world;
}

void BM_WriteSnapshot(benchmark::State& state)
{
    common::StrongHandle<TileWorldPhysical> world = MakeWorld();
    varrow_misc::BinaryStreamerMemory s;
    for (auto _ : state) {
        s.Seek(0);
        TileSerializer::Serialize(s, *world);
        benchmark::DoNotOptimize(s.Bytes().data());
    }
    state.SetBytesProcessed(i64(state.iterations()) * s.ByteSize());
    state.counters["bytes"] = double(s.ByteSize());
}
BENCHMARK(BM_WriteSnapshot)->Unit(benchmark::kMillisecond);

void BM_ReadSnapshot(benchmark::State& state)
{
    varrow_misc::BinaryStreamerMemory s;
    TileSerializer::Serialize(s, *MakeWorld());
    TileSerializer serializer;
    for (auto _ : state) {
        s.Seek(0);
        common::StrongHandle<TileWorldPhysical> world = serializer.Deserialize(s, nullptr);
        benchmark::DoNotOptimize(world.Get());
    }
    state.SetBytesProcessed(i64(state.iterations()) * s.ByteSize());
}
BENCHMARK(BM_ReadSnapshot)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
