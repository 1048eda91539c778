// The sifting of gas visits: every draw that lands on a tile with gas or
// momentum (or in the atmosphere's range) is kept, with the random source's
// own tile index, whatever vector instructions sift; chunks leave the set
// when their tiles empty and join it while a pass runs. The set a striped
// update keeps reaches from the gas and the atmosphere as far as gas can go.
#include <gtest/gtest.h>

#include <vector>

#include "app/Kiln/cpp/tiles/gas_visit_filter.h"
#include "app/Kiln/cpp/tiles/hash_noise_random.h"
#include "app/Kiln/cpp/tiles/tile_object_info.h"
#include "app/Kiln/cpp/tiles/tile_world_physical.h"

namespace {

using namespace kiln;

struct Lcg {
    u32 state;
    u32 Next() { return state = state * 1664525u + 1013904223u; }
    i32 Below(i32 n) { return i32((u64(Next()) * u64(n)) >> 32); }
};

TEST(GasVisitFilter, KeepsEveryDrawThatLandsOnGasAtEveryVectorLevel)
{
    struct Case {
        i32 tiles;
        i32 blobs;
        bool atmosphere;
        i32 spread;     // the blobs start in the first `spread` tiles
        i32 fineRuns;   // the plain sifting's runs of hashes (kMaxRuns + 1: none, lane by lane)
    };
    // From a grid smaller than the buckets to one of 2^21 tiles; blobs far
    // apart and near each other.
    constexpr i32 kLanes = GasVisitFilter::kMaxRuns + 1;
    for (const Case c : {Case{64, 1, false, 64, 1}, Case{3000, 3, true, 3000, 3}, Case{41616, 6, false, 41616, kLanes},
                         Case{606416, 4, true, 606416, 3}, Case{1 << 21, 8, false, 1 << 21, kLanes},
                         Case{1 << 21, 7, false, 1 << 16, 4}}) {
        SCOPED_TRACE(c.tiles);
        Lcg r{u32(c.tiles + c.spread)};
        std::vector<PhysicalTile> tiles(size_t(c.tiles));
        GasVisitFilter filter;
        filter.Build(c.tiles);
        for (i32 b = 0; b < c.blobs; ++b) {
            const i32 start = r.Below(c.spread), length = 1 + r.Below(400);
            for (i32 i = start; i < std::min(c.tiles, start + length); ++i) {
                if (r.Below(3) == 0) tiles[size_t(i)].poisonGas = u8(1 + r.Below(255));
                else if (r.Below(4) == 0) tiles[size_t(i)].gasFlowY = -1;
                else continue;
                filter.Mark(i);
            }
        }
        i64 atmosphere[2][2] = {{0, c.atmosphere ? c.tiles / 7 : 0}, {c.tiles, c.tiles}};
        filter.BeginPasses(tiles.data(), atmosphere);
        EXPECT_EQ(filter.GetFineRunCount(), c.fineRuns);

        std::vector<i32> index(GasVisitFilter::kBlock);
        std::vector<GasVisitFilter::Draw> best(GasVisitFilter::kBlock), other(GasVisitFilter::kBlock);
        i64 landed = 0;
        for (int block = 0; block < 60; ++block) {
            // Seeds near the wrap of the counter too.
            const i32 seed = block == 0 ? -5 : i32(r.Next());
            const i32 n = block < 3 ? GasVisitFilter::kBlock - block : 1 + r.Below(GasVisitFilter::kBlock);
            i32 s = seed;
            HashNoiseRandom::NextIndices(s, c.tiles - 2, n, index.data());
            const i32 found = filter.Sift(u32(seed), n, best.data());
            for (i32 level = 0; level < GasVisitFilter::GetVectorLevel(); ++level) {
                ASSERT_EQ(filter.Sift(u32(seed), n, other.data(), level), found) << level;
                for (i32 d = 0; d < found; ++d) {
                    ASSERT_EQ(other[size_t(d)].offset, best[size_t(d)].offset);
                    ASSERT_EQ(other[size_t(d)].hash, best[size_t(d)].hash);
                }
            }
            i32 d = 0;
            for (i32 k = 0; k < n; ++k) {
                while (d < found && best[size_t(d)].offset < u32(k)) ++d;
                const bool kept = d < found && best[size_t(d)].offset == u32(k);
                if (kept) {
                    ASSERT_EQ(filter.IndexOf(best[size_t(d)].hash), index[size_t(k)]);
                }
                const i32 i = index[size_t(k)];
                if (GasVisitFilter::IsLive(tiles[size_t(i)]) || i < atmosphere[0][1]) {
                    ++landed;
                    ASSERT_TRUE(kept) << "draw " << k << " at tile " << i;
                }
            }
        }
        EXPECT_GT(landed, 0);
    }
}

TEST(GasVisitFilter, ChunksLeaveWhenEmptyAndJoinWhileSifting)
{
    const i32 count = 100000;
    std::vector<PhysicalTile> tiles(static_cast<size_t>(count));
    GasVisitFilter filter;
    filter.Build(count);
    const i64 noAtmosphere[2][2] = {{0, 0}, {count, count}};
    tiles[500].poisonGas = 9;
    filter.Mark(500);
    filter.Mark(501);
    filter.BeginPasses(tiles.data(), noAtmosphere);
    EXPECT_EQ(filter.GetChunkCount(), 1);
    EXPECT_FALSE(filter.TakeGrown());
    filter.EndPasses();
    tiles[500].poisonGas = 0;
    tiles[500].gasFlowX = 3;  // momentum alone keeps it
    filter.BeginPasses(tiles.data(), noAtmosphere);
    EXPECT_EQ(filter.GetChunkCount(), 1);
    filter.EndPasses();
    tiles[500].gasFlowX = 0;
    filter.BeginPasses(tiles.data(), noAtmosphere);
    EXPECT_EQ(filter.GetChunkCount(), 0);

    // Gas reaching a far tile while sifting: the set grows once, and the
    // draws landing there are kept from then on.
    std::vector<GasVisitFilter::Draw> draws(GasVisitFilter::kBlock);
    EXPECT_EQ(filter.Sift(0, GasVisitFilter::kBlock, draws.data()), 0);
    tiles[77777].poisonGas = 1;
    filter.Mark(77777);
    EXPECT_TRUE(filter.TakeGrown());
    filter.Mark(77778);  // the same chunk
    EXPECT_FALSE(filter.TakeGrown());
    std::vector<i32> index(GasVisitFilter::kBlock);
    i32 hits = 0;
    for (u32 first = 0; first < 200u * GasVisitFilter::kBlock; first += GasVisitFilter::kBlock) {
        i32 seed = i32(first);
        HashNoiseRandom::NextIndices(seed, count - 2, GasVisitFilter::kBlock, index.data());
        const i32 found = filter.Sift(first, GasVisitFilter::kBlock, draws.data());
        for (i32 k = 0; k < GasVisitFilter::kBlock; ++k) {
            if (index[size_t(k)] != 77777) continue;
            ++hits;
            bool kept = false;
            for (i32 d = 0; d < found; ++d) kept |= draws[size_t(d)].offset == u32(k);
            EXPECT_TRUE(kept);
        }
    }
    EXPECT_GT(hits, 0);
}

// Gas written straight into the tiles and then rescanned moves as gas added
// through the world does.
TEST(GasVisitFilter, RescannedWorldsUpdateAsTrackedOnes)
{
    common::StrongHandle<TileWorldPhysical> tracked(TileWorldPhysical::Create(40, 30, 3));
    common::StrongHandle<TileWorldPhysical> written(TileWorldPhysical::Create(40, 30, 3));
    for (i32 y = 20; y < 30; ++y)
        for (i32 x = 30; x < 50; ++x) {
            tracked->AddPoisonGas(x, y, 180);
            written->Tile(x, y).poisonGas = 180;
        }
    written->RescanPoisonGas();
    for (int i = 0; i < 40; ++i) {
        tracked->UpdateTileObjects();
        tracked->WaitUpdateTileObjects();
        written->UpdateTileObjects();
        written->WaitUpdateTileObjects();
    }
    std::vector<u8> a, b;
    tracked->AppendStateBytes(a);
    written->AppendStateBytes(b);
    EXPECT_EQ(a, b);
    EXPECT_NE(written->Tile(30, 19).poisonGas, 0);  // it spread
}

// The draws kept for an update whose visits run in stripes: from the gas and
// the atmosphere's rows through every chunk not shut on all sides, and no
// further. Rows of 12.5 chunks, a band of rock across the grid: the gas under
// it reaches neither the rock nor the empty sky above it, until a shaft opens
// through the rock; atmosphere rows in the sky reach down to the rock. A set
// built before is kept while it takes in the gas and the atmosphere.
TEST(GasVisitFilter, StripedKeepReachesWhatGasCanGetTo)
{
    constexpr i32 W = 200, H = 120, count = W * H, rockLo = 50, rockHi = 70;
    std::vector<PhysicalTile> tiles(static_cast<size_t>(count));
    tiles[size_t(20 * W + 30)].poisonGas = 200;
    GasVisitFilter live, keep;
    live.Build(count, W);
    live.Mark(20 * W + 30);
    constexpr i32 chunkTiles = 1 << GasVisitFilter::kChunkShift;
    auto rock = [&](i32 shaftColumn) {
        std::vector<u64> shut(live.GetChunkWordCount(), 0);
        for (i32 c = 0; c * chunkTiles < count; ++c) {
            const i32 a = c * chunkTiles, z = a + chunkTiles - 1;
            const bool inRock = a / W >= rockLo && z / W < rockHi;
            const bool inShaft = shaftColumn >= 0 && a % W <= shaftColumn && shaftColumn <= z % W;
            if (inRock && !inShaft) shut[size_t(c / 64)] |= u64(1) << (c % 64);
        }
        return shut;
    };
    // The rows whose tiles the kept draws of a few million draws land on.
    auto keptRows = [&](const std::vector<u64>& shut, const i64 atmosphere[2][2], std::vector<i64>& weights,
                        bool mayKeep = false) {
        live.BeginPasses(tiles.data(), atmosphere);
        live.EndPasses();
        keep.BuildKeep(live, tiles.data(), shut.data(), atmosphere, weights.data(), mayKeep);
        std::vector<bool> rows(size_t(H), false);
        std::vector<GasVisitFilter::Draw> draws(GasVisitFilter::kBlock);
        for (u32 first = 0; first < 1000u * GasVisitFilter::kBlock; first += GasVisitFilter::kBlock) {
            const i32 found = keep.Sift(first, GasVisitFilter::kBlock, draws.data());
            for (i32 d = 0; d < found; ++d) rows[size_t(keep.IndexOf(draws[size_t(d)].hash) / W)] = true;
        }
        return rows;
    };
    std::vector<i64> weights(static_cast<size_t>(H));
    const i64 noAtmosphere[2][2] = {{0, 0}, {count, count}};
    std::vector<bool> rows = keptRows(rock(-1), noAtmosphere, weights);
    // (A kept chunk's draws may land a row on: chunks and hash buckets
    // straddle rows.)
    for (i32 y = 0; y < rockLo - 1; ++y) EXPECT_TRUE(rows[size_t(y)]) << y;
    for (i32 y = rockLo + 1; y < H; ++y) EXPECT_FALSE(rows[size_t(y)]) << y;
    EXPECT_GT(weights[10], 0);
    EXPECT_EQ(weights[rockHi + 10], 0);

    // Atmosphere rows in the sky: a set that may be kept is made anew when
    // it lacks them.
    const i64 sky[2][2] = {{0, 0}, {i64(100) * W, count}};
    rows = keptRows(rock(-1), sky, weights, true);
    for (i32 y = rockHi + 1; y < H; ++y) EXPECT_TRUE(rows[size_t(y)]) << y;

    rows = keptRows(rock(120), noAtmosphere, weights);
    for (i32 y = 0; y < H; ++y) EXPECT_TRUE(rows[size_t(y)]) << y;

    // The shaft closed and the gas gone: the set kept from before still
    // takes in the atmosphere, and is kept whole; made anew, it reaches down
    // to the rock alone.
    tiles[size_t(20 * W + 30)].poisonGas = 0;
    rows = keptRows(rock(-1), sky, weights, true);
    for (i32 y = 0; y < H; ++y) EXPECT_TRUE(rows[size_t(y)]) << y;
    rows = keptRows(rock(-1), sky, weights);
    for (i32 y = 0; y < rockLo - 1; ++y) EXPECT_FALSE(rows[size_t(y)]) << y;
    for (i32 y = rockHi + 1; y < H; ++y) EXPECT_TRUE(rows[size_t(y)]) << y;
}

}  // namespace
