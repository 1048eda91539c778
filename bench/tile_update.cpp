// The tile world's update jobs on a 100 x 60 and a 500 x 300 world (ground in
// the lower half over a stone floor, a lake in a pit of the surface, a cave
// full of gas): one tile-object job (gas passes, earth-connection search,
// handlers) and one water job (four passes over the marked ranges), against
// a plain sweep of every cell with the same water rule.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

#include "app/Kiln/cpp/tiles/tile_world_physical.h"

namespace {

using namespace kiln;

common::StrongHandle<TileWorldPhysical> MakeWorld(i32 w, i32 h)
{
    common::StrongHandle<TileWorldPhysical> world(TileWorldPhysical::Create(w, h, 7));
    const i32 ground = h / 2;  // logical rows of ground above the margin
    const i32 lakeX0 = w / 5, lakeX1 = w / 5 + w / 8, lakeDepth = ground / 4;
    const i32 caveX0 = w * 3 / 5, caveX1 = caveX0 + w / 6, caveY0 = ground / 4, caveY1 = ground / 2;
    for (i32 ly = 1; ly <= ground; ++ly)
        for (i32 lx = 1; lx <= w; ++lx) {
            const bool lake = lx >= lakeX0 && lx < lakeX1 && ly > ground - lakeDepth;
            const bool cave = lx >= caveX0 && lx < caveX1 && ly >= caveY0 && ly < caveY1;
            if (lake || cave) continue;
            const i32 type = ly <= 2 ? kTileTypeStone : (lx * 7 + ly * 3) % 11 == 0 ? kTileTypeDenseSoil
                                                                                 : kTileTypeSoil;
            world->SpawnTileObject(2 * lx, 2 * ly, type);
        }
    for (i32 y = 2 * (ground - lakeDepth + 1); y < 2 * (ground + 1); ++y)
        for (i32 x = 2 * lakeX0; x < 2 * lakeX1; ++x) world->SetWaterFull(x, y);
    for (i32 y = 2 * caveY0; y < 2 * caveY1; ++y)
        for (i32 x = 2 * caveX0; x < 2 * caveX1; ++x) world->SetPoisonGasFull(x, y);
    // Settle the first cycles and a few water passes.
    for (int i = 0; i < 8; ++i) {
        world->UpdateTileObjects();
        world->WaitUpdateTileObjects();
    }
    return world;
}

TileWorldPhysical& World(i64 w)
{
    static std::map<i64, common::StrongHandle<TileWorldPhysical>> worlds;
    auto& world = worlds[w];
    if (!world) world = MakeWorld(i32(w), i32(w * 3 / 5));
    return *world;
}

void BM_TileObjectJob(benchmark::State& state)
{
    TileWorldPhysical& world = World(state.range(0));
    for (auto _ : state) world.UpdateTileObjectsJob();
    state.counters["records"] = world.GetRecordCount();
}
BENCHMARK(BM_TileObjectJob)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_WaterJob(benchmark::State& state)
{
    TileWorldPhysical& world = World(state.range(0));
    for (auto _ : state)
        for (int i = 0; i < 4; ++i) world.UpdateWatersStep();
}
BENCHMARK(BM_WaterJob)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

// The same water rule swept over every inner cell, rows bottom to top,
// alternating the column direction a pass.
void FullSweep(u8* cells, i32 w, i32 h, bool ascending)
{
    auto give = [](i32& v, u8& n, u32 closed, i32 minLevel) {
        if (v >= minLevel && n < 0xF0 && v > n && (n & closed) != closed) {
            const i32 t = v - n > 32 ? 32 : 16;
            n = u8(n + t);
            v -= t;
        }
    };
    for (i32 y = 1; y < h - 1; ++y) {
        u8* row = cells + size_t(y) * size_t(w);
        for (i32 k = 1; k < w - 1; ++k) {
            const i32 x = ascending ? k : w - 1 - k;
            i32 v = row[x];
            if (v < 16) continue;
            u8& d = row[x - w];
            if (d < 0xF0 && (d & 0xC) != 0xC && (v > d || d < 0xC0)) {
                const i32 t = std::min(v - d > 32 ? 32 : 16, v & 0xF0);
                d = u8(d + t);
                v -= t;
            }
            if (v >= 48) {
                give(v, row[x - 1], 3, 0);
                give(v, row[x + 1], 3, 0);
            }
            give(v, row[x + w], 0xC, 96);
            if (v >= 16 && (v & 0xF) == 0xF) v -= 16;
            row[x] = u8(v);
        }
    }
}

void BM_FullSweepWater(benchmark::State& state)
{
    const TileWorldPhysical& world = World(state.range(0));
    const i32 w = world.GetWidth(), h = world.GetHeight();
    std::vector<u8> cells(world.GetWater().GetCells(), world.GetWater().GetCells() + size_t(w) * size_t(h));
    bool ascending = false;
    for (auto _ : state)
        for (int i = 0; i < 4; ++i) {
            FullSweep(cells.data(), w, h, ascending);
            ascending = !ascending;
        }
}
BENCHMARK(BM_FullSweepWater)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
