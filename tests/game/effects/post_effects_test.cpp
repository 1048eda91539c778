// The post effects' geometry on the null device: the screen curve's vertices
// (golden points of the arc, the unbent limit, segment limits) and its device
// buffer and draw, and the overlay quads' texture coordinates.
#include <cmath>
#include <cstring>

#include "app/Kiln/cpp/effects/post_effects.h"
#include "lib/varrow_misc/ortho_view.h"
#include "tests/game/effects/effects_test_util.h"

namespace {

using kiln::PostEffectScreenCurve;
using Vertex = PostEffectScreenCurve::Vertex;

void ExpectNear(const Vertex& v, double x, double y, const char* what) {
    EXPECT_NEAR(v.x, x, 2e-3) << what;
    EXPECT_NEAR(v.y, y, 2e-3) << what;
}

TEST(ScreenCurve, ArcPassesThroughTheTurnedCorners) {
    const double s = std::sin(0.2), c = std::cos(0.2);
    const std::vector<Vertex> v = PostEffectScreenCurve::BuildVertices(1920, 1080, 0.2f, 16);
    ASSERT_EQ(v.size(), 64u);
    ExpectNear(v[1], -1080 * s, 1080 * c, "first outer");
    ExpectNear(v[62], 1920 + 1080 * s, 1080 * c, "last outer");
    // Segment 8 starts where the angle is exactly 0: straight above the centre.
    ExpectNear(v[32], 960, 0, "first inner of segment 8");
    // Texture coordinates: u along the arc, v 0 inside and 1 outside.
    EXPECT_EQ(v[0].u, 0.0f);
    EXPECT_EQ(v[0].v, 0.0f);
    EXPECT_EQ(v[1].v, 1.0f);
    EXPECT_EQ(v[62].u, 1.0f);
    EXPECT_EQ(v[63].v, 0.0f);
}

TEST(ScreenCurve, AllCornersLieOnTwoConcentricArcs) {
    const std::vector<Vertex> v = PostEffectScreenCurve::BuildVertices(320, 180, 0.3f, 7);
    ASSERT_EQ(v.size(), 28u);
    // The centre lies on x = W / 2; its height follows from two inner points.
    const double x0 = v[0].x - 160.0, y0 = v[0].y;
    const double x1 = v[12].x - 160.0, y1 = v[12].y;
    // |(x0, y0 - m)| = |(x1, y1 - m)| gives m.
    const double m = (x0 * x0 + y0 * y0 - x1 * x1 - y1 * y1) / (2 * (y0 - y1));
    const double inner = std::hypot(x0, y0 - m), outer = std::hypot(v[1].x - 160.0, v[1].y - m);
    for (size_t i = 0; i < v.size(); ++i) {
        const double r = std::hypot(v[i].x - 160.0, v[i].y - m);
        EXPECT_NEAR(r, v[i].v == 0.0f ? inner : outer, 0.05) << "vertex " << i;
    }
    // R = (W + 2 H sin a) / (2 sin a); the centre lies at (H - R) cos a.
    const double R = (320 + 2 * 180 * std::sin(0.3)) / (2 * std::sin(0.3));
    EXPECT_NEAR(m, (180 - R) * std::cos(0.3), 0.05);
    EXPECT_NEAR(outer, R, 0.05);
}

TEST(ScreenCurve, NegativeAngleBendsTheOtherWay) {
    const double s = std::sin(0.2), c = std::cos(0.2);
    const std::vector<Vertex> up = PostEffectScreenCurve::BuildVertices(1920, 1080, 0.2f, 16);
    const std::vector<Vertex> down = PostEffectScreenCurve::BuildVertices(1920, 1080, -0.2f, 16);
    ASSERT_EQ(down.size(), 64u);
    ExpectNear(down[1], 1080 * s, 1080 * c, "first outer");
    ExpectNear(down[62], 1920 - 1080 * s, 1080 * c, "last outer");
    // The middle of the outer arc rises above its ends for a positive angle
    // and sinks below them for a negative one.
    EXPECT_GT(up[33].y, up[1].y + 10);
    EXPECT_LT(down[33].y, down[1].y - 10);
}

TEST(ScreenCurve, ZeroAngleOrHeightGivesTheRectangleAndSegmentsAreLimited) {
    for (const auto& [h, a] : {std::pair<f32, f32>{180.0f, 0.0f}, {0.0f, 0.2f}}) {
        const std::vector<Vertex> v = PostEffectScreenCurve::BuildVertices(320, h, a, 4);
        ASSERT_EQ(v.size(), 16u);
        for (int i = 0; i < 4; ++i) {
            const f32 t0 = f32(i) / 4, t1 = f32(i + 1) / 4;
            const Vertex expected[4] = {{t0 * 320, 0, t0, 0}, {t0 * 320, h, t0, 1}, {t1 * 320, h, t1, 1}, {t1 * 320, 0, t1, 0}};
            for (int k = 0; k < 4; ++k) {
                const Vertex& got = v[size_t(4 * i + k)];
                EXPECT_EQ(got.x, expected[k].x);
                EXPECT_EQ(got.y, expected[k].y);
                EXPECT_EQ(got.u, expected[k].u);
                EXPECT_EQ(got.v, expected[k].v);
            }
        }
    }
    EXPECT_TRUE(PostEffectScreenCurve::BuildVertices(320, 180, 0.2f, 0).empty());
    EXPECT_TRUE(PostEffectScreenCurve::BuildVertices(320, 180, 0.2f, -3).empty());
    EXPECT_EQ(PostEffectScreenCurve::BuildVertices(320, 180, 0.2f, 100000).size(), 4u * 4096);
}

class PostEffectDraws : public effectstest::EffectsFixture {};

TEST_F(PostEffectDraws, CurveMeshLivesInADeviceBufferAndDrawsAsOneQuadList) {
    common::StrongHandle<PostEffectScreenCurve> curve(new PostEffectScreenCurve());
    curve->Draw();
    EXPECT_TRUE(TakeDraws().empty());
    curve->GenerateVertices(1920, 1080, 0.2f, 16);
    ASSERT_TRUE(curve->HasMesh());
    EXPECT_EQ(curve->GetVertexCount(), 64);
    auto* buffer = static_cast<orm::NullBuffer_c*>(curve->GetBuffer()->GetBuffer());
    const std::vector<Vertex> expected = PostEffectScreenCurve::BuildVertices(1920, 1080, 0.2f, 16);
    ASSERT_EQ(buffer->GetBytes().size(), expected.size() * sizeof(Vertex));
    EXPECT_EQ(std::memcmp(buffer->GetBytes().data(), expected.data(), buffer->GetBytes().size()), 0);
    Log().clear();
    curve->Draw();
    // 64 quad corners become 32 triangles.
    const std::vector<std::string> draws = TakeDraws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_NE(draws[0].find("96"), std::string::npos) << draws[0];
    // Regenerating replaces the mesh; segments <= 0 or Release leave none.
    curve->GenerateVertices(320, 180, 0.0f, 2);
    EXPECT_EQ(curve->GetVertexCount(), 8);
    curve->GenerateVertices(320, 180, 0.2f, 0);
    EXPECT_FALSE(curve->HasMesh());
    curve->GenerateVertices(320, 180, 0.2f, 2);
    curve->Release();
    EXPECT_FALSE(curve->HasMesh());
    curve->Draw();
    EXPECT_TRUE(TakeDraws().empty());
}

// A camera showing world x 100..300, y -50..50 in the given viewport.
common::StrongHandle<plexa2d::OrthoView> Camera(i32 x, i32 y, i32 w, i32 h) {
    common::StrongHandle<plexa2d::OrthoView> view(new plexa2d::OrthoView());
    view->UseViewport(false);
    view->SetViewport(x, y, w, h);
    view->SetViewXY({100, -50}, {300, 50});
    return view;
}

TEST_F(PostEffectDraws, OverlaysCoverTheCameraWithScreenAndWorldCoordinates) {
    const struct {
        i32 x, y;
        f32 s0x, s0y, s1x, s1y;
    } cases[] = {
        {0, 0, 0, 0, 1, 1},                                   // viewport = screen
        {-10, 20, -10.0f / 1920, 20.0f / 1080, 1910.0f / 1920, 1100.0f / 1080},  // one side out: no clamp
        {-10, -20, 0, 0, 1910.0f / 1920, 1060.0f / 1080},     // both below 0: (0, 0)
        {10, 20, 10.0f / 1920, 20.0f / 1080, 1, 1},           // far corner beyond both: (1, 1)
    };
    for (const auto& c : cases) {
        common::StrongHandle<plexa2d::OrthoView> camera = Camera(c.x, c.y, 1920, 1080);
        common::StrongHandle<kiln::PostEffectWater> water(new kiln::PostEffectWater());
        water->SetScreenSize(1920, 1080);
        water->SetNormalTextureSize(50, 25);
        water->Draw(*camera);
        ASSERT_EQ(TakeDraws().size(), 1u);
        const std::vector<float> v = LastVertices(26, 4, 6);
        ASSERT_EQ(v.size(), 24u);
        const float expected[4][6] = {{100, -50, c.s0x, c.s0y, 2, -2},
                                      {100, 50, c.s0x, c.s1y, 2, 2},
                                      {300, 50, c.s1x, c.s1y, 6, 2},
                                      {300, -50, c.s1x, c.s0y, 6, -2}};
        for (int i = 0; i < 24; ++i) EXPECT_FLOAT_EQ(v[size_t(i)], expected[i / 6][i % 6]) << c.x << "," << c.y << " #" << i;

        // The paper overlay: the same quad in format 28 (texture size first).
        common::StrongHandle<kiln::PostEffectPaperOverlay> paper(new kiln::PostEffectPaperOverlay());
        paper->SetPaperTextureSize(50, 25);
        paper->SetScreenSize(1920, 1080);
        paper->Draw(*camera);
        ASSERT_EQ(TakeDraws().size(), 1u);
        const std::vector<float> p = LastVertices(28, 4, 8);
        ASSERT_EQ(p.size(), 32u);
        for (int i = 0; i < 4; ++i) {
            const float* q = &p[size_t(8 * i)];
            EXPECT_FLOAT_EQ(q[0], expected[i][0]);
            EXPECT_FLOAT_EQ(q[1], expected[i][1]);
            EXPECT_EQ(q[2], 0.0f);
            EXPECT_EQ(q[3], 1.0f);
            for (int k = 2; k < 6; ++k) EXPECT_FLOAT_EQ(q[k + 2], expected[i][k]);
        }
    }
}

TEST_F(PostEffectDraws, VignetteTilesItsTextureAtPixelSize) {
    common::StrongHandle<kiln::PostEffectVignette> vignette(new kiln::PostEffectVignette());
    vignette->SetVignetteTextureSize(256, 256);
    vignette->SetScreenSize(1920, 1080);
    vignette->Draw(-1, -1, 1, 1);
    ASSERT_EQ(TakeDraws().size(), 1u);
    const std::vector<float> v = LastVertices(28, 4, 8);
    const float expected[4][8] = {{-1, -1, 0, 1, 0, 0, 0, 0},
                                  {-1, 1, 0, 1, 0, 1, 0, 4.21875f},
                                  {1, 1, 0, 1, 1, 1, 7.5f, 4.21875f},
                                  {1, -1, 0, 1, 1, 0, 7.5f, 0}};
    ASSERT_EQ(v.size(), 32u);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(v[size_t(i)], expected[i / 8][i % 8]) << i;
}

}  // namespace
