// The tile world's whole state after 1,000 updates of seeded random worlds
// (ground, caves of gas, lakes, oxygen buildings, atmosphere bands, digging
// and fluid set between updates), compared with digests kept in
// tile_fluid_digests.txt. The digests were recorded from the straightforward
// gas passes (one visit at a time over the whole world): the update must keep
// every result and the random sequence byte for byte, as lockstep play needs.
//
// The same digests whatever runs the update: the calling thread alone, one
// job worker, or eight sharing the sifting of the gas draws in short segments,
// and whichever vector instructions sift; and with the visits themselves run
// in stripes by two, three or seven workers (down to the smallest updates).
//
// A second set of worlds has atmosphere rows as the map generator sets them:
// gas comes in over everything above about the mean ground height until the
// sky is full, at the default rates, while digging, building, water, erased
// gas and changed atmosphere settings disturb it; their digests are kept in
// tile_fluid_atmosphere_digests.txt.
//
// TILE_FLUID_DIGESTS_WRITE=path writes the digests to path (and to path with
// ".atmosphere" appended) instead of comparing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/Kiln/cpp/tiles/gas_draw_sifter.h"
#include "app/Kiln/cpp/tiles/tile_world_physical.h"
#include "engine/core/job_manager.h"
#include "tests/game/tiles/job_worker_scope.h"

namespace {

using namespace kiln;

using WorldHandle = common::StrongHandle<TileWorldPhysical>;

constexpr int kWorlds = 50;
constexpr int kUpdates = 1000;

// splitmix64: the worlds must not depend on the standard library's generators.
struct Random {
    u64 state;
    u64 Next()
    {
        u64 z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // In [lo, hi].
    i32 In(i32 lo, i32 hi) { return lo + i32(Next() % u64(hi - lo + 1)); }
    bool Chance(int percent) { return In(0, 99) < percent; }
};

u64 Fnv1a(const std::vector<u8>& bytes)
{
    u64 h = 0xCBF29CE484222325ull;
    for (u8 b : bytes) {
        h ^= b;
        h *= 0x100000001B3ull;
    }
    return h;
}

void FillGas(TileWorldPhysical& w, Random& r, i32 x0, i32 y0, i32 x1, i32 y1)
{
    const i32 amount = r.In(20, 300);
    for (i32 y = y0; y < y1; ++y)
        for (i32 x = x0; x < x1; ++x) {
            if (!w.IsInside(x, y)) continue;
            if (amount >= 255)
                w.SetPoisonGasFull(x, y);
            else
                w.AddPoisonGas(x, y, amount);
        }
}

WorldHandle MakeWorld(int index, Random& r)
{
    const i32 lw = r.In(14, 100), lh = r.In(10, 60);
    WorldHandle world(TileWorldPhysical::Create(lw, lh, r.In(-100000, 100000)));
    TileWorldPhysical& w = *world;
    const i32 W = w.GetWidth(), H = w.GetHeight();
    // Small worlds keep the default rates (the visit counts then round down
    // to one a pass); the others draw lower ones to keep the test quick.
    if (W * H > 4096 || r.Chance(30)) {
        const i32 flow = 256 << r.In(0, 4);
        w.SetPoisonGasUpdateRate(flow, std::max(1, flow >> r.In(1, 3)), r.In(0, 40));
    }
    if (r.Chance(30)) {
        const i32 low = r.In(-2, H / 2);
        w.SetPoisonGasAtmosphereSettings(low, low + r.In(0, H), r.In(-10, 40));
    }
    if (index % 17 == 5) w.SetPoisonGasType(5);

    // Ground: a surface line with stone under it, soil above, caves and a basin.
    i32 surface = r.In(lh / 4, lh * 2 / 3);
    for (i32 lx = 1; lx <= lw; ++lx) {
        surface = std::clamp(surface + r.In(-1, 1), 2, lh - 2);
        for (i32 ly = 1; ly <= surface; ++ly) {
            i32 type = ly <= 1 + r.In(0, 2) ? kTileTypeStone : kTileTypeSoil;
            if (type == kTileTypeSoil && r.Chance(15)) type = r.Chance(50) ? kTileTypeDenseSoil : kTileTypeRichSoil;
            if (r.Chance(3)) type = kTileTypeCrystal;
            w.SpawnTileObject(2 * lx, 2 * ly, type);
        }
        if (r.Chance(8)) {
            const u32 id = w.SpawnTileObject(2 * lx, 2 * (surface + 1), r.Chance(60) ? kTileTypeBuilding
                                                                                    : kTileTypeSupportBuilding);
            if (r.Chance(70)) w.SetTileObjectBuildingOxygen(id, true);
            if (r.Chance(50)) w.SetTileObjectBuildingPropagateEarthConnection(id, 1);
        }
    }
    for (int c = r.In(0, 4); c > 0; --c) {
        const i32 x0 = r.In(2, std::max(2, lw - 6)), y0 = r.In(2, std::max(2, lh - 6));
        const i32 x1 = x0 + r.In(2, 8), y1 = y0 + r.In(2, 6);
        w.KillTileObjectByTileBounds(2 * x0, 2 * y0, 2 * x1, 2 * y1);
        if (r.Chance(80)) FillGas(w, r, 2 * x0, 2 * y0, 2 * x1, 2 * y1);
        else if (r.Chance(50))
            for (i32 y = 2 * y0; y < 2 * y1; ++y)
                for (i32 x = 2 * x0; x < 2 * x1; ++x)
                    if (w.IsInside(x, y)) w.AddWater(x, y, r.In(1, 15));
    }
    // Gas in the open air and a lake on the ground.
    for (int c = r.In(1, 3); c > 0; --c) {
        const i32 x0 = r.In(2, W - 4), y0 = r.In(2, H - 4);
        FillGas(w, r, x0, y0, x0 + r.In(1, 24), y0 + r.In(1, 16));
    }
    const i32 lakeX = r.In(2, W - 4), lakeY = r.In(2, H - 4);
    for (i32 y = lakeY; y < std::min(lakeY + r.In(1, 12), H - 1); ++y)
        for (i32 x = lakeX; x < std::min(lakeX + r.In(1, 30), W - 1); ++x) w.SetWaterFull(x, y);
    return world;
}

// What a game does between updates now and then.
void Disturb(TileWorldPhysical& w, Random& r, int update)
{
    const i32 W = w.GetWidth(), H = w.GetHeight();
    switch (r.In(0, 9)) {
    case 0: {  // dig
        const i32 x = r.In(2, W - 6), y = r.In(2, H - 6);
        w.KillTileObjectByTileBounds(x, y, x + r.In(0, 5), y + r.In(0, 5));
        break;
    }
    case 1: {
        const i32 x = r.In(2, W - 4), y = r.In(2, H - 4);
        FillGas(w, r, x, y, x + r.In(1, 10), y + r.In(1, 10));
        break;
    }
    case 2: {
        const i32 x = r.In(1, W - 2), y = r.In(1, H - 2);
        if (r.Chance(50)) w.AddWater(x, y, r.In(-5, 15));
        else w.SetWaterFull(x, y);
        break;
    }
    case 3: {
        common::StrongHandle<TileIndices> square(new TileIndices());
        for (i32 i = 0; i < 36; ++i) square->PushBack(i % 6, i / 6);
        const i32 x = r.In(0, W - 1), y = r.In(0, H - 1);
        if (r.Chance(50)) w.ErasePoisonGasTileArray(x, y, *square);
        else w.EraseWaterTileArray(x, y, *square);
        break;
    }
    case 4:
        w.ErasePoisonGas(r.In(0, W - 1), r.In(0, H - 1));
        w.AddPoisonGasPercent(r.In(0, W - 1), r.In(0, H - 1), f32(r.In(0, 100)) / 100.0f);
        break;
    case 5:
        w.SpawnTileObject(2 * r.In(1, W / 2 - 2), 2 * r.In(1, H / 2 - 2), r.In(3, 6));
        break;
    case 6:
        w.SetDebugDisableUpdateFluids(update % 3 == 0);
        break;
    case 7:
        w.SetTileObjectsPause(r.Chance(20));
        break;
    case 8:
        if (r.Chance(30)) w.SetPoisonGasUpdateRate(r.In(1, 3000), r.In(0, 800), r.In(0, 100));
        break;
    default:
        break;
    }
}

u64 DigestAfterUpdates(int index)
{
    Random r{u64(index) * 7919u + 17u};
    WorldHandle world = MakeWorld(index, r);
    for (int i = 0; i < kUpdates; ++i) {
        world->UpdateTileObjects();
        world->WaitUpdateTileObjects();
        if (i % 7 == 0) Disturb(*world, r, i);
    }
    std::vector<u8> state;
    world->AppendStateBytes(state);
    return Fnv1a(state);
}

constexpr int kAtmosphereWorlds = 12;
constexpr int kAtmosphereUpdates = 300;

// The mean ground row of the world, as the generator's atmosphere height
// counts it, without its 128 rows of headroom.
i32 MeanGroundRow(TileWorldPhysical& w) { return w.CalcAveragePoisonGasAtmosphereHeight() - 128; }

WorldHandle MakeAtmosphereWorld(int index, Random& r)
{
    WorldHandle world = MakeWorld(index, r);
    TileWorldPhysical& w = *world;
    w.SetPoisonGasUpdateRate(16384, 4096, 512);
    if (index % 5 == 3) w.SetPoisonGasUpdateRate(r.In(2000, 30000), r.In(500, 8000), r.In(0, 2000));
    const i32 amount = index % 4 == 1 ? r.In(-20, 255) : 32;
    w.SetPoisonGasAtmosphereSettings(index % 6 == 2 ? r.In(1, 6) : 0, MeanGroundRow(w) + r.In(-4, 8), amount);
    // Objects standing in the sky.
    for (int c = r.In(0, 3); c > 0; --c)
        w.SpawnTileObject(2 * r.In(1, w.GetWidth() / 2 - 2), 2 * r.In(w.GetHeight() / 4, w.GetHeight() / 2 - 2),
                          r.In(3, 7));
    return world;
}

// What a game does to the sky and its ground now and then, besides Disturb.
void DisturbSky(TileWorldPhysical& w, Random& r)
{
    const i32 W = w.GetWidth(), H = w.GetHeight();
    const i32 x = r.In(1, W - 2), y = r.In(std::min(MeanGroundRow(w), H - 2), H - 2);
    switch (r.In(0, 7)) {
    case 0:
        w.ErasePoisonGas(x, y);
        break;
    case 1: {
        common::StrongHandle<TileIndices> square(new TileIndices());
        for (i32 i = 0; i < 16; ++i) square->PushBack(i % 4, i / 4);
        w.ErasePoisonGasTileArray(x, y, *square);
        break;
    }
    case 2:
        w.SpawnTileObject(2 * r.In(1, W / 2 - 2), 2 * (std::min(y, H - 3) / 2), r.In(3, 8));
        break;
    case 3:
        w.KillTileObjectByTileBounds(x, y, x + r.In(0, 3), y + r.In(0, 3));
        break;
    case 4: {
        const u32 id = w.SpawnTileObject(2 * r.In(1, W / 2 - 2), 2 * (std::min(y, H - 3) / 2), kTileTypeBuilding);
        w.SetTileObjectBuildingOxygen(id, r.Chance(70));
        break;
    }
    case 5:
        if (r.Chance(50)) w.AddTileAttribute(x, y - 2, r.Chance(50) ? 0x2000u : u32(1u << r.In(0, 3)));
        else w.RemoveTileAttribute(x, y - 2, r.Chance(50) ? 0x2000u : u32(1u << r.In(0, 3)));
        break;
    case 6:
        w.SetPoisonGasAtmosphereSettings(r.Chance(80) ? 0 : r.In(0, 4), MeanGroundRow(w) + r.In(-6, 10),
                                         r.Chance(80) ? 32 : r.In(-40, 300));
        break;
    default:
        for (i32 k = 0; k < 6; ++k) w.SetWaterFull(std::min(x + k, W - 2), y);
        break;
    }
}

u64 AtmosphereDigestAfterUpdates(int index)
{
    Random r{u64(index) * 104729u + 3u};
    WorldHandle world = MakeAtmosphereWorld(index, r);
    for (int i = 0; i < kAtmosphereUpdates; ++i) {
        world->UpdateTileObjects();
        world->WaitUpdateTileObjects();
        if (i % 7 == 0) Disturb(*world, r, i);
        if (i % 5 == 2) DisturbSky(*world, r);
    }
    std::vector<u8> state;
    world->AppendStateBytes(state);
    return Fnv1a(state);
}

std::vector<u64> ReadDigests(const char* name)
{
    std::ifstream in(std::string(TEST_SOURCE_DIR) + "/tests/game/tiles/" + name);
    std::vector<u64> digests;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        int index = 0;
        unsigned long long digest = 0;
        if (std::sscanf(line.c_str(), "%d %llx", &index, &digest) == 2 && index == int(digests.size()))
            digests.push_back(digest);
    }
    return digests;
}

constexpr TileWorldPhysical::GasStriping kStriped = TileWorldPhysical::GasStriping::kAlways;

struct Runner {
    const char* name;
    int workers;  // 0: no job manager
    i64 segment;  // draws a segment of the shared sifting
    i32 level;    // the highest vector level sifting
    TileWorldPhysical::GasStriping striping = TileWorldPhysical::GasStriping::kAutomatic;
};

// A job manager with that many workers, the segment length and the vector
// level, for the length of a scope.
class RunnerScope {
public:
    explicit RunnerScope(const Runner& s)
    {
        if (s.workers > 0) m_workers = std::make_unique<tiletest::JobWorkerScope>(s.workers);
        GasDrawSifter::SetSegmentLength(s.segment);
        GasVisitFilter::SetVectorLevelLimit(s.level);
        m_striping = TileWorldPhysical::GetGasStriping();
        TileWorldPhysical::SetGasStriping(s.striping);
    }
    ~RunnerScope()
    {
        m_workers.reset();
        GasDrawSifter::SetSegmentLength(GasDrawSifter::kSegment);
        GasVisitFilter::SetVectorLevelLimit(GasVisitFilter::kBestLevel);
        TileWorldPhysical::SetGasStriping(m_striping);
    }
    orm::JobManager_c* Manager() const { return m_workers ? m_workers->Manager() : nullptr; }

private:
    std::unique_ptr<tiletest::JobWorkerScope> m_workers;
    TileWorldPhysical::GasStriping m_striping = TileWorldPhysical::GasStriping::kAutomatic;
};

void PrintTo(const Runner& r, std::ostream* os) { *os << r.name; }

class TileFluidDigests : public testing::TestWithParam<Runner> {};

TEST_P(TileFluidDigests, ThousandUpdatesOfRandomWorldsMatchTheRecordedStates)
{
    const Runner& setup = GetParam();
    RunnerScope scope(setup);
    if (setup.workers > 0) {
        ASSERT_TRUE(scope.Manager());
        ASSERT_EQ(scope.Manager()->GetWorkerCount(), setup.workers);
    }
    const char* path = std::getenv("TILE_FLUID_DIGESTS_WRITE");
    if (path && setup.workers == 0) {
        auto write = [](const std::string& file, int updates, int worlds, u64 (*digest)(int)) {
            std::ofstream out(file);
            out << "# world digest (FNV-1a 64 of the state bytes after " << updates << " updates)\n";
            for (int i = 0; i < worlds; ++i) {
                char line[64];
                std::snprintf(line, sizeof(line), "%d %016llx\n", i, static_cast<unsigned long long>(digest(i)));
                out << line;
            }
        };
        write(path, kUpdates, kWorlds, DigestAfterUpdates);
        write(std::string(path) + ".atmosphere", kAtmosphereUpdates, kAtmosphereWorlds, AtmosphereDigestAfterUpdates);
        GTEST_SKIP() << "digests written to " << path;
    }
    const std::vector<u64> digests = ReadDigests("tile_fluid_digests.txt");
    ASSERT_EQ(digests.size(), size_t(kWorlds));
    // Striped runs of these small worlds hand every update to the workers:
    // every fifth world keeps them within a test's time on two cores.
    const int step = setup.striping == TileWorldPhysical::GasStriping::kAlways ? 5 : 1;
    for (int i = 0; i < kWorlds; i += step) {
        EXPECT_EQ(DigestAfterUpdates(i), digests[size_t(i)]) << "world " << i;
    }
}

TEST_P(TileFluidDigests, AtmosphereWorldsFillingTheirSkyMatchTheRecordedStates)
{
    const Runner& setup = GetParam();
    RunnerScope scope(setup);
    if (std::getenv("TILE_FLUID_DIGESTS_WRITE")) GTEST_SKIP() << "writing digests";
    const std::vector<u64> digests = ReadDigests("tile_fluid_atmosphere_digests.txt");
    ASSERT_EQ(digests.size(), size_t(kAtmosphereWorlds));
    for (int i = 0; i < kAtmosphereWorlds; ++i) {
        EXPECT_EQ(AtmosphereDigestAfterUpdates(i), digests[size_t(i)]) << "world " << i;
    }
}

// The stripes of an update whose helper cannot start (every other worker is
// busy) are all run by the update's own thread, with the same result; the
// helper, when it comes at last, finds nothing left.
TEST(TileFluidStripes, AnUpdateWhoseHelperNeverStartsFinishesAloneWithTheSameState)
{
    RunnerScope scope(Runner{"", 2, GasDrawSifter::kSegment, GasVisitFilter::kBestLevel, kStriped});
    orm::JobManager_c* manager = scope.Manager();
    ASSERT_TRUE(manager);
    ASSERT_EQ(manager->GetWorkerCount(), 2);
    struct Blocker {
        std::atomic<bool> started{false}, release{false};
    };
    auto run = [manager](bool blocked) {
        Random r{77};
        WorldHandle world = MakeAtmosphereWorld(4, r);
        for (int i = 0; i < 40; ++i) {
            Blocker blocker;
            orm::JobCounter_c counter;
            if (blocked) {
                manager->AddJob(
                    5,
                    [](void* user, i32) {
                        auto* b = static_cast<Blocker*>(user);
                        b->started.store(true);
                        while (!b->release.load()) orm::YieldProcessor();
                    },
                    &blocker, 0, &counter, "blockWorker");
                while (!blocker.started.load()) orm::YieldProcessor();
            }
            world->UpdateTileObjects();
            world->WaitUpdateTileObjects();
            blocker.release.store(true);
            counter.Wait();
        }
        std::vector<u8> state;
        world->AppendStateBytes(state);
        return Fnv1a(state);
    };
    manager->SetThreaded(false);
    const u64 alone = run(false);
    manager->SetThreaded(true);
    EXPECT_EQ(run(true), alone);
}

INSTANTIATE_TEST_SUITE_P(, TileFluidDigests,
                         testing::Values(Runner{"CallingThread", 0, GasDrawSifter::kSegment, GasVisitFilter::kBestLevel},
                                         Runner{"OneWorker", 1, GasVisitFilter::kBlock, 2},
                                         Runner{"EightWorkers", 8, GasVisitFilter::kBlock, 0},
                                         Runner{"EightWorkersLongSegments", 8, 4 * GasVisitFilter::kBlock, 1},
                                         Runner{"TwoWorkersStriped", 2, GasDrawSifter::kSegment, 3, kStriped},
                                         Runner{"ThreeWorkersStriped", 3, GasDrawSifter::kSegment, 2, kStriped},
                                         Runner{"SevenWorkersStriped", 7, GasDrawSifter::kSegment, 0, kStriped}),
                         [](const testing::TestParamInfo<Runner>& info) { return std::string(info.param.name); });

}  // namespace
