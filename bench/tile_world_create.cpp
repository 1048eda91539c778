// Creating and destroying an empty tile world: a 100 x 60 one, the 574 x 1022
// one (576 x 1024 logical tiles with the margin), the largest world there is
// and the tallest of that many tiles (its walls reach every row of the grid),
// as the constructor alone and as a header-only snapshot read (the 28 bytes
// that declare the world). BM_CreateWorldEagerly builds the same
// worlds the way every record and tile entry used to be made one by one, for
// the figure they are compared with.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "app/Kiln/cpp/tiles/tile_object_info.h"
#include "app/Kiln/cpp/tiles/tile_serializer.h"
#include "app/Kiln/cpp/tiles/tile_world_physical.h"
#include "lib/varrow_misc/binary_streamer.h"

namespace {

using namespace kiln;

// The largest playable height at a given width.
i32 LargestHeight(i32 w) { return i32(TileWorldPhysical::kMaxTiles / 4 / (i64(w) + 2)) - 2; }

void Sizes(benchmark::internal::Benchmark* b)
{
    b->Args({100, 60})->Args({574, 1022})->Args({2046, LargestHeight(2046)})->Args({126, LargestHeight(126)});
}

void BM_CreateWorld(benchmark::State& state)
{
    const i32 w = i32(state.range(0)), h = i32(state.range(1));
    for (auto _ : state) {
        common::StrongHandle<TileWorldPhysical> world(TileWorldPhysical::Create(w, h, 1));
        benchmark::DoNotOptimize(world->GetTiles());
    }
    state.counters["tiles"] = double(4 * (i64(w) + 2) * (i64(h) + 2));
}
BENCHMARK(BM_CreateWorld)->Apply(Sizes)->Unit(benchmark::kMillisecond);

// The storage the world used to fill at construction: a tile entry and a
// record for every tile, and the free slot stack, each made element by element.
void BM_CreateWorldEagerly(benchmark::State& state)
{
    const i32 w = i32(state.range(0)), h = i32(state.range(1));
    const size_t records = size_t(w + 2) * size_t(h + 2);
    for (auto _ : state) {
        std::unique_ptr<PhysicalTile[]> tiles(new PhysicalTile[4 * records]);
        std::vector<TileObjectInfo> objects(records);
        std::vector<u32> freeSlots;
        freeSlots.reserve(records);
        for (size_t i = records; i-- > 0;) freeSlots.push_back(u32(i));
        benchmark::DoNotOptimize(tiles.get());
        benchmark::DoNotOptimize(objects.data());
        benchmark::DoNotOptimize(freeSlots.data());
    }
}
BENCHMARK(BM_CreateWorldEagerly)->Apply(Sizes)->Unit(benchmark::kMillisecond);

void BM_ReadHeaderOnlySnapshot(benchmark::State& state)
{
    const i32 w = i32(state.range(0)), h = i32(state.range(1));
    std::vector<u8> bytes = {u8(w >> 8), u8(w), u8(h >> 8), u8(h), 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 28};
    bytes.resize(28, 0);
    TileSerializer serializer;
    for (auto _ : state) {
        std::vector<u8> copy = bytes;  // the streamer takes the bytes over
        varrow_misc::BinaryStreamerMemory s;
        s.OpenMemory(varrow_misc::BinaryStreamerMemory::kRead, &copy);
        common::StrongHandle<TileWorldPhysical> world = serializer.Deserialize(s, nullptr);
        if (!world) state.SkipWithError("the snapshot was refused");
        benchmark::DoNotOptimize(world.Get());
    }
}
BENCHMARK(BM_ReadHeaderOnlySnapshot)->Apply(Sizes)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
