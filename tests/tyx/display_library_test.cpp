// The display library on the null device: render state reaching the device
// objects, the viewport stack, the generated lookup textures read back, the
// primitive sprites' points, matrix and draws, and the perspective camera's
// matrices on the stacks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "app/main/script_setup.h"
#include "engine/core/random.h"
#include "engine/gfx/null/null_device.h"
#include "engine/gfx/texture.h"
#include "lib/tyx/shared_drawing.h"
#include "lib/varrow_display/buffered_vertex.h"
#include "lib/varrow_display/lookup_textures.h"
#include "lib/varrow_display/perspective_view.h"
#include "lib/varrow_display/primitive_sprite.h"
#include "lib/varrow_misc/polygon.h"
#include "script/gmBind.h"
#include "script/gmMachine.h"
#include "script/gmTableObject.h"
#include "tests/tyx/null_device_fixture.h"

namespace {

using DisplayLibraryTest = tyxtest::NullDeviceFixture;

// Runs script source against a machine set up with the game's script bindings, inside an open
// frame, so the K calls in each script reach the same wrap that the test reads.
class ScriptedDisplayTest : public tyxtest::NullDeviceFixture {
protected:
    void SetUp() override {
        NullDeviceFixture::SetUp();
        SetUpGameScripting(&machine);
        BeginFrame();
    }
    // Scripting is shut down before the fixture releases the wrap and deletes the device, which
    // reverses the order used in SetUp.
    void TearDown() override {
        ShutdownGameScripting(&machine);
        NullDeviceFixture::TearDown();
    }
    // The run must return 0. If it does not, the source text is printed with the failed assertion.
    void Run(const char* source) { ASSERT_EQ(machine.RunSource(source, nullptr, true, "display"), 0) << source; }

    gmMachine machine;
};

TEST_F(ScriptedDisplayTest, AnUnchangedColourMaskKeepsItsBlendStateAndTexturingIsNoCapability) {
    Run("K.ColorMask(1, 0, 1, 0);");
    // Setting red and blue gives write mask 5, which is bits 0 and 2.
    EXPECT_EQ(wrap->GetBlendDesc().writeMask, 5u);
    // ApplyStates builds the blend object from the description, so there is a pointer to compare
    // against below.
    wrap->ApplyStates();
    orm::BlendState_c* built = wrap->GetBlendStateObject();
    ASSERT_NE(built, nullptr);
    Run("K.ColorMask(1, 0, 1, 0);");
    // The same mask is compared first and changes nothing, so the object that was built survives.
    EXPECT_EQ(wrap->GetBlendStateObject(), built);
    Run("K.ColorMask(1, 1, 1, 1);");
    // A different mask drops the object. It is rebuilt only at the next apply.
    EXPECT_EQ(wrap->GetBlendStateObject(), nullptr);

    const u32 mask = wrap->GetCapabilityMask();
    Run("K.Enable(\"TEXTURE_2D\");");
    // Enabling TEXTURE_2D leaves the capability mask exactly as it was.
    EXPECT_EQ(wrap->GetCapabilityMask(), mask);
    Run("K.Enable(\"BLEND\"); K.Enable(\"ALPHA_TEST\");");
    // Both names are read back by numeric code, and the disable below shows that 258 is BLEND's
    // code. Enabling BLEND also sets blendEnable in the blend description.
    EXPECT_TRUE(wrap->IsCapabilityEnabled(258));
    EXPECT_TRUE(wrap->IsCapabilityEnabled(257));
    EXPECT_EQ(wrap->GetBlendDesc().blendEnable, 1u);
    Run("K.Disable(\"BLEND\");");
    EXPECT_FALSE(wrap->IsCapabilityEnabled(258));

    // Four blend names: the first two for colour and alpha alike.
    Run("K.BlendFunc(\"SRC_ALPHA\", \"ONE_MINUS_SRC_ALPHA\", \"ONE\", \"ZERO\");");
    // b is a reference, so the checks after ResetStates below read the live description.
    const orm::BlendTargetDesc_s& b = wrap->GetBlendDesc();
    EXPECT_EQ(b.srcColour, 4u);
    EXPECT_EQ(b.dstColour, 5u);
    EXPECT_EQ(b.srcAlpha, 4u);
    EXPECT_EQ(b.dstAlpha, 5u);
    // ResetStates: blending and the alpha test off, equations back to add;
    // the factors stay.
    Run("K.Enable(\"BLEND\"); K.BlendEquation(\"MAX\"); K.ResetStates();");
    EXPECT_FALSE(wrap->IsCapabilityEnabled(258));
    EXPECT_FALSE(wrap->IsCapabilityEnabled(257));
    EXPECT_EQ(b.colourOp, 1u);
    EXPECT_EQ(b.alphaOp, 1u);
    EXPECT_EQ(b.srcColour, 4u);
    // The stencil names are the device's: REPLACE replaces.
    Run("K.StencilOp(\"KEEP\", \"INCR_WRAP\", \"REPLACE\"); K.StencilFunc(\"EQUAL\", 0x1FF, 0x30F); "
        "K.DepthFunc(\"GEQUAL\");");
    const orm::DepthStencilStateDesc_s& d = wrap->GetDepthStencilDesc();
    EXPECT_EQ(d.front.failOp, 0u);
    EXPECT_EQ(d.front.depthFailOp, 6u);
    EXPECT_EQ(d.front.passOp, 2u);
    EXPECT_EQ(d.front.compare, 2u);
    // The reference and the read mask are cut to their low eight bits: 0x1FF gives 0xFF and 0x30F
    // gives 0x0F.
    EXPECT_EQ(d.stencilRef, 0xFF);
    EXPECT_EQ(d.stencilReadMask, 0x0F);
    EXPECT_EQ(d.depthCompare, 6u);
}

TEST_F(ScriptedDisplayTest, ViewportsNestSixDeepAndScreenSpaceUsesTheirSize) {
    // The width 640.9 arrives truncated to 640. The seven pushes stop at the stack's limit.
    Run("local i = 0; K.Viewport(4, 8, 640.9, 360); for (i = 0; i < 7; i += 1) { K.PushViewport(); }");
    // The depth counts the base entry. One base entry plus five accepted pushes makes 6, and the
    // last two pushes are refused.
    EXPECT_EQ(wrap->GetViewportDepth(), 6);
    EXPECT_EQ(wrap->GetViewport().width, 640);
    // Viewport also sets the scissor to the same rectangle.
    EXPECT_EQ(wrap->GetScissor().height, 360);
    // Nine pops against five pushed entries leave only the base entry, because the extra pops are
    // refused.
    Run("local i = 0; for (i = 0; i < 9; i += 1) { K.PopViewport(); }");
    EXPECT_EQ(wrap->GetViewportDepth(), 1);

    // With no arguments the ortho spans the 1920x1080 frame with its top edge at 0. The matrix
    // mode is left on modelview, with an identity top.
    Run("K.PushScreenSpace();");
    math::matrix expected;
    MakeOrthoMatrix(expected.m, 0, 1920, 1080, 0, -1, 1);
    EXPECT_EQ(std::memcmp(wrap->Projection().Top().matrix.m, expected.m, 64), 0);
    EXPECT_EQ(wrap->GetMatrixMode(), tyx::GlMatricies::kModelview);
    EXPECT_EQ(wrap->Modelview().Top().identity, 1);
    // With 1 as the first argument the ortho spans the 640x360 viewport instead, and 0.5 becomes
    // the near plane.
    Run("K.PopScreenSpace(); K.PushScreenSpace(1, 0.5);");
    MakeOrthoMatrix(expected.m, 0, 640, 360, 0, 0.5f, 1);
    EXPECT_EQ(std::memcmp(wrap->Projection().Top().matrix.m, expected.m, 64), 0);

    // Rotations: about an axis as given, and about z alike.
    Run("K.LoadIdentity(); K.Rotate(vector3(0, 0, 1), 0.5);");
    math::matrix about = wrap->Modelview().Top().matrix;
    Run("K.LoadIdentity(); K.RotateZ(0.5);");
    // The entries are compared one by one within 1e-6, because the two paths may round
    // differently.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(about.m[i], wrap->Modelview().Top().matrix.m[i], 1e-6f) << i;
    EXPECT_NEAR(about.m[1], std::sin(0.5f), 1e-6f);
    EXPECT_EQ(wrap->Modelview().Top().translationOnly, 1);
}

TEST_F(ScriptedDisplayTest, TheDefaultPerspectiveViewPushesItsFrustumAndLookAt) {
    Run("global view = K.NewPerspectiveView(); view.Push();");
    // The expected frustum uses std::tan of 45 taken in radians, negated. The width is scaled by
    // 1.7777778 (1920/1080), near is -1 and far is 1, and the result is compared bit for bit with
    // memcmp.
    const f32 d = std::tan(45.0f) * -1.0f;
    math::matrix p;
    MakeFrustumMatrix(p.m, -1.7777778f * d, 1.7777778f * d, -d, d, -1.0f, 1.0f);
    EXPECT_EQ(std::memcmp(wrap->Projection().Top().matrix.m, p.m, 64), 0);
    // The eye is one unit back on z, looking at the origin, with y up. A w of 1 marks the two
    // points and a w of 0 marks the up direction.
    const f32 eye[4] = {0, 0, -1, 1}, target[4] = {0, 0, 0, 1}, up[4] = {0, 1, 0, 0};
    math::matrix v;
    MakeLookAtMatrix(v.m, eye, target, up);
    EXPECT_EQ(std::memcmp(wrap->Modelview().Top().matrix.m, v.m, 64), 0);
    // Push adds one projection entry over the base. Pop removes it and also the pushed modelview
    // entry.
    EXPECT_EQ(wrap->Projection().GetCount(), 2);
    Run("view.Pop();");
    EXPECT_EQ(wrap->Projection().GetCount(), 1);
    EXPECT_EQ(wrap->Modelview().GetCount(), 1);
}

// The table the Python script computes from the same formulas with the same
// truncating half conversion, as hexadecimal halves, one texel a line.
std::vector<u16> ReferenceBicubicHalves() {
    // TEST_SOURCE_DIR is a compile definition that names the source tree. A missing file yields an
    // empty vector, and the comparison then fails.
    std::ifstream in(std::string(TEST_SOURCE_DIR) + "/tests/tyx/bicubic_table.txt");
    std::vector<u16> out;
    std::string word;
    while (in >> word) out.push_back(u16(std::stoul(word, nullptr, 16)));
    return out;
}

// Reads only the exponent and mantissa fields. For example, 0x3800 has exponent field 14 and
// mantissa 0, so it gives 1.0 * 2^(14-15) = 0.5.
f32 HalfValue(u16 h) { return std::ldexp(1.0f + f32(h & 0x3FF) / 1024.0f, i32((h >> 10) & 0x1F) - 15); }

TEST_F(DisplayLibraryTest, TheBicubicTableReadsBackAsComputed) {
    BeginFrame();
    common::StrongHandle<tyx::Texture2DObject> texture(new tyx::Texture2DObject());
    // The table is 128 texels by one row with four halves per texel, so it reads back as 128 * 4
    // u16 values.
    plexa2d::FillBicubicWeightTexture(texture.Get(), 128, true);
    ASSERT_EQ(texture->GetWidth(), 128);
    ASSERT_EQ(texture->GetHeight(), 1);
    std::vector<u16> texels(128 * 4);
    ASSERT_TRUE(texture->GetTexture()->ReadLevel(0, texels.data()));
    EXPECT_EQ(texels, ReferenceBicubicHalves());
    // (h0, h1, g0, g1) = (0.2, 1, 5/6, 1/6) at 0 and (1, 0.2, 1/6, 5/6) at 1.
    const f32 first[4] = {0.2f, 1.0f, 5.0f / 6, 1.0f / 6}, last[4] = {1.0f, 0.2f, 1.0f / 6, 5.0f / 6};
    for (int c = 0; c < 4; ++c) {
        // The tolerance of 0.002 allows for the truncating half conversion.
        EXPECT_NEAR(HalfValue(texels[c]), first[c], 0.002f) << c;
        EXPECT_NEAR(HalfValue(texels[127 * 4 + c]), last[c], 0.002f) << c;
    }
    EXPECT_EQ(plexa2d::BicubicHalf(0.0f), 0);
    // A negative value sets the sign bit 0x8000 over 0.5's pattern 0x3800.
    EXPECT_EQ(plexa2d::BicubicHalf(-0.5f), 0x3800 | 0x8000);
    // A value below the smallest normal half comes out as all-zero bits.
    EXPECT_EQ(plexa2d::BicubicHalf(1e-6f), 0);
    // A large value keeps the top ten mantissa bits of its float bit pattern (the pattern shifted
    // right by 13), with the exponent field held at 31.
    EXPECT_EQ(plexa2d::BicubicHalf(1e9f), 0x7C00 | ((0x4E6E6B28u >> 13) & 0x3FF));  // exponent limited to 31
}

TEST_F(DisplayLibraryTest, NoiseTexelsFollowTheNoiseSequence) {
    BeginFrame();
    // The seed is set once before both textures, so they draw from one continuing sequence and the
    // second picks up where the first stopped.
    orm::SetNoiseRandomSeed(1234);
    common::StrongHandle<tyx::Texture2DObject> a = plexa2d::NewNoiseTexture(nullptr, 8, 4);
    common::StrongHandle<tyx::Texture2DObject> b = plexa2d::NewNoiseTexture(nullptr, 8, 4);
    std::vector<u8> ta(8 * 4 * 4), tb(ta.size());
    ASSERT_TRUE(a->GetTexture()->ReadLevel(0, ta.data()));
    ASSERT_TRUE(b->GetTexture()->ReadLevel(0, tb.data()));
    // Reseeding replays the sequence from the start, which predicts the first texture byte by
    // byte.
    orm::SetNoiseRandomSeed(1234);
    for (size_t i = 0; i < ta.size(); ++i) {
        const f32 noise = orm::NoiseRandomFloat();
        // Each byte is the float times 255, truncated, so 0.999 gives 254.
        ASSERT_EQ(ta[i], u8(i32(noise * 255.0f))) << i;
    }
    // The second texture took the following values, so its bytes differ from the first's.
    EXPECT_NE(ta, tb);
    EXPECT_EQ(a->GetSampling().minFilter, 1u);
}

using Points = std::vector<std::pair<f32, f32>>;
// Collects the x and y of each point, while checking that every point lies in z = 0 with w = 1.
Points XY(const plexa2d::PrimitiveSprite& s) {
    Points out;
    for (const auto& p : s.points) {
        EXPECT_EQ(p.position[2], 0.0f);
        EXPECT_EQ(p.position[3], 1.0f);
        out.emplace_back(p.position[0], p.position[1]);
    }
    return out;
}

TEST_F(DisplayLibraryTest, PrimitiveShapesLieAsTheirFlagsSay) {
    BeginFrame();
    common::StrongHandle<plexa2d::BufferedVertexInfo> info(new plexa2d::BufferedVertexInfo());
    common::StrongHandle<plexa2d::PrimitiveSprite> s(new plexa2d::PrimitiveSprite(info.Get(), nullptr));
    EXPECT_EQ(s->drawCount, 0u);
    // With flags 0x2 | 0x20 the 4x2 box is centred on the origin. It starts at (-2, -1) and goes
    // up the left edge first.
    s->GenerateBox(4, 2, 0x2 | 0x20);
    EXPECT_EQ(XY(*s), (Points{{-2, -1}, {-2, 1}, {2, 1}, {2, -1}}));
    EXPECT_EQ(s->primitive, 6);
    // With no flags the box starts at the origin and extends to (4, 2).
    s->GenerateBox(4, 2, 0);
    EXPECT_EQ(XY(*s), (Points{{0, 0}, {0, 2}, {4, 2}, {4, 0}}));
    // Flags 0x4 | 0x8 place the box in the negative quadrant, ending at the origin.
    s->GenerateBox(4, 2, 0x4 | 0x8);
    EXPECT_EQ(XY(*s), (Points{{-4, -2}, {-4, 0}, {0, 0}, {0, -2}}));
    // The apex sits at half the width, (2, 2), between the base ends (0, 0) and (4, 0).
    s->GenerateTriangle(4, 2, 0x1 | 0x10);
    EXPECT_EQ(XY(*s), (Points{{0, 0}, {2, 2}, {4, 0}}));
    EXPECT_EQ(s->primitive, 3);

    // Reversed, the circle walks clockwise.
    s->GenerateCircle(2, 4, 0, 0.0f, true);
    // Four segments give four points. Point 1 at (0, -2) lies a quarter turn clockwise.
    ASSERT_EQ(s->points.size(), 4u);
    EXPECT_EQ(s->primitive, 1);
    EXPECT_NEAR(s->points[1].position[0], 0.0f, 1e-6f);
    EXPECT_NEAR(s->points[1].position[1], -2.0f, 1e-6f);
    // A disk: the centre, then n + 1 rim points, the last on the first.
    s->GenerateDisk(1, 8, 0x4, 0.0f, false);
    // Eight segments give the centre plus nine rim points, so 10 points.
    ASSERT_EQ(s->points.size(), 10u);
    EXPECT_EQ(s->primitive, 5);
    // Flag 0x4 moves the centre from the origin to (-1, 0), one radius to the left.
    EXPECT_EQ(XY(*s)[0], (std::pair<f32, f32>{-1, 0}));
    EXPECT_NEAR(s->points[9].position[0], s->points[1].position[0], 1e-6f);
    EXPECT_NEAR(s->points[9].position[1], s->points[1].position[1], 1e-6f);
    // On this disk a draw count of 2 is stored as 0, and 100 is clamped to the 10 points.
    s->SetDrawCount(2);
    EXPECT_EQ(s->drawCount, 0u);
    s->SetDrawCount(100);
    EXPECT_EQ(s->drawCount, 10u);

    common::StrongHandle<varrow_misc::Polygon2d> polygon(new varrow_misc::Polygon2d());
    polygon->AddVertex(0, 0);
    polygon->AddVertex(4, 0);
    polygon->AddVertex(2, 2);
    // Under 0x4 | 0x8 the centre of the triangle's bounding box, (2, 1), moves to the origin. The
    // box under the same flags instead ended at the origin.
    s->GeneratePolygon(*polygon, 0x4 | 0x8);
    EXPECT_EQ(XY(*s), (Points{{-2, -1}, {2, -1}, {0, 1}}));
    EXPECT_EQ(s->primitive, 4);
    // On a polygon a count of 2 is kept as given.
    s->SetDrawCount(2);
    EXPECT_EQ(s->drawCount, 2u);
}

TEST_F(DisplayLibraryTest, PrimitiveSpritesTurnAboutTheirPivotAndDrawThroughTheInfo) {
    BeginFrame();
    common::StrongHandle<plexa2d::BufferedVertexInfo> info(new plexa2d::BufferedVertexInfo());
    common::StrongHandle<plexa2d::PrimitiveSprite> s(new plexa2d::PrimitiveSprite(info.Get(), nullptr));
    s->GenerateBox(2, 2, 0);
    s->position[0] = 10;
    s->position[1] = 20;
    s->pivot[0] = 1;
    s->angle = 1.0f;
    s->MarkTransformChanged();
    // UpdateMatrix rebuilds the matrix after MarkTransformChanged and clears that flag. The
    // rotation turns about the pivot, so the pivot point (1, 0) lands on the position (10, 20) at
    // any angle.
    s->UpdateMatrix();
    // The shape's point (1, 0) stays on the position.
    EXPECT_NEAR(s->matrix[0] * 1 + s->matrix[12], 10.0f, 1e-5f);
    EXPECT_NEAR(s->matrix[1] * 1 + s->matrix[13], 20.0f, 1e-5f);
    EXPECT_EQ(s->flags & plexa2d::DrawableObject::kTransformChanged, 0u);
    // The depth is written straight into the z slot of the translation.
    s->SetDepth(0.25f);
    EXPECT_EQ(s->matrix[14], 0.25f);

    // The 2x2 box is drawn through the info as one indexed draw of six indices.
    s->Draw(info.Get(), 0);
    EXPECT_EQ(CountOf("DrawIndexed 3 0 6"), 1u);
    // Faded out (the info's colour times the sprite's): nothing drawn.
    info->colours[0][3] = 0.5f;
    s->colour[3] = 0.02f;
    // The alpha works out to 0.5 times 0.02, which is 0.01, and Draw then sends nothing. The test
    // compares only the count of log lines that start with Draw.
    const size_t draws = CountOf("Draw");
    s->Draw(info.Get(), 0);
    EXPECT_EQ(CountOf("Draw"), draws);
}

}  // namespace
