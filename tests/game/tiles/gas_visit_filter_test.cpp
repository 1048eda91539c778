// The sifting of gas visits: every draw that lands on a marked tile that may
// change (or in a marked atmosphere range) is kept, with the random source's
// own tile index, whatever vector instructions sift; chunks leave the set
// when their tiles come to rest and join it while a pass runs.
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
        const i32 atmosphere = c.atmosphere ? c.tiles / 7 : 0;
        filter.MarkRange(0, atmosphere);
        auto live = [&](i32 i) { return GasVisitFilter::HoldsGasOrMomentum(tiles[size_t(i)]) || i < atmosphere; };
        filter.BeginPasses(live);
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
                if (live(i)) {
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
    auto live = [&](i32 i) { return GasVisitFilter::HoldsGasOrMomentum(tiles[size_t(i)]); };
    tiles[500].poisonGas = 9;
    filter.Mark(500);
    filter.Mark(501);
    filter.BeginPasses(live);
    EXPECT_EQ(filter.GetChunkCount(), 1);
    EXPECT_FALSE(filter.TakeGrown());
    filter.EndPasses();
    tiles[500].poisonGas = 0;
    tiles[500].gasFlowX = 3;  // momentum alone keeps it
    filter.BeginPasses(live);
    EXPECT_EQ(filter.GetChunkCount(), 1);
    filter.EndPasses();
    tiles[500].gasFlowX = 0;
    filter.BeginPasses(live);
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

}  // namespace

namespace {

// A world whose atmosphere rows fill the sky over rolling ground with walls
// standing in the air and an oxygen building, after some updates: gas full,
// moving or still, against walls, under water and at the atmosphere's line.
common::StrongHandle<TileWorldPhysical> SkyWorld(i32 updates)
{
    common::StrongHandle<TileWorldPhysical> w(TileWorldPhysical::Create(30, 24, 11));
    for (i32 lx = 1; lx <= 30; ++lx)
        for (i32 ly = 1; ly <= 6 + (lx / 5) % 3; ++ly) w->SpawnTileObject(2 * lx, 2 * ly, ly <= 1 ? kTileTypeStone : kTileTypeSoil);
    w->SpawnTileObject(20, 36, kTileTypeStone);
    const u32 oxygen = w->SpawnTileObject(40, 30, kTileTypeBuilding);
    w->SetTileObjectBuildingOxygen(oxygen, true);
    for (i32 x = 30; x < 36; ++x) w->SetWaterFull(x, 40);
    w->SetPoisonGasAtmosphereSettings(0, 24, 32);
    for (i32 i = 0; i < updates; ++i) {
        w->UpdateTileObjects();
        w->WaitUpdateTileObjects();
    }
    return w;
}

}  // namespace

// A tile the world calls unchangeable stays as it is, with its neighbours,
// under one visit of each pass; and the full sky has such tiles to skip.
TEST(GasVisitFilter, TilesThatCannotChangeDoNotChangeOnAnyVisit)
{
    for (const i32 updates : {3, 40, 120}) {
        SCOPED_TRACE(updates);
        common::StrongHandle<TileWorldPhysical> w = SkyWorld(updates);
        std::vector<u8> state;
        w->AppendStateBytes(state);
        i32 unchangeable = 0;
        for (i32 i = 0; i < w->GetTileCount(); ++i) {
            if (w->GasMayChange(i)) continue;
            ++unchangeable;
            for (int pass = 0; pass < 3; ++pass) {
                if (pass == 0) w->FlowTile(i);
                else if (pass == 1) w->DiffuseTile(i);
                else w->DecayTile(i);
                std::vector<u8> after;
                w->AppendStateBytes(after);
                ASSERT_EQ(after, state) << "tile " << i << " pass " << pass;
            }
        }
        // Above the atmosphere's line, once the sky is full: full still gas.
        i32 skipped = 0;
        for (i32 i = 25 * w->GetWidth(); i < w->GetTileCount(); ++i) skipped += !w->GasMayChange(i);
        if (updates >= 40) {
            EXPECT_GT(skipped, 0);
        }
        EXPECT_GT(unchangeable, 0);
    }
}

// The chunks the passes sift for follow the tiles that may change: an
// erased tile in the full sky wakes its neighbours, and the sky comes to rest
// again without the whole of it being visited.
TEST(GasVisitFilter, WritesWakeTheirNeighbours)
{
    common::StrongHandle<TileWorldPhysical> w = SkyWorld(60);
    w->UpdateTileObjects();
    w->WaitUpdateTileObjects();
    // Every tile that may change lies in a marked chunk.
    auto covered = [&] {
        for (i32 i = 0; i < w->GetTileCount(); ++i)
            if (w->GasMayChange(i) && !w->GetGasFilter().IsChunkMarked(i)) return false;
        return true;
    };
    EXPECT_TRUE(covered());
    const i32 x = 30, y = 44;
    w->ErasePoisonGas(x, y);
    EXPECT_TRUE(covered());
    w->SpawnTileObject(2 * 20, 2 * 22, kTileTypeSoil);
    EXPECT_TRUE(covered());
    w->SetWaterFull(50, 45);
    EXPECT_TRUE(covered());
    w->SetPoisonGasAtmosphereSettings(0, 30, -5);
    EXPECT_TRUE(covered());
}
