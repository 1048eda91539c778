// Tile path search: expanded nodes per second of TilePathQuery on a 200 x 120
// tile maze, against a textbook A* (std::priority_queue, closed bitmap, g
// array) on the same grid with the same rules (8 neighbours, costs 10 and 14,
// no corner cutting, h = 10 x Manhattan). bench/tile_path_networkx.py times
// networkx's astar_path on the same maze.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <queue>
#include <vector>

#include "app/Kiln/cpp/tiles/tile_path_query.h"
#include "app/Kiln/cpp/tiles/tile_world_physical.h"

namespace {

using namespace kiln;

// 100 x 60 cells of 2 x 2 tiles: a 200 x 120 tile maze, 25% of cells stone
// (the generator of tile_path_networkx.py), start at the lower-left cell and
// goal at the upper-right one.
constexpr i32 kCellsX = 100, kCellsY = 60, kDensity = 25;

struct Maze {
    std::vector<u8> blocked;  // per tile of the whole physical grid (margin included)
    i32 width = 0, height = 0;
    common::StrongHandle<TileWorldPhysical> world;
    i32 sx = 2, sy = 2, gx = 2 * kCellsX, gy = 2 * kCellsY;

    Maze()
    {
        world = TileWorldPhysical::Create(kCellsX, kCellsY, 1);
        u32 s = (7u * 2654435761u) | 1u;
        for (i32 y = 0; y < kCellsY; ++y)
            for (i32 x = 0; x < kCellsX; ++x) {
                s ^= s << 13;
                s ^= s >> 17;
                s ^= s << 5;
                const bool corner = (x == 0 && y == 0) || (x == kCellsX - 1 && y == kCellsY - 1);
                if (s % 100 < u32(kDensity) && !corner) world->SpawnTileObject(2 * (x + 1), 2 * (y + 1), kTileTypeStone);
            }
        width = world->GetWidth();
        height = world->GetHeight();
        blocked.resize(size_t(width * height));
        for (i32 y = 0; y < height; ++y)
            for (i32 x = 0; x < width; ++x)
                blocked[size_t(x + y * width)] = world->AnyTileAttributeOf(x, y, kTileAttrCollision);
    }
};

Maze& GetMaze()
{
    static Maze* maze = new Maze();
    return *maze;
}

void BM_TilePathQuery(benchmark::State& state)
{
    Maze& m = GetMaze();
    i64 expanded = 0;
    for (auto _ : state) {
        TilePathQuery query(*m.world, m.sx, m.sy, m.gx, m.gy, kTileAttrCollision);
        query.AddRef();
        while (!query.Solve(1 << 20)) {
        }
        expanded += query.GetClosedCount();
        benchmark::DoNotOptimize(query.GetNodeCount());
    }
    state.counters["nodes/s"] = benchmark::Counter(double(expanded), benchmark::Counter::kIsRate);
    state.counters["expanded"] = double(expanded) / double(state.iterations());
}
BENCHMARK(BM_TilePathQuery)->Unit(benchmark::kMicrosecond);

// The textbook search.
i32 TextbookAStar(const Maze& m, i64& expanded)
{
    const i32 w = m.width, h = m.height;
    struct Entry {
        i32 f, index;
        bool operator<(const Entry& o) const { return f > o.f; }
    };
    std::vector<i32> g(size_t(w * h), 0x7FFFFFFF);
    std::vector<u8> closed(size_t(w * h), 0);
    std::priority_queue<Entry> open;
    auto hOf = [&](i32 x, i32 y) { return 10 * (std::abs(x - m.gx) + std::abs(y - m.gy)); };
    auto free = [&](i32 x, i32 y) { return x >= 0 && y >= 0 && x < w && y < h && !m.blocked[size_t(x + y * w)]; };
    const i32 start = m.sx + m.sy * w, goal = m.gx + m.gy * w;
    g[size_t(start)] = 10;
    open.push({10 + hOf(m.sx, m.sy), start});
    while (!open.empty()) {
        const Entry e = open.top();
        open.pop();
        if (closed[size_t(e.index)]) continue;
        closed[size_t(e.index)] = 1;
        ++expanded;
        if (e.index == goal) return g[size_t(goal)];
        const i32 x = e.index % w, y = e.index / w;
        for (i32 dy = -1; dy <= 1; ++dy)
            for (i32 dx = -1; dx <= 1; ++dx) {
                if ((dx == 0 && dy == 0) || !free(x + dx, y + dy)) continue;
                if (dx != 0 && dy != 0 && (!free(x + dx, y) || !free(x, y + dy))) continue;
                const i32 n = e.index + dx + dy * w;
                if (closed[size_t(n)]) continue;
                const i32 ng = g[size_t(e.index)] + (dx != 0 && dy != 0 ? 14 : 10);
                if (ng < g[size_t(n)]) {
                    g[size_t(n)] = ng;
                    open.push({ng + hOf(x + dx, y + dy), n});
                }
            }
    }
    return -1;
}

void BM_TextbookAStar(benchmark::State& state)
{
    Maze& m = GetMaze();
    i64 expanded = 0;
    for (auto _ : state) benchmark::DoNotOptimize(TextbookAStar(m, expanded));
    state.counters["nodes/s"] = benchmark::Counter(double(expanded), benchmark::Counter::kIsRate);
    state.counters["expanded"] = double(expanded) / double(state.iterations());
}
BENCHMARK(BM_TextbookAStar)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
