// Fractal noise, the background dust and fog, and the laser drawer: values
// against a transcription of the rules (effects_reference.py), and the shapes
// each draw hands the immediate-mode batcher.
#include <gtest/gtest.h>

#include <cmath>

#include "app/Kiln/cpp/effects/background_dust.h"
#include "app/Kiln/cpp/effects/effect_wrap.h"
#include "app/Kiln/cpp/effects/fractal_noise.h"
#include "app/Kiln/cpp/effects/imm_gfx.h"
#include "app/Kiln/cpp/effects/laser_drawer.h"
#include "engine/framework/app_services.h"
#include "tests/game/effects/effects_test_util.h"

namespace {

using kiln::EffectsBackgroundDust;
using kiln::FractalNoise;
using kiln::ImmGfxBatcher;
using kiln::ImmGfxVertex;
using kiln::LaserDrawer;

// Every flush the batcher draws while it lives.
struct Flushes {
    struct Flush {
        i32 primitive;
        std::vector<ImmGfxVertex> vertices;
    };
    // Records every flush for as long as this object lives. The batcher holds only one observer,
    // so a second Flushes would take over the recording, and destroying either one would clear it.
    // The tests therefore keep one alive at a time and nest them only in separate scopes.
    Flushes() { ImmGfxBatcher::Instance().SetFlushObserver(&Record, this); }
    ~Flushes() { ImmGfxBatcher::Instance().SetFlushObserver(nullptr, nullptr); }
    // This is a plain function pointer, so it gets `this` back through the void* context it was
    // registered with. It copies the n vertices so a record doesn't keep the pointer it was
    // handed.
    static void Record(void* self, i32 primitive, const ImmGfxVertex* v, size_t n) {
        static_cast<Flushes*>(self)->list.push_back({primitive, std::vector<ImmGfxVertex>(v, v + n)});
    }
    // Only the four position floats and colour channels 0 and 3 are checked. Green, blue and the
    // texture coordinates are not.
    bool AllFinite() const {
        for (const Flush& f : list)
            for (const ImmGfxVertex& v : f.vertices)
                for (f32 x : {v.position[0], v.position[1], v.position[2], v.position[3], v.colour[0], v.colour[3]})
                    if (!std::isfinite(x)) return false;
        return true;
    }
    std::vector<Flush> list;
};

// The reference file is parsed once, on the first call. An unknown name returns an empty list, so
// the callers' size assertions fail cleanly instead of indexing past the end.
const std::vector<float>& Reference(const char* name) {
    static const auto values = effectstest::ReferenceValues();
    static const std::vector<float> none;
    auto it = values.find(name);
    return it == values.end() ? none : it->second;
}

TEST(FractalNoise, MatchesTheReferenceAtAFewPoints) {
    const std::pair<f32, f32> points[] = {{0.1f, 0.2f},    {1.3f, -2.7f},      {100.25f, 3.5f}, {-50.0f, 12.125f},
                                          {0.37f, 0.91f}, {7.0f, 3.0f}, {-1000.5f, 0.001f}};
    const std::vector<float>& expected = Reference("noise");
    // A size mismatch here usually means the reference script produced nothing for this name.
    ASSERT_EQ(expected.size(), std::size(points)) << "effects_reference.py gave no noise";
    FractalNoise noise(3, 4.0f, 1.0f, 5);
    EXPECT_FALSE(noise.TablesFilled());
    for (size_t i = 0; i < std::size(points); ++i) {
        FractalNoise::Point p{points[i].first, points[i].second};
        EXPECT_NEAR(noise.Sample(p), expected[i], 1e-6) << i;
    }
}

TEST(FractalNoise, LatticePointsScaledPointsAndSeeds) {
    FractalNoise a(3, 4.0f, 1.0f, 5), b(3, 4.0f, 1.0f, 5), zero(0, 4.0f, 1.0f, 5);
    for (f32 x : {0.0f, 3.0f, -17.0f}) {
        FractalNoise::Point p{x, 2.0f};
        // With y = 2 and integer x, the scaled point lands on lattice corners in every octave, so
        // the noise is exactly 0. For example, x = 3 and y = 2 become 96 and 64.
        EXPECT_EQ(a.Sample(p), 0.0f) << x;  // integer after the shift, every octave
    }
    FractalNoise::Point p1{0.1f, 0.2f}, p2{0.1f, 0.2f};
    const f32 first = a.Sample(p1);
    EXPECT_EQ(a.Sample(p2), first);
    EXPECT_FLOAT_EQ(p1.x, 0.1f * 4.0f * 8.0f);  // scaled by frequency x 2^octaves
    // p1 now holds (3.2, 6.4) after the first scaling, so sampling it again reads a different
    // place.
    EXPECT_NE(a.Sample(p1), first);
    FractalNoise::Point p3{0.1f, 0.2f};
    // A second drawer built with the same arguments gives the bit-identical value.
    EXPECT_EQ(b.Sample(p3), first);
    FractalNoise::Point p4{0.1f, 0.2f};
    // With zero octaves the sample is 0, and the tables stay unfilled even after sampling.
    EXPECT_EQ(zero.Sample(p4), 0.0f);
    EXPECT_FALSE(zero.TablesFilled());
}

// Values wrap into the half-open window: 10 lands on 0, and -2.5 comes up from below to 7.5. A
// zero third argument, NaN, or a value too large to wrap precisely all return the lower edge.
TEST(EffectWrap, WindowsOfEverySize) {
    EXPECT_EQ(kiln::WrapIntoWindow(10.0f, 0.0f, 10.0f), 0.0f);  // the upper edge goes to the lower one
    EXPECT_EQ(kiln::WrapIntoWindow(-2.5f, 0.0f, 10.0f), 7.5f);
    EXPECT_EQ(kiln::WrapIntoWindow(23.0f, 0.0f, 10.0f), 3.0f);
    EXPECT_EQ(kiln::WrapIntoWindow(5.0f, 4.0f, 0.0f), 4.0f);
    EXPECT_EQ(kiln::WrapIntoWindow(4.0f, 4.0f, 0.0f), 4.0f);
    EXPECT_EQ(kiln::WrapIntoWindow(NAN, 1.0f, 2.0f), 1.0f);
    EXPECT_EQ(kiln::WrapIntoWindow(1e30f, 1.0f, 2.0f), 1.0f);
}

class EffectsDraw : public effectstest::EffectsFixture {};

TEST_F(EffectsDraw, DustPassesMatchTheReference) {
    // The bound below is half of a window 1.4 times the screen size, plus two units of slack.
    EffectsBackgroundDust dust(320, 180, 123456789);
    // Before any update every alpha is 0.5 and every dot lies around the origin.
    {
        Flushes f;
        dust.DrawDots(0, 0);
        ASSERT_EQ(f.list.size(), 1u);
        for (const ImmGfxVertex& v : f.list[0].vertices) {
            EXPECT_EQ(v.colour[3], 0.5f);
            EXPECT_LE(std::fabs(v.position[0]), 0.7f * 320 + 2.0f);
            EXPECT_LE(std::fabs(v.position[1]), 0.7f * 180 + 2.0f);
        }
    }
    framework::SetMaxFPS(60);
    for (int i = 0; i < 7; ++i) dust.Update();
    Flushes f;
    // This throws away the device lines from the first block, so only the two passes below are
    // compared.
    TakeDraws();
    dust.DrawDots(250, -130);
    dust.DrawFog(250, -130);
    // The dots pass reaches the device with exactly twice the indices of the fog pass.
    EXPECT_EQ(TakeDraws(), (std::vector<std::string>{"DrawIndexed 3 0 1536 0", "DrawIndexed 3 0 768 0"}));
    ASSERT_EQ(f.list.size(), 2u);
    EXPECT_EQ(f.list[0].primitive, 6);
    EXPECT_EQ(f.list[1].primitive, 6);
    const char* names[2] = {"dots", "fog"};
    for (int pass = 0; pass < 2; ++pass) {
        const std::vector<float>& expected = Reference(names[pass]);
        const std::vector<ImmGfxVertex>& got = f.list[size_t(pass)].vertices;
        ASSERT_EQ(expected.size(), got.size() * 10) << names[pass];
        int bad = 0;
        // Reporting stops after five mismatches per pass, so one broken formula doesn't flood the
        // log.
        for (size_t i = 0; i < got.size() && bad < 5; ++i) {
            const f32* v = &got[i].position[0];
            for (int k = 0; k < 10; ++k)
                if (std::fabs(v[k] - expected[i * 10 + k]) > 1e-5f * std::max(1.0f, std::fabs(expected[i * 10 + k]))) {
                    ADD_FAILURE() << names[pass] << " vertex " << i << " float " << k << ": " << v[k] << " against "
                                  << expected[i * 10 + k];
                    ++bad;
                }
        }
    }
}

TEST_F(EffectsDraw, DustMovesWithTheCameraByItsParallax) {
    EffectsBackgroundDust dust(320, 180, 42);
    // Each dot takes four vertices in the flush, so vertex 4i is dot i's first corner. Every call
    // draws afresh under its own recorder.
    auto dotX = [&](int i, f32 cx) {
        Flushes f;
        dust.DrawDots(cx, 0);
        return f.list[0].vertices[size_t(i) * 4].position[0];
    };
    for (int i = 0; i < 8; ++i) {
        const f32 f = dust.GetDot(i).parallax;
        const f32 before = dotX(i, 0.0f), after = dotX(i, 3.0f);
        const f32 window = 1.4f * 320;
        f32 moved = after - before;
        // Dots wrap inside a window 448 wide. A jump of 447 caused by crossing the edge counts as
        // -1.
        if (moved > window / 2) moved -= window;  // wrapped at the window's edge
        if (moved < -window / 2) moved += window;
        // Moving the camera by 3 moves each dot the opposite way by its parallax times 3.
        EXPECT_NEAR(moved, -f * 3.0f, 1e-3f) << i;
    }
    // The FPS setting is shared framework state, so it is put back to 60 for the tests that
    // follow.
    framework::SetMaxFPS(30);
    dust.Update();
    EXPECT_FLOAT_EQ(dust.GetTime(), 1.0f / 30.0f);
    framework::SetMaxFPS(60);
}

// Draw calls as (primitive, vertex count) with the first vertex's colour.
struct Shape {
    i32 primitive;
    size_t count;
    f32 r, g, b, a;
};

// Only each flush's first vertex colour is read, so every recorded flush must hold at least one
// vertex.
std::vector<Shape> Shapes(const Flushes& f) {
    std::vector<Shape> out;
    for (const Flushes::Flush& x : f.list) {
        const f32* c = x.vertices[0].colour;
        out.push_back({x.primitive, x.vertices.size(), c[0], c[1], c[2], c[3]});
    }
    return out;
}

TEST_F(EffectsDraw, EachModeDrawsItsShapesInOrder) {
    const f32 ringAlpha = -1;  // changes with time: not compared
    struct Case {
        i32 mode;
        std::vector<Shape> expected;
    };
    const Shape c0{0, 0, 0.8f, 0.25f, 0.3f, 1}, c1{0, 0, 1, 0.2f, 0.2f, 1}, c2{0, 0, 0.3f, 1, 1, 1};
    // Takes one of the mode colours and fills in the primitive, count and alpha. Alpha defaults to
    // 1, and ringAlpha makes it skipped.
    auto with = [](Shape colour, i32 primitive, size_t count, f32 alpha = 1) {
        colour.primitive = primitive;
        colour.count = count;
        colour.a = alpha;
        return colour;
    };
    // Modes 0 and 1 draw the same sequence in their own colours: a line of two vertices, ten more,
    // five 32-vertex loops, then two 34-vertex shapes.
    std::vector<Shape> mode0 = {with(c0, 1, 2), with(c0, 2, 10)};
    for (int i = 0; i < 4; ++i) mode0.push_back(with(c0, 1, 32, ringAlpha));
    mode0.push_back(with(c0, 1, 32, ringAlpha));  // the target's wire circle
    mode0.push_back(with(c0, 5, 34));
    mode0.push_back({5, 34, -1, -1, -1, -1});  // the pulsing target: colour between C0 and white
    std::vector<Shape> mode1 = {with(c1, 1, 2), with(c1, 2, 10)};
    for (int i = 0; i < 4; ++i) mode1.push_back(with(c1, 1, 32, ringAlpha));
    mode1.push_back(with(c1, 1, 32, ringAlpha));
    mode1.push_back(with(c1, 5, 34));
    mode1.push_back({5, 34, -1, -1, -1, -1});
    std::vector<Shape> mode2 = {with(c2, 1, 2)};
    for (int i = 0; i < 4; ++i) mode2.push_back(with(c2, 5, 18));   // discs
    for (int i = 0; i < 4; ++i) mode2.push_back(with(c2, 1, 5, ringAlpha));  // rings
    for (int i = 0; i < 16; ++i) mode2.push_back(with(c2, 5, 10));  // particles
    mode2.push_back({1, 4, -1, -1, -1, -1});                        // the target's wire square
    mode2.push_back({3, 6, 1, 1, 1, 0.2f});
    mode2.push_back(with(c2, 5, 18));
    mode2.push_back({3, 6, -1, -1, -1, -1});
    // An unknown mode such as 7 draws only a single white two-vertex shape.
    const Case cases[] = {{0, mode0}, {1, mode1}, {2, mode2}, {7, {{1, 2, 1, 1, 1, 1}}}};
    for (const Case& c : cases) {
        LaserDrawer laser;
        laser.SetPos(0, 0, 10, 20, 200, 120);
        laser.Update(0.05f, 1.0f, c.mode);
        Flushes f;
        laser.Draw();
        const std::vector<Shape> got = Shapes(f);
        // The ASSERT ends the whole test at the first mode whose shape count differs.
        ASSERT_EQ(got.size(), c.expected.size()) << "mode " << c.mode;
        for (size_t i = 0; i < got.size(); ++i) {
            const Shape& e = c.expected[i];
            EXPECT_EQ(got[i].primitive, e.primitive) << "mode " << c.mode << " shape " << i;
            EXPECT_EQ(got[i].count, e.count) << "mode " << c.mode << " shape " << i;
            if (e.r >= 0) {
                EXPECT_FLOAT_EQ(got[i].r, e.r) << "mode " << c.mode << " shape " << i;
                EXPECT_FLOAT_EQ(got[i].g, e.g) << "mode " << c.mode << " shape " << i;
                EXPECT_FLOAT_EQ(got[i].b, e.b) << "mode " << c.mode << " shape " << i;
            }
            if (e.a >= 0) {
                EXPECT_FLOAT_EQ(got[i].a, e.a) << "mode " << c.mode << " shape " << i;
            }
        }
        EXPECT_TRUE(f.AllFinite());
    }
}

TEST_F(EffectsDraw, LaserLevelsParticlesAndLineBending) {
    LaserDrawer laser;
    // The level lags the value: 0 after the first update, 0.2 once the value rises to 1, and 0.16
    // when it drops back to 0.5.
    laser.Update(0.016f, 0.5f, 1);
    EXPECT_EQ(laser.GetValue(1), 0.5f);
    EXPECT_EQ(laser.GetLevel(1), 0.0f);
    laser.Update(0.016f, 1.0f, 1);
    EXPECT_FLOAT_EQ(laser.GetLevel(1), 0.2f);
    laser.Update(0.016f, 0.5f, 1);
    EXPECT_FLOAT_EQ(laser.GetLevel(1), 0.16f);

    // Construct mode: a particle at the first update, then one a tenth of a second.
    LaserDrawer construct;
    auto emitted = [&] {
        int n = 0;
        // Particles younger than 2 s count as emitted, so unused slots must read an age of at
        // least 2.
        for (int i = 0; i < LaserDrawer::kParticleCount; ++i) n += construct.GetParticle(i).age < 2.0f;
        return n;
    };
    EXPECT_EQ(emitted(), 0);
    construct.Update(0.016f, 0.01f, 2);
    EXPECT_EQ(emitted(), 1);
    // Seven updates of 0.016 s make 0.112 s. The first six after the emission reach only 0.096,
    // below the tenth-of-a-second spacing.
    for (int i = 0; i < 6; ++i) construct.Update(0.016f, 0.01f, 2);  // 0.096 s after the first
    EXPECT_EQ(emitted(), 1);
    construct.Update(0.016f, 0.01f, 2);  // 0.112 s after it
    EXPECT_EQ(emitted(), 2);
    // Stop both frees every particle and zeroes the construct level.
    construct.Stop();
    EXPECT_EQ(emitted(), 0);
    EXPECT_EQ(construct.GetLevel(2), 0.0f);

    // Mode 0 with pos2 2000 away: the bent line stops at 1024, the guide reaches pos2.
    LaserDrawer far;
    // pos2 lies 2000 along x. Flush 0 is the guide, whose second vertex reaches it. Flush 1 is the
    // ten-vertex line, whose last vertex stops at 1024 on the axis.
    far.SetPos(-1, 0, 0, 0, 2000, 0);
    far.Update(0.016f, 1.0f, 0);
    {
        Flushes f;
        far.Draw();
        ASSERT_GE(f.list.size(), 2u);
        EXPECT_EQ(f.list[0].vertices[1].position[0], 2000.0f);
        EXPECT_FLOAT_EQ(f.list[1].vertices[9].position[0], 1024.0f);
        EXPECT_EQ(f.list[1].vertices[9].position[1], 0.0f);
    }

    // Bending by the low height alone: straight unless it is set.
    auto bentBy = [](f32 low) {
        LaserDrawer l;
        l.SetPos(0, 0, 0, 0, 500, 0);
        l.m_destructNoiseIntensityType = 2;
        l.m_destructNoiseHeightLow = low;
        l.Update(0.37f, 1.0f, 1);
        Flushes f;
        l.Draw();
        f32 most = 0;
        for (const ImmGfxVertex& v : f.list[1].vertices) most = std::max(most, std::fabs(v.position[1]));
        return most;
    };
    EXPECT_EQ(bentBy(0.0f), 0.0f);
    EXPECT_GT(bentBy(10.0f), 0.0f);

    // Two drawers in mode 1 bend alike.
    LaserDrawer a, b;
    for (LaserDrawer* l : {&a, &b}) {
        l->SetPos(0, 0, 5, 5, 300, 100);
        l->Update(0.29f, 1.0f, 1);
    }
    Flushes fa;
    a.Draw();
    // The line is copied before the list is cleared, and fa stays registered to record b's draw.
    const std::vector<ImmGfxVertex> lineA = fa.list[1].vertices;
    fa.list.clear();
    b.Draw();
    ASSERT_EQ(fa.list[1].vertices.size(), lineA.size());
    for (size_t i = 0; i < lineA.size(); ++i) {
        EXPECT_EQ(fa.list[1].vertices[i].position[0], lineA[i].position[0]);
        EXPECT_EQ(fa.list[1].vertices[i].position[1], lineA[i].position[1]);
    }
}

// Every degenerate case must still draw something, and every vertex it draws must be finite.
TEST_F(EffectsDraw, DegenerateLasersDrawOnlyFiniteVertices) {
    struct Case {
        const char* name;
        f32 pos[6];
        f32 scale, intensity;
        i32 mode;
    };
    const Case cases[] = {
        {"coincident, mode 0", {5, 5, 5, 5, 5, 5}, 1, 1, 0},
        {"pos0 on pos2, mode 0", {9, 9, 0, 0, 9, 9}, 1, 1, 0},
        {"coincident, mode 1", {0, 0, 3, 3, 3, 3}, 1, 1, 1},
        {"coincident, mode 2", {0, 0, 3, 3, 3, 3}, 1, 1, 2},
        {"scale 0.001", {0, 0, 0, 0, 100, 50}, 0.001f, 1, 2},
        {"intensity 0, mode 2", {0, 0, 0, 0, 100, 50}, 1, 0, 2},
        {"intensity 0, mode 0", {0, 0, 1, 1, 100, 50}, 1, 0, 0},
        {"mode 7", {0, 0, 0, 0, 100, 50}, 1, 1, 7},
    };
    for (const Case& c : cases) {
        LaserDrawer l;
        l.SetPos(c.pos[0], c.pos[1], c.pos[2], c.pos[3], c.pos[4], c.pos[5]);
        l.m_scale = c.scale;
        // Three updates let the levels build past the zero they hold after the first.
        for (int i = 0; i < 3; ++i) l.Update(0.05f, c.intensity, c.mode);
        Flushes f;
        l.Draw();
        EXPECT_FALSE(f.list.empty()) << c.name;
        EXPECT_TRUE(f.AllFinite()) << c.name;
    }
}

}  // namespace
