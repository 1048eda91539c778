// The tile world's update jobs on a 100 x 60 and a 500 x 300 world (ground in
// the lower half over a stone floor, a lake in a pit of the surface, a cave
// full of gas): one tile-object job (gas passes, earth-connection search,
// handlers) and one water job (four passes over the marked ranges), against
// a plain sweep of every cell with the same water rule.
//
// BM_TileUpdate: whole updates (three tile-object jobs to one water job) of
// 100 x 100, 500 x 300 and 2000 x 1000 worlds holding the same fluid, and of
// one world holding 1, 2, 4 and 8 times as much: sealed stone caves full of
// gas and stone basins full of water, one of each per unit of fluid (side by
// side, in rows when the world is narrow); the arguments are the logical width
// and height, the number of units, the highest vector level the gas draws are
// sifted with (0 the compiler's baseline, 1 SSE4.1, 2 AVX2, 3 AVX-512; a
// level the processor lacks runs the best it has) and whether the job workers
// run the update and sift (1) or everything runs on the calling thread (0).
// BM_GeneratedWorldUpdate: whole updates of 100 x 100, 500 x 300 and 2000 x
// 1000 worlds that the map generator makes from a painted map picture (rolling
// ground, a small lake, a gas cave; atmosphere rows over everything above the
// mean ground height), after 40 updates have filled their sky with gas; by
// vector level and threading as above, and with the gas visits run in stripes
// over the workers as the world's size has them, never, or always (the last
// argument: -1, 0, 1). "skyGas" is the share of the tiles above the
// atmosphere line holding gas 255. BM_GeneratedWorldUpdateWithoutAtmosphere:
// the same with no atmosphere rows (the sky stays empty). BM_GasPasses: the
// gas passes alone of such worlds with a full sky, per draw.
//
// The gas passes draw about five random tiles per tile of the world whatever
// it holds: the counter "draws" gives them per update, and BM_GasSift times
// hashing and sifting them alone on one thread, for the same worlds; the rest
// of an update is the work on the fluid.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "app/Kiln/cpp/tiles/gas_visit_filter.h"
#include "bench/common/generated_world.h"
#include "app/Kiln/cpp/tiles/tile_world_physical.h"
#include "engine/core/job_manager.h"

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

// Sealed stone caves of 64 x 32 physical tiles full of gas and stone basins
// holding 96 x 24 cells of water, side by side above the floor.
common::StrongHandle<TileWorldPhysical> MakeFluidWorld(i32 w, i32 h, i32 units)
{
    common::StrongHandle<TileWorldPhysical> world(TileWorldPhysical::Create(w, h, 7));
    auto box = [&](i32 lx0, i32 ly0, i32 lx1, i32 ly1, bool roof) {
        for (i32 lx = lx0; lx <= lx1; ++lx) {
            world->SpawnTileObject(2 * lx, 2 * ly0, kTileTypeStone);
            if (roof) world->SpawnTileObject(2 * lx, 2 * ly1, kTileTypeStone);
        }
        for (i32 ly = ly0 + 1; ly < ly1 + (roof ? 0 : 1); ++ly) {
            world->SpawnTileObject(2 * lx0, 2 * ly, kTileTypeStone);
            world->SpawnTileObject(2 * lx1, 2 * ly, kTileTypeStone);
        }
    };
    const i32 perRow = std::max((w - 4) / 84, 1);
    for (i32 u = 0; u < units; ++u) {
        const i32 cx = 2 + (u % perRow) * 84, cy = 2 + (u / perRow) * 20;
        box(cx, cy, cx + 33, cy + 17, true);
        for (i32 y = 2 * (cy + 1); y < 2 * (cy + 17); ++y)
            for (i32 x = 2 * (cx + 1); x < 2 * (cx + 33); ++x) world->SetPoisonGasFull(x, y);
        const i32 bx = cx + 36;
        box(bx, cy, bx + 49, cy + 16, false);
        for (i32 y = 2 * (cy + 1); y < 2 * (cy + 13); ++y)
            for (i32 x = 2 * (bx + 1); x < 2 * (bx + 49); ++x) world->SetWaterFull(x, y);
    }
    for (int i = 0; i < 8; ++i) {
        world->UpdateTileObjects();
        world->WaitUpdateTileObjects();
    }
    return world;
}

// The gas draws of one tile-object update of a w x h logical world at the
// default rates.
i64 GasDraws(i64 w, i64 h)
{
    const i64 f = std::max<i64>(i64(f32(32 * (w + 2)) * f32(32 * (h + 2))) / (i64(1) << 20), 1);
    return i64(16384 + 4096 + 512) * f;
}

// The job manager of every benchmark here: a worker a processor, at most 8.
orm::JobManager_c& Workers()
{
    static orm::JobManager_c* manager = orm::JobManager_c::Create(1);
    return *manager;
}

// Times whole updates of the world on the given vector level, on the job
// workers or on the calling thread alone, and puts both in the counters.
void TimeUpdates(benchmark::State& state, TileWorldPhysical& world, i32 level, bool threaded)
{
    orm::JobManager_c& manager = Workers();
    GasVisitFilter::SetVectorLevelLimit(level);
    manager.SetThreaded(threaded);
    for (auto _ : state) {
        world.UpdateTileObjects();
        world.WaitUpdateTileObjects();
    }
    manager.SetThreaded(true);
    GasVisitFilter::SetVectorLevelLimit(GasVisitFilter::kBestLevel);
    state.counters["level"] = f64(std::min(level, GasVisitFilter::GetVectorLevel()));
    state.counters["workers"] = f64(threaded ? manager.GetWorkerCount() : 0);
}

void BM_TileUpdate(benchmark::State& state)
{
    static std::map<std::vector<i64>, common::StrongHandle<TileWorldPhysical>> worlds;
    const std::vector<i64> key{state.range(0), state.range(1), state.range(2)};
    auto& world = worlds[key];
    if (!world) world = MakeFluidWorld(i32(key[0]), i32(key[1]), i32(key[2]));
    TimeUpdates(state, *world, i32(state.range(3)), state.range(4) != 0);
    i64 gas = 0;
    for (i32 i = 0; i < world->GetTileCount(); ++i) gas += world->GetTiles()[i].poisonGas != 0;
    state.counters["gasTiles"] = f64(gas);
    state.counters["tiles"] = f64(world->GetTileCount());
    state.counters["draws"] = f64(GasDraws(key[0], key[1]));
}
BENCHMARK(BM_TileUpdate)
    ->ArgsProduct({{100}, {100}, {1}, {0, 1, 2, 3}, {0, 1}})
    ->ArgsProduct({{500}, {300}, {1}, {0, 1, 2, 3}, {0, 1}})
    ->ArgsProduct({{2000}, {1000}, {1}, {0, 1, 2, 3}, {0, 1}})
    ->ArgsProduct({{500}, {300}, {1, 2, 4, 8}, {3}, {0, 1}})
    ->ArgsProduct({{2000}, {1000}, {1, 2, 4, 8}, {1, 3}, {1}})
    ->Unit(benchmark::kMillisecond);

// A generated world of the benchmark's first two arguments, kept for the
// benchmarks after it; null (the benchmark skipped) without a map picture.
TileWorldPhysical* GeneratedWorld(benchmark::State& state, bool atmosphere)
{
    static std::map<std::vector<i64>, common::StrongHandle<TileWorldPhysical>> worlds;
    auto& world = worlds[{state.range(0), state.range(1), atmosphere}];
    if (!world) world = benchworld::Generate(i32(state.range(0)), i32(state.range(1)), 40, atmosphere);
    if (!world) state.SkipWithError("no map picture (ImageMagick's convert)");
    return world.Get();
}

// The gas visits in stripes over the workers as the world's size has them
// (-1), never (0), or down to the smallest update (1), for the length of a scope.
class StripingScope {
public:
    explicit StripingScope(i64 striped)
    {
        using S = TileWorldPhysical::GasStriping;
        TileWorldPhysical::SetGasStriping(striped < 0 ? S::kAutomatic : striped ? S::kAlways : S::kNever);
    }
    ~StripingScope() { TileWorldPhysical::SetGasStriping(TileWorldPhysical::GasStriping::kAutomatic); }
};

void GeneratedWorldUpdate(benchmark::State& state, bool atmosphere)
{
    TileWorldPhysical* world = GeneratedWorld(state, atmosphere);
    if (!world) return;
    {
        StripingScope striping(state.range(4));
        TimeUpdates(state, *world, i32(state.range(2)), state.range(3) != 0);
    }
    state.counters["striped"] = f64(state.range(4));
    const i32 line = world->CalcAveragePoisonGasAtmosphereHeight() + 1;
    i64 sky = 0, full = 0;
    for (i32 i = line * world->GetWidth(); i < world->GetTileCount(); ++i) {
        if (!world->IsTileEmpty(i % world->GetWidth(), i / world->GetWidth())) continue;
        ++sky;
        full += world->GetTiles()[i].poisonGas == 255;
    }
    state.counters["skyGas"] = sky ? f64(full) / f64(sky) : 0.0;
    state.counters["tiles"] = f64(world->GetTileCount());
}

void BM_GeneratedWorldUpdate(benchmark::State& state) { GeneratedWorldUpdate(state, true); }
BENCHMARK(BM_GeneratedWorldUpdate)
    ->ArgsProduct({{100}, {100}, {0, 3}, {1}, {-1}})
    ->ArgsProduct({{500}, {300}, {0, 1, 2, 3}, {0, 1}, {-1}})
    ->ArgsProduct({{2000}, {1000}, {0, 1, 2, 3}, {1}, {-1}})
    ->ArgsProduct({{500}, {300}, {0, 3}, {1}, {0, 1}})
    ->ArgsProduct({{2000}, {1000}, {3}, {1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The same worlds with the atmosphere switched off before their first
// update: the sky stays empty and only the cave holds gas.
void BM_GeneratedWorldUpdateWithoutAtmosphere(benchmark::State& state) { GeneratedWorldUpdate(state, false); }
BENCHMARK(BM_GeneratedWorldUpdateWithoutAtmosphere)
    ->ArgsProduct({{500}, {300}, {3}, {0, 1}, {-1}})
    ->ArgsProduct({{2000}, {1000}, {3}, {0, 1}, {-1, 0, 1}})
    ->Unit(benchmark::kMillisecond);

// The gas passes alone (the tile objects frozen) of generated worlds whose sky
// is full of gas, 60 x 40, 500 x 300 and 2000 x 1000, on the calling thread
// alone (0) or with the update on a job worker and every other worker helping
// (1), striped as the size has them; "perDraw" is the time of one visit of
// the passes, the draws that land on no gas counted with the rest. The CPU
// time is that of every thread of the process (waiting threads spin).
void BM_GasPasses(benchmark::State& state)
{
    Workers();
    TileWorldPhysical* world = GeneratedWorld(state, true);
    if (!world) return;
    world->SetDebugDisableUpdateTileObjects(true);
    // A frame counter that is no multiple of 4 stays so: no water job comes.
    world->UpdateTileObjects();
    world->WaitUpdateTileObjects();
    TimeUpdates(state, *world, GasVisitFilter::kBestLevel, state.range(2) != 0);
    world->SetDebugDisableUpdateTileObjects(false);
    const i64 draws = GasDraws(world->GetWidth() / 2 - 2, world->GetHeight() / 2 - 2);
    state.counters["draws"] = f64(draws);
    state.counters["perDraw"] =
        benchmark::Counter(f64(draws), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GasPasses)
    ->ArgsProduct({{60}, {40}, {0, 1}})
    ->ArgsProduct({{500}, {300}, {0, 1}})
    ->ArgsProduct({{2000}, {1000}, {0, 1}})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The draws of one tile-object update of a 100 x 100, 500 x 300 or 2000 x
// 1000 world (210k, 3.1M, 41.1M) sifted on one thread for the 2,048 tiles of
// gas of one cave, by vector level (as above).
void BM_GasSift(benchmark::State& state)
{
    const i32 width = 2 * i32(state.range(0) + 2), count = width * 2 * i32(state.range(1) + 2);
    std::vector<PhysicalTile> tiles(static_cast<size_t>(count));
    GasVisitFilter filter;
    filter.Build(count, width);
    for (i32 y = 6; y < 38; ++y)
        for (i32 x = 6; x < 70; ++x) {
            tiles[size_t(x + y * width)].poisonGas = 255;
            filter.Mark(x + y * width);
        }
    const i64 atmosphere[2][2] = {{0, 0}, {count, count}};
    filter.BeginPasses(tiles.data(), atmosphere);
    std::vector<GasVisitFilter::Draw> draws(GasVisitFilter::kBlock);
    const i64 n = GasDraws(state.range(0), state.range(1));
    const i32 level = i32(state.range(2));
    for (auto _ : state) {
        i64 kept = 0;
        for (i64 d = 0; d < n; d += GasVisitFilter::kBlock)
            kept += filter.Sift(u32(d), i32(std::min<i64>(GasVisitFilter::kBlock, n - d)), draws.data(), level);
        benchmark::DoNotOptimize(kept);
    }
    state.counters["level"] = f64(std::min(level, GasVisitFilter::GetVectorLevel()));
    state.counters["draws"] = f64(n);
}
BENCHMARK(BM_GasSift)
    ->ArgsProduct({{100}, {100}, {0, 1, 2, 3}})
    ->ArgsProduct({{500}, {300}, {0, 1, 2, 3}})
    ->ArgsProduct({{2000}, {1000}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
