// The tile interactor under hostile input (random boxes, positions and
// displacements, NaN, infinities, 1e30 and negative sizes, over random
// worlds): every call returns and nothing it reports lies outside the grid.
// Run under AddressSanitizer and UndefinedBehaviorSanitizer this also shows
// that nothing is read out of bounds. And a fixed scenario of 1,000 sweeps
// whose results hash to the same value in every build.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "app/Kiln/cpp/physics/physics_tile_interactor.h"
#include "tests/game/physics/tile_fixture.h"

namespace {

using namespace kiln;
using physics_test::BuildTileFixture;
using physics_test::RandomPicture;

// Returns one of the nine special values when the pick is below nine (9 of the 28 outcomes), else
// a coordinate in [-64, 640). That range reaches past the grid of most random worlds, so plain
// values also probe the edges.
f32 Hostile(std::mt19937& rng)
{
    static const f32 kSpecial[] = {std::numeric_limits<f32>::quiet_NaN(), std::numeric_limits<f32>::infinity(),
                                   -std::numeric_limits<f32>::infinity(), 1e30f, -1e30f, -5, 0, 0.5f, -0.0f};
    std::uniform_int_distribution<int> pick(0, 3 * int(std::size(kSpecial)));
    const int k = pick(rng);
    if (k < int(std::size(kSpecial))) return kSpecial[k];
    return std::uniform_real_distribution<f32>(-64, 640)(rng);
}

f32 Small(std::mt19937& rng)
{
    // One draw in ten is hostile. The rest are displacements or margins in [-40, 40), so most
    // calls still do ordinary work between the hostile ones.
    return std::uniform_int_distribution<int>(0, 9)(rng) == 0 ? Hostile(rng)
                                                               : std::uniform_real_distribution<f32>(-40, 40)(rng);
}

void CheckSlot(const TileWorldPhysical& w, const TouchQuerySlot* s)
{
    // A query reader returns null for a slot index outside what has been filled, so null has
    // nothing to check.
    if (!s) return;
    for (const CollectedTileObject& e : s->list) EXPECT_TRUE(w.IsInside(e.x, e.y));
}

TEST(InteractorFuzz, HostileInputOverRandomWorlds)
{
    std::mt19937 rng(20240611);
    for (int world = 0; world < 24; ++world) {
        // The pictures are 1 to 12 columns by 1 to 8 rows. Single-cell worlds test the grid edges
        // from every side at once.
        const auto f = BuildTileFixture(RandomPicture(rng, 1 + int(rng() % 12), 1 + int(rng() % 8)));
        const TileWorldPhysical& w = *f.world;
        common::StrongHandle<PhysicsEnvironment> env(new PhysicsEnvironment());
        env->SetTileWorld(f.world.Get());
        common::StrongHandle<PhysicsTileInteractor> it(new PhysicsTileInteractor(env.Get()));
        // Opcodes 0..2 all sweep, so sweeps get 3 of every 16 calls. Index values run from -2 to
        // 5, which puts some on each side of the valid side and corner range 0..3.
        std::uniform_int_distribution<int> op(0, 15), index(-2, 5);
        for (int step = 0; step < 400; ++step) {
            // The settings change every 40 steps, so each world sees 10 configurations.
            if (step % 40 == 0) {
                // Three times in four the size is an ordinary one in [0, 80). The fourth time it
                // can be NaN, infinite or negative.
                it->SetSize(rng() % 4 ? std::uniform_real_distribution<f32>(0, 80)(rng) : Hostile(rng),
                            rng() % 4 ? std::uniform_real_distribution<f32>(0, 80)(rng) : Hostile(rng));
                it->SetOffset(Small(rng), Small(rng));
                it->SetEnabled(rng() % 8 != 0);
                it->SetResolveVelocityX(rng() % 2);
                it->SetCollidedEscalatorGround(rng() % 6 == 0);
                it->SetOnewayPass(-1, rng() % 4 == 0 ? u32(rng()) : 0);
                // This draws 0, 10, 20 or 30. Owner 20 is the blueprint and owner 30 the ejecting
                // building in the fixture, so ignoring an owner sometimes removes real tiles.
                it->SetIgnoredGameObjectId(int(rng() % 4) * 10);
            }
            const Float4 p{Hostile(rng), Hostile(rng)};
            const Float4 d{Small(rng), Small(rng)};
            switch (op(rng)) {
                case 0:
                case 1:
                case 2: {
                    it->Sweep(p, d);
                    for (const CollidedTile& t : it->GetCollidedTiles()) EXPECT_TRUE(w.IsInside(t.x, t.y));
                    break;
                }
                case 3: it->Eject(p, index(rng)); break;
                case 4: it->EjectRepeated(p, index(rng), index(rng)); break;
                case 5: it->EjectToGrounded(p, 8, 4); break;
                case 6: it->HasGrounded(p); break;
                case 7: it->IsBlockedOnSide(p, index(rng)); break;
                case 8: {
                    const f32 water = it->CalcWater(p), gas = it->CalcPoisonGas(p);
                    // A NaN result fails both checks, because every comparison with NaN is false.
                    EXPECT_TRUE(water >= 0 && water <= 1);
                    EXPECT_TRUE(gas >= 0 && gas <= 1);
                    break;
                }
                // The amount runs from -100 to 199, so negative additions are exercised too.
                case 9: it->AddPoisonGas(p, int(rng() % 300) - 100); break;
                case 10: it->ErasePoisonGas(p); break;
                case 11: {
                    const Float4 margin{Small(rng), Small(rng)};
                    const i32 slots[] = {it->QueryTouchTileObjects(p, margin), it->QueryTouchBuildings(p, margin),
                                         it->QueryTouchBuildingTileObjects(p, margin),
                                         it->QueryTouchHasBuildingOxygenTileObjects(p, margin)};
                    for (i32 s : slots) CheckSlot(w, it->GetTouchSlot(s));
                    break;
                }
                case 12: {
                    const Float4 margin{Small(rng), Small(rng)}, scale{Small(rng), Small(rng)};
                    const i32 slots[] = {it->QueryAdjacentTileObjects(p, margin, scale),
                                         it->QueryAdjacentCollisionTileObjects(p, margin, scale),
                                         it->QueryAdjacentBuildings(p, margin, scale)};
                    for (i32 s : slots)
                        for (i32 side = 0; side < 4; ++side) CheckSlot(w, it->GetAdjacentSlot(s, side));
                    break;
                }
                case 13: {
                    // Slot indices run from -6 to 15 in steps of 3. Most of them lie beyond the
                    // filled slots, and some entries are negative.
                    const i32 slot = index(rng) * 3, entry = index(rng);
                    const TouchQuerySlot* touch = it->GetTouchSlot(slot);
                    const TouchQuerySlot* side = it->GetAdjacentSlot(slot, index(rng));
                    // Either pointer may be null. Every reader, static or member, must accept null
                    // and indices outside the list.
                    for (const TouchQuerySlot* s : {touch, side}) {
                        PhysicsTileInteractor::GetQueriedCount(s);
                        PhysicsTileInteractor::AnyQueriedAnyAttributeOf(s, u32(rng()));
                        PhysicsTileInteractor::GetQueriedTileObjectId(s, entry);
                        PhysicsTileInteractor::GetQueriedGameObjectId(s, entry);
                        it->FindQueriedAnyAttributeOf(s, u32(rng()));
                        it->FindQueriedGameObjectType(s, index(rng));
                        it->FindQueriedHighest(s);
                    }
                    break;
                }
                case 14: it->ClearQuery(); break;
                default:
                    it->CalcCornerPos(p, index(rng), index(rng));
                    it->CalcEdgePos(p, index(rng));
                    it->ScanDown(index(rng) * 4, index(rng) * 4, kTileAttrCollisionU, index(rng) * 5);
                    it->ScanRight(index(rng) * 4, index(rng) * 4, kTileAttrCollisionL, index(rng) * 5);
                    // The tile index runs from -100 to 3995. It can be negative or past the tile
                    // count of a small world.
                    it->IsBlockingTile(int(rng() % 4096) - 100, kTileAttrCollision);
                    break;
            }
        }
    }
}

// FNV-1a over the bits of a value.
template <class T>
void Mix(u32& h, const T& v)
{
    // The object's bytes are hashed, not its value. Floats that differ only in their last bit, or
    // 0 and -0, therefore give different hashes.
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &v, sizeof(T));
    for (unsigned char b : bytes) h = (h ^ b) * 16777619u;
}

// A 32-bit linear congruential sequence: the same numbers on every platform.
struct Lcg {
    u32 state;
    u32 Next()
    {
        state = state * 1664525u + 1013904223u;
        // Dropping the low 8 bits leaves the 24 high bits. Those vary more than the low bits of
        // this kind of sequence.
        return state >> 8;
    }
    // A multiple of 1/64 in [lo, lo + span).
    f32 Value(f32 lo, u32 span) { return lo + f32(Next() % (span * 64)) / 64.0f; }
};

TEST(InteractorDeterminism, ThousandSweepsHashTheSameInEveryBuild)
{
    // All randomness here comes from the LCG, not a standard distribution, because standard
    // distributions may give different numbers on different libraries.
    Lcg lcg{7};
    std::vector<std::string> picture(8, std::string(16, '.'));
    static const char kChars[] = "....##=wg23pEo";
    for (std::string& line : picture)
        for (char& ch : line) ch = kChars[lcg.Next() % (sizeof(kChars) - 1)];
    const auto f = BuildTileFixture(picture);
    common::StrongHandle<PhysicsEnvironment> env(new PhysicsEnvironment());
    env->SetTileWorld(f.world.Get());
    common::StrongHandle<PhysicsTileInteractor> it(new PhysicsTileInteractor(env.Get()));
    it->SetSize(12, 22);
    it->SetOffset(0, 11);
    // This is the FNV-1a 32-bit starting value, which goes with the multiplier in Mix.
    u32 hash = 2166136261u;
    int contacts = 0;
    Float4 p{100, 200};
    for (int i = 0; i < 1000; ++i) {
        // Every 50 sweeps the body is placed anew, at x in [32, 544) and y in [32, 288). This
        // stops it staying in one pit for all 1,000 sweeps.
        if (i % 50 == 0) p = {lcg.Value(32, 512), lcg.Value(32, 256)};
        // Vertical moves fall in [-21, 14) after the 0.7 scale. This leans downward, so the body
        // keeps meeting ground.
        const Float4 d{lcg.Value(-20, 40), lcg.Value(-30, 50) * 0.7f};
        const auto& r = it->Sweep(p, d);
        Mix(hash, r.position.x);
        Mix(hash, r.position.y);
        Mix(hash, r.displacement.x);
        Mix(hash, r.displacement.y);
        Mix(hash, it->GetCollidedFlags());
        Mix(hash, it->GetGroundY());
        Mix(hash, it->GetWallX());
        Mix(hash, it->CalcWater(r.position));
        contacts += it->IsCollided();
        // Each sweep starts from where the last one ended, so any difference carries forward into
        // all later hashes.
        p = r.position;
    }
    std::printf("1,000-sweep hash: %08x (%d with contact)\n", hash, contacts);
    // Requiring more than 300 contacts keeps the hash from resting mostly on free flight, which
    // would hide changes in the solvers.
    EXPECT_GT(contacts, 300);
    EXPECT_EQ(hash, 0x89FA94BDu);
}

}  // namespace
