// Water and poison gas of the tile world: the setters, the gas passes of the
// update and the mean ground height the generator places the atmosphere by.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "app/Kiln/cpp/tiles/hash_noise_random.h"
#include "app/Kiln/cpp/tiles/tile_world_physical.h"
#include "engine/core/job_manager.h"

namespace kiln {

namespace {

constexpr u32 kOxygenOrCollision = kTileAttrCollision | kTileAttrOxygen;

// The visits land at random over the grid: each fetches the tiles of the
// visit this many on while it runs.
constexpr i32 kFetchAhead = 4;

// (d / 2) / n for the difference d = c - G(neighbour) of a flow visit (-255
// .. 255) and its n (1 .. 5), made once by dividing, looked up by the visits.
struct FlowShares {
    i8 q[5][511];
    constexpr FlowShares() : q()
    {
        for (i32 n = 1; n <= 5; ++n)
            for (i32 d = -255; d <= 255; ++d) q[n - 1][d + 255] = i8((d / 2) / n);
    }
    i32 Of(i32 d, i32 n) const { return q[n - 1][d + 255]; }
};
constexpr FlowShares kFlowShares;

// Fetches what a visit of tile i reads: the tile's row and those above and
// below it, and its water. (Always inlined: GCC takes a function of nothing
// but prefetches for one without effects and drops calls it did not inline.)
[[gnu::always_inline]] inline void FetchVisit(const PhysicalTile* tiles, const u8* water, i32 width, i32 i)
{
    __builtin_prefetch(tiles + i);
    __builtin_prefetch(tiles + i + width);
    __builtin_prefetch(tiles + std::max(i - width, 0));
    __builtin_prefetch(water + i);
}

std::atomic<TileWorldPhysical::GasStriping> g_striping{TileWorldPhysical::GasStriping::kAutomatic};

// Automatic striping: the fewest draws of an update, and the fewest of them
// that may land on gas, worth the stripes' set-up (smaller worlds' tiles stay
// in a processor's cache and their visits are quick on one thread).
constexpr i64 kStripeMinDraws = i64(1) << 20;
constexpr f64 kStripeMinLiveDraws = f64(1 << 18);
// The update's thread alone visits the draws that may land on gas; the
// stripes visit those the gas may reach in the whole update, shared by the
// threads, each visit at about this share of the speed of one on the update's
// thread alone (the threads share the memory's bandwidth and wait on each
// other at the stripes' edges).
constexpr f64 kStripeGain = 0.35;
// The updates a striped update's set of draws is kept for at most.
constexpr i32 kGasKeepLife = 64;

}  // namespace

// --- setters -----------------------------------------------------------------------------

void TileWorldPhysical::AddWater(i32 x, i32 y, i32 levels)
{
    SettleUpdate();
    if (IsInside(x, y)) m_water.SetLevel(x, y, i32(std::clamp<i64>(i64(m_water.GetLevel(x, y)) + levels, 0, 15)));
}

void TileWorldPhysical::EraseWater(i32 x, i32 y)
{
    SettleUpdate();
    if (IsInside(x, y)) m_water.SetLevel(x, y, 0);
}

void TileWorldPhysical::SetWaterFull(i32 x, i32 y)
{
    SettleUpdate();
    if (IsInside(x, y)) m_water.SetLevel(x, y, 15);
}

void TileWorldPhysical::EraseWaterTileArray(i32 x, i32 y, const TileIndices& indices)
{
    SettleUpdate();
    ForEachPlacedTile(x, y, indices, [&](i32 tx, i32 ty) { m_water.SetLevel(tx, ty, 0); });
}

void TileWorldPhysical::AddPoisonGas(i32 x, i32 y, i32 amount)
{
    SettleUpdate();
    if (!IsInside(x, y) || AnyTileAttributeOf(x, y, kOxygenOrCollision)) return;
    u8& gas = Tile(x, y).poisonGas;
    gas = u8(std::clamp<i64>(i64(gas) + amount, 0, 255));
    if (gas != 0) m_gasFilter.Mark(Index(x, y));
}

void TileWorldPhysical::AddPoisonGasPercent(i32 x, i32 y, f32 fraction)
{
    AddPoisonGas(x, y, TruncToInt(fraction * 255.0f));
}

void TileWorldPhysical::SetPoisonGasFull(i32 x, i32 y)
{
    SettleUpdate();
    if (IsInside(x, y) && !AnyTileAttributeOf(x, y, kOxygenOrCollision)) {
        Tile(x, y).poisonGas = 255;
        m_gasFilter.Mark(Index(x, y));
    }
}

void TileWorldPhysical::ErasePoisonGas(i32 x, i32 y)
{
    SettleUpdate();
    if (IsInside(x, y)) Tile(x, y).poisonGas = 0;
}

void TileWorldPhysical::ErasePoisonGasTileArray(i32 x, i32 y, const TileIndices& indices)
{
    SettleUpdate();
    ForEachPlacedTile(x, y, indices, [&](i32 tx, i32 ty) { Tile(tx, ty).poisonGas = 0; });
}

void TileWorldPhysical::RescanPoisonGas()
{
    SettleUpdate();
    m_gasFilter.Rescan(m_tiles.get());
}

void TileWorldPhysical::SetPoisonGasAtmosphereSettings(i32 low, i32 high, i32 amount)
{
    SettleUpdate();
    m_atmosphereLow = low;
    m_atmosphereHigh = high;
    m_atmosphereAmount = amount;
}

void TileWorldPhysical::SetPoisonGasUpdateRate(i32 flow, i32 diffusion, i32 decay)
{
    SettleUpdate();
    m_flowRate = flow;
    m_diffusionRate = diffusion;
    m_decayRate = decay;
}

i32 TileWorldPhysical::CalcAveragePoisonGasAtmosphereHeight()
{
    SettleUpdate();
    f32 sum = 0;
    for (i32 x = 0; x < m_width; ++x) {
        const Float4 start{f32(x) * m_tileSize, f32(m_height - 16) * m_tileSize, 0, 0};
        const Float4 end{f32(x) * m_tileSize, 256.0f, 0, 0};
        if (RaycastClosestTileAnyAttribute(start, end, kTileAttrCollision)) sum += m_hits[0].point.y;
    }
    return TruncToInt(sum / f32(m_width) / m_tileSize + 128.0f);
}

// --- gas passes ---------------------------------------------------------------------------

void TileWorldPhysical::UpdatePoisonGas()
{
    if (m_gasMode != 6) return;
    const i64 f = i64(m_worldSize.x * m_worldSize.y) / (i64(1) << 20);
    auto visits = [f](i32 rate) { return std::clamp<i64>(i64(rate) * f, 1, INT32_MAX); };
    const i64 flow = visits(m_flowRate), diffusion = visits(m_diffusionRate), decay = visits(m_decayRate);

    // The atmosphere's rows, told by index as FlowTile tells them, take gas
    // whatever they hold.
    const i64 tiles = m_tileCount, below = i64(m_atmosphereLow) * m_width;
    const i64 above = (i64(m_atmosphereHigh) + 1) * m_width;
    i64 atmosphere[2][2] = {{0, 0}, {0, 0}};
    if (m_atmosphereAmount != 0) {
        atmosphere[0][1] = std::clamp<i64>(below, 0, tiles);
        atmosphere[1][0] = std::clamp<i64>(above, 0, tiles);
        atmosphere[1][1] = tiles;
    }
    auto inAtmosphere = [below, above](i32 i) { return i < below || i >= above; };
    m_gasFilter.BeginPasses(m_tiles.get(), atmosphere);

    // Every visit draws its tile from the world's random source, and nothing
    // else in these passes draws: the three passes' draws follow each other
    // in the sequence, and the draw of offset k (from the first flow visit)
    // hashes first + k + 1. Runs of draws are sifted ahead over the job
    // workers for the ones that may land on gas; the others change nothing,
    // and the seed advances exactly as one draw a visit.
    const u32 first = u32(m_randomSeed);
    const i64 total = flow + diffusion + decay;

    // Large updates with much gas run in stripes over the job workers: the
    // visits, the seed and the tiles marked are the same.
    if (const i32 helpers = GasSiftHelpers(); helpers > 0 && GetGasStriping() != GasStriping::kNever &&
                                              total <= i64(UINT32_MAX) - 2 * GasStripes::kSegment &&
                                              GasStripes::StripesFor(m_height, helpers + 1, m_height) > 1) {
        // (The share of the draws the update's thread alone would visit, and
        // of those the stripes keep.)
        const f64 live = m_gasFilter.GetKeptShare();
        const bool striped = GetGasStriping() == GasStriping::kAlways
                                 ? (BuildGasKeep(atmosphere), true)
                                 : total >= kStripeMinDraws && live * f64(total) >= kStripeMinLiveDraws &&
                                       BuildGasKeep(atmosphere) <= live * kStripeGain * f64(helpers + 1);
        if (striped) {
            UpdatePoisonGasStriped(first, flow, diffusion, total, helpers);
            m_randomSeed = i32(first + u32(total));
            return;
        }
    }

    auto visit = [&](i64 k, i32 i) {
        if (k < flow) {
            if (GasVisitFilter::IsLive(m_tiles[size_t(i)]) || (m_atmosphereAmount != 0 && inAtmosphere(i)))
                FlowTile(i);
        } else if (k < flow + diffusion) {
            if (m_tiles[size_t(i)].poisonGas != 0) DiffuseTile(i);
        } else {
            DecayTile(i);
        }
    };
    // Visits the kept draws of a list, offsets from base, until one grows the
    // set; returns that one's place in the list, or -1 when none did.
    const PhysicalTile* tileData = m_tiles.get();
    const u8* water = m_water.GetCells();
    auto visitKept = [&](const GasVisitFilter::Draw* kept, i32 n, i64 base) {
        // (The tiles of the visits fetched, by place in the list.)
        i32 ahead[kFetchAhead + 1];
        for (i32 d = -kFetchAhead; d < n; ++d) {
            if (d + kFetchAhead < n) {
                const i32 i = m_gasFilter.IndexOf(kept[d + kFetchAhead].hash);
                ahead[(d + kFetchAhead) % (kFetchAhead + 1)] = i;
                FetchVisit(tileData, water, m_width, i);
            }
            if (d < 0) continue;
            visit(base + kept[d].offset, ahead[d % (kFetchAhead + 1)]);
            if (m_gasFilter.TakeGrown()) return d;
        }
        return -1;
    };
    // Visits [from, to) sifting one block at a time just before it, the rest
    // of the block again when gas reached new tiles.
    GasVisitFilter::Draw draws[GasVisitFilter::kBlock];
    auto visitSifting = [&](i64 from, i64 to) {
        for (i64 done = from; done < to;) {
            const i32 n = i32(std::min<i64>(to - done, GasVisitFilter::kBlock));
            for (i32 next = 0; next < n;) {
                const i32 found = m_gasFilter.Sift(first + u32(done + next), n - next, draws);
                const i32 grew = visitKept(draws, found, done + next);
                next = grew >= 0 ? next + i32(draws[grew].offset) + 1 : n;
            }
            done += n;
        }
    };

    // Runs as long as their kept draws stay near 2^21; after the set grew,
    // short runs again, doubling while it does not.
    const i32 helpers = GasSiftHelpers();
    const i64 shortRun = GasDrawSifter::GetSegmentLength() * 2 * (helpers + 1);
    const i64 longRun = std::max(shortRun, i64(f64(1 << 21) / std::max(m_gasFilter.GetKeptShare(), 1e-6)));
    i64 run = longRun;
    for (i64 pos = 0; pos < total;) {
        const i64 end = std::min(total, pos + run);
        m_gasSifter.Run(m_gasFilter, first, pos, end, helpers);
        i64 next = end;
        for (i32 s = 0, segments = m_gasSifter.GetSegmentCount(); s < segments && next == end; ++s) {
            const std::vector<GasVisitFilter::Draw>& kept = m_gasSifter.GetSegment(s);
            const i64 from = m_gasSifter.GetSegmentBegin(s), to = m_gasSifter.GetSegmentEnd(s);
            if (const i32 grew = visitKept(kept.data(), i32(kept.size()), from); grew >= 0) {
                // Gas reached new tiles: the rest of the segment block by
                // block, the rest of the run sifted again.
                visitSifting(from + kept[size_t(grew)].offset + 1, to);
                next = to;
            }
        }
        run = next == end ? std::min(longRun, run * 2) : shortRun;
        pos = next;
    }
    m_randomSeed = i32(first + u32(total));
    m_gasFilter.EndPasses();
}

namespace {

struct GasVisitContext {
    TileWorldPhysical* world;
    const PhysicalTile* tiles;
    const u8* water;
    i32 width;
    i64 flow, flowAndDiffusion;
    i64 below, above;  // the atmosphere's rows, by index
    bool atmosphere;
};

void GasVisitBatch(void* user, const u32* seqs, const i32* tiles, i32 count)
{
    const GasVisitContext& c = *static_cast<const GasVisitContext*>(user);
    for (i32 d = -kFetchAhead; d < count; ++d) {
        if (d + kFetchAhead < count) FetchVisit(c.tiles, c.water, c.width, tiles[d + kFetchAhead]);
        if (d < 0) continue;
        const i64 k = seqs[d];
        const i32 i = tiles[d];
        if (k < c.flow) {
            if (GasVisitFilter::IsLive(c.tiles[i]) || (c.atmosphere && (i < c.below || i >= c.above)))
                c.world->FlowTile(i);
        } else if (k < c.flowAndDiffusion) {
            if (c.tiles[i].poisonGas != 0) c.world->DiffuseTile(i);
        } else {
            c.world->DecayTile(i);
        }
    }
}

}  // namespace

void TileWorldPhysical::SetGasStriping(GasStriping striping) { g_striping.store(striping, std::memory_order_relaxed); }

TileWorldPhysical::GasStriping TileWorldPhysical::GetGasStriping()
{
    return g_striping.load(std::memory_order_relaxed);
}

void TileWorldPhysical::StaleGasShut(i32 x, i32 y)
{
    ForEachBlockTile(x, y, [&](i32 tx, i32 ty) {
        const u32 chunk = u32(Index(tx, ty)) >> GasVisitFilter::kChunkShift;
        if (chunk / 64 < m_gasShutStale.size()) m_gasShutStale[chunk / 64] |= u64(1) << (chunk & 63);
    });
}

bool TileWorldPhysical::RefreshGasShut()
{
    const i64 count = m_tileCount;
    bool opened = false;
    for (size_t w = 0; w < m_gasShutStale.size(); ++w) {
        for (u64 stale = m_gasShutStale[w]; stale; stale &= stale - 1) {
            const i64 c = i64(w) * 64 + __builtin_ctzll(stale);
            const i64 a = c << GasVisitFilter::kChunkShift;
            const i64 z = std::min<i64>(a + (1 << GasVisitFilter::kChunkShift), count);
            bool shut = true;
            for (i64 i = a; i < z && shut; ++i)
                shut = (GetRecordOfTileIndex(i32(i)).Attributes() & kTileAttrCollision) == kTileAttrCollision;
            const u64 bit = u64(1) << (c & 63);
            opened |= !shut && (m_gasShut[w] & bit);
            if (shut)
                m_gasShut[w] |= bit;
            else
                m_gasShut[w] &= ~bit;
        }
        m_gasShutStale[w] = 0;
    }
    return opened;
}

f64 TileWorldPhysical::BuildGasKeep(const i64 atmosphere[2][2])
{
    // The last set is kept while it takes in every chunk that holds gas or
    // takes it from the atmosphere and no shut chunk has opened since; made
    // anew now and then all the same, for what gas has left.
    const bool opened = RefreshGasShut();
    m_gasRowWeights.resize(size_t(m_height));
    m_gasKeep.BuildKeep(m_gasFilter, m_tiles.get(), m_gasShut.data(), atmosphere, m_gasRowWeights.data(),
                        m_gasKeepAge > 0 && !opened);
    m_gasKeepAge = (m_gasKeepAge + 1) % kGasKeepLife;
    return m_gasKeep.GetKeptShare();
}

void TileWorldPhysical::UpdatePoisonGasStriped(u32 first, i64 flow, i64 diffusion, i64 total, i32 helpers)
{

    GasVisitContext context{this, m_tiles.get(), m_water.GetCells(), m_width, flow, flow + diffusion,
                            i64(m_atmosphereLow) * m_width, (i64(m_atmosphereHigh) + 1) * m_width,
                            m_atmosphereAmount != 0};
    GasStripes::Job job;
    job.keep = &m_gasKeep;
    job.first = first;
    job.total = total;
    job.width = m_width;
    job.height = m_height;
    job.rowWeights = m_gasRowWeights.data();
    job.helpers = helpers;
    job.visit = GasVisitBatch;
    job.context = &context;
    m_gasFilter.SetShared(true);
    m_gasStripes.Run(job);
    m_gasFilter.SetShared(false);
}

i32 TileWorldPhysical::GasSiftHelpers()
{
    // Every other worker (the update runs on one); none without threads.
    const orm::JobManager_c* manager = orm::GetJobManager();
    if (!manager || !manager->IsThreaded()) return 0;
    return std::max(manager->GetWorkerCount() - (orm::JobManager_c::GetCurrentWorkerNumber() > 0 ? 1 : 0), 0);
}

void TileWorldPhysical::FlowTile(i32 i)
{
    const i32 w = m_width;
    PhysicalTile& t = m_tiles[size_t(i)];
    // Rows outside the atmosphere's, told by index (row = i / width).
    const i64 below = i64(m_atmosphereLow) * w, above = (i64(m_atmosphereHigh) + 1) * w;
    if (i < below || i >= above) {
        if (!AnyTileAttributeOfIndex(i, kOxygenOrCollision)) {
            t.poisonGas = u8(std::clamp<i64>(i64(t.poisonGas) + m_atmosphereAmount, 0, 255));
            if (t.poisonGas != 0) m_gasFilter.Mark(i);
        }
    }
    // (Water only takes gas that is there.)
    if (t.poisonGas != 0 && (m_water.GetCells()[i] >> 4) >= 3) t.poisonGas = u8(std::max(t.poisonGas - 64, 0));
    const i32 c = t.poisonGas;
    if (c == 0) {
        t.gasFlowX = i8(t.gasFlowX / 2);
        t.gasFlowY = i8(t.gasFlowY / 2);
        return;
    }
    if (!IsInnerTile(i)) return;

    // Sides in the order L, R, D, U.
    const i32 neighbour[4] = {i - 1, i + 1, i - w, i + w};
    static constexpr u32 kFacing[4] = {kTileAttrCollisionR, kTileAttrCollisionL, kTileAttrCollisionU,
                                       kTileAttrCollisionD};
    bool blocked[4], oxygen[4];
    i32 gas[4];
    i32 open = 0;
    for (int s = 0; s < 4; ++s) {
        const TileObjectInfo& r = GetRecordOfTileIndex(neighbour[s]);
        blocked[s] = r.HasAnyAttribute(kFacing[s]);
        oxygen[s] = r.HasAnyAttribute(kTileAttrOxygen);
        gas[s] = m_tiles[size_t(neighbour[s])].poisonGas;
        if (!blocked[s]) ++open;
    }
    const i32 n = 1 + open;
    const i32 vx = t.gasFlowX, vy = t.gasFlowY;
    const i32 to[4] = {kFlowShares.Of(c - gas[0], n) - vx, kFlowShares.Of(c - gas[1], n) + vx,
                       kFlowShares.Of(c - gas[2], n) - vy, kFlowShares.Of(c - gas[3], n) + vy};
    i32 pos[4], cap[4];
    for (int s = 0; s < 4; ++s) {
        pos[s] = std::max(to[s], 0);
        cap[s] = std::min(blocked[s] ? 0 : pos[s], 255 - gas[s]);
    }
    i32 ny = vy + std::min(pos[3], 3) - std::min(pos[2], 3);
    i32 nx = vx + std::min(pos[1], 3) - std::min(pos[0], 3);
    ny -= (ny > 0) - (ny < 0);
    nx -= (nx > 0) - (nx < 0);
    if (blocked[3]) ny = std::min(ny, -2);
    if (blocked[2]) ny = std::max(ny, 2);
    if (blocked[0]) nx = std::max(nx, 2);
    if (blocked[1]) nx = std::min(nx, -2);
    t.gasFlowX = i8(std::clamp(nx, -15, 15));
    t.gasFlowY = i8(std::clamp(ny, -15, 15));
    for (int s = 0; s < 4; ++s) {
        const i32 amount = std::min(cap[s], i32(t.poisonGas));
        if (amount <= 0) continue;
        // An oxygen building takes the gas in and does away with it.
        if (!oxygen[s]) {
            m_tiles[size_t(neighbour[s])].poisonGas = u8(gas[s] + amount);
            m_gasFilter.Mark(neighbour[s]);
        }
        t.poisonGas = u8(t.poisonGas - amount);
    }
}

void TileWorldPhysical::DiffuseTile(i32 i)
{
    const i32 w = m_width;
    PhysicalTile& t = m_tiles[size_t(i)];
    const i32 c = t.poisonGas;
    if (c == 0 || !IsInnerTile(i)) return;
    PhysicalTile& up = m_tiles[size_t(i + w)];
    PhysicalTile& down = m_tiles[size_t(i - w)];
    PhysicalTile& left = m_tiles[size_t(i - 1)];
    PhysicalTile& right = m_tiles[size_t(i + 1)];
    // Closed toward collision sides facing this tile and toward oxygen buildings.
    const bool downOpen = !AnyTileAttributeOfIndex(i - w, kTileAttrOxygen | kTileAttrCollisionU);
    const bool leftOpen = !AnyTileAttributeOfIndex(i - 1, kTileAttrOxygen | kTileAttrCollisionR);
    const bool rightOpen = !AnyTileAttributeOfIndex(i + 1, kTileAttrOxygen | kTileAttrCollisionL);
    const bool upOpen = !AnyTileAttributeOfIndex(i + w, kTileAttrOxygen | kTileAttrCollisionD);
    // Mixes the centre with its open neighbours: each gets the mean, the
    // centre keeps the mean plus the remainder.
    auto mix = [](i32 centre, PhysicalTile& a, bool aOpen, PhysicalTile& b, bool bOpen) {
        const i32 n = 1 + aOpen + bOpen;
        const i32 s = centre + (aOpen ? a.poisonGas : 0) + (bOpen ? b.poisonGas : 0);
        // (s / n, each n a division by a constant.)
        const i32 q = n == 1 ? s : n == 2 ? s / 2 : s / 3;
        if (aOpen) a.poisonGas = u8(q);
        if (bOpen) b.poisonGas = u8(q);
        return std::min(s - (n - 1) * q, 255);
    };
    i32 centre = mix(c, down, downOpen, up, upOpen);
    centre = mix(centre, left, leftOpen, right, rightOpen);
    t.poisonGas = u8(centre);
    if (downOpen && down.poisonGas != 0) m_gasFilter.Mark(i - w);
    if (upOpen && up.poisonGas != 0) m_gasFilter.Mark(i + w);
    if (leftOpen && left.poisonGas != 0) m_gasFilter.Mark(i - 1);
    if (rightOpen && right.poisonGas != 0) m_gasFilter.Mark(i + 1);
    t.gasFlowX = i8((left.gasFlowX + right.gasFlowX + t.gasFlowX) / 3);
    t.gasFlowY = i8((t.gasFlowY + 2 * up.gasFlowY) / 3);
}

void TileWorldPhysical::DecayTile(i32 i)
{
    u8& gas = m_tiles[size_t(i)].poisonGas;
    if (gas <= 6 && gas > 0) --gas;
}

}  // namespace kiln
