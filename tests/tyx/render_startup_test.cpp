#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/file/virtual_path.h"
#include "engine/framework/orm_app.h"
#include "engine/framework/render_hooks.h"
#include "engine/gfx/pixel_format.h"

#include "lib/devgui/debug_gui_renderer.h"
#include "lib/tyx/render_startup.h"
#include "lib/tyx/default_shaders.h"
#include "lib/tyx/shared_drawing.h"
#include "lib/tyx/show_texture.h"
#include "lib/tyx/offscreen_surface.h"
#include "lib/tyx/vertex_array_spec.h"
#include "lib/varrow_display/buffered_vertex.h"
#include "lib/varrow_display/preset_render_states.h"
#include "lib/varrow_display/sprite_mng.h"
#include "tests/common/scratch.h"
#include "tests/tyx/null_device_fixture.h"

namespace {

using RenderStartup = tyxtest::NullDeviceFixture;

TEST_F(RenderStartup, LeavesTheStartUpStateAndTheGlWrapReleasesIt) {
    tyx::StartRenderLayer(*wrap);
    ASSERT_NE(tyx::GetExpansionResources(), nullptr);
    EXPECT_NE(plexa2d::GetPresetBlendState(4), nullptr);
    // Depth test off at the device while its bit stays set; blending as the last preset.
    EXPECT_EQ(wrap->GetDepthStencilDesc().depthTest, 0);
    EXPECT_TRUE(wrap->IsCapabilityEnabled(tyx::kCapDepthTest));
    EXPECT_EQ(wrap->GetDepthStencilDesc().depthWrite, 1);
    EXPECT_EQ(wrap->GetDepthStencilDesc().depthCompare, 4u);
    EXPECT_EQ(wrap->GetBlendDesc().dstColour, 1u);
    EXPECT_EQ(wrap->GetRasterDesc().cullMode, 0u);
    EXPECT_EQ(wrap->GetRasterDesc().multisample, 1);
    EXPECT_EQ(wrap->GetRasterDesc().scissorTest, 0);
    // The edited descriptions reach the device at the next draw.
    EXPECT_EQ(wrap->GetDepthStencilStateObject(), nullptr);
    EXPECT_EQ(wrap->GetRasterStateObject(), nullptr);

    BeginFrame();
    tyx::DrawUnitQuad();
    EXPECT_EQ(Log().back(), "DrawIndexed 4 0 4 0");
    EXPECT_EQ(CountOf("SetDepthStencilState"), 1u);

    wrap->SetColor(0.5f, 0.5f, 0.5f, 0.5f);
    wrap->ResetForFrame();
    EXPECT_EQ(wrap->GetColor()[0], 1.0f);

    tyx::GetStandardVertexArraySpec(3);
    tyx::ReleaseThreadGlWrap();
    wrap = nullptr;
    EXPECT_EQ(tyx::GetGlWrap(), nullptr);
    EXPECT_EQ(tyx::GetExpansionResources(), nullptr);
    EXPECT_EQ(plexa2d::GetPresetBlendState(4), nullptr);
}

// What the layers above keep in statics and globals (the debug GUI's font,
// programs and text arrays, the sprites' shared quads, the vertex-array
// banks) goes with the render layer, while the device still lives: no static
// destructor at the program's end lets a device object go after its device.
TEST_F(RenderStartup, StaticsOfTheLayersAboveGoWithTheRenderLayer) {
    tyx::StartRenderLayer(*wrap);
    BeginFrame();
    debug_gui::DrawText("a", 1, 0, 0, false, 1.0f);
    plexa2d::SpriteMng::InitSharedBuffers(16, nullptr);
    common::StrongHandle<plexa2d::BufferedVertexArrayBank> bank(new plexa2d::BufferedVertexArrayBank());
    plexa2d::SetFramesVertexArrayBank(1, bank.Get());
    ASSERT_TRUE(debug_gui::IsInitialised());
    ASSERT_NE(plexa2d::GetSharedQuadBuffer(), nullptr);
    ASSERT_EQ(plexa2d::GetFramesVertexArrayBank(1), bank.Get());

    tyx::ReleaseThreadGlWrap();
    wrap = nullptr;
    EXPECT_FALSE(debug_gui::IsInitialised());
    EXPECT_EQ(plexa2d::GetSharedQuadBuffer(), nullptr);
    EXPECT_EQ(plexa2d::GetFramesVertexArrayBank(1), nullptr);
    EXPECT_EQ(bank->GetRefCount(), 1);
}

}  // namespace

namespace {

// The point shapes' levels, read back from the device, against the formulas
// computed in Python.
TEST_F(RenderStartup, PointShapesHoldEveryLevelOfTheirFormulas) {
    const std::string dir = testscratch::MakeFolder("shapes_");
    const std::string file = dir + "/shapes.raw";
    const std::string cmd = "python3 " + std::string(TEST_SOURCE_DIR) + "/tests/tyx/point_shapes.py " + file;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(file, std::ios::binary);
    const std::vector<u8> expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(expected.size(), 2u * (32 * 32 + 16 * 16 + 8 * 8 + 4 * 4));

    ASSERT_TRUE(tyx::CreateSharedDrawingResources());
    size_t at = 0;
    for (bool round : {false, true}) {
        const tyx::PointShape* shape = tyx::GetPointShape(round);
        ASSERT_NE(shape, nullptr);
        ASSERT_NE(shape->sampler, nullptr);
        EXPECT_EQ(shape->binding.addressU, 2u);
        EXPECT_EQ(shape->binding.mipFilter, 1u);
        orm::Texture_c* texture = shape->binding.texture.Get();
        ASSERT_EQ(texture->format, u32(orm::kPixelA8));
        ASSERT_EQ(texture->GetLevelCount(), 4u);
        for (u32 level = 0; level < 4; ++level) {
            const u32 size = 32 >> level;
            std::vector<u8> texels(size * size);
            ASSERT_TRUE(texture->ReadLevel(level, texels.data()));
            EXPECT_TRUE(std::equal(texels.begin(), texels.end(), expected.begin() + at)) << round << " " << level;
            at += texels.size();
        }
    }
    tyx::ReleaseSharedDrawingResources();
    EXPECT_EQ(tyx::GetPointShape(true), nullptr);
}

}  // namespace

namespace {

// Texture display undoes its capabilities and matrices; the variant without
// projection blends with half alpha and leaves the projection alone.
TEST_F(RenderStartup, ShowTextureRestoresWhatItChanged) {
    tyx::StartRenderLayer(*wrap);
    BeginFrame(64, 64);
    common::StrongHandle<tyx::Texture2DObject> texture = tyx::CreateTexture2D(nullptr, 4, 2, nullptr, 0, 1);
    wrap->Enable(tyx::kCapBlend);
    wrap->Enable(tyx::kCapCullFace);
    wrap->Disable(tyx::kCapTexture2D);
    wrap->Viewport(0, 0, 64, 64);
    const u32 mask = wrap->GetCapabilityMask();
    wrap->SelectProjection();
    wrap->Translate(3, 0, 0);
    wrap->SelectModelview();
    wrap->Translate(5, 0, 0);

    tyx::ShowTexture(texture.Get(), 2, 3, 1, 10, 20, 0, false, true, false);
    EXPECT_EQ(CountOf("DrawIndexed 4 0 4 0"), 1u);
    EXPECT_EQ(wrap->GetCapabilityMask(), mask);
    EXPECT_EQ(wrap->GetCapabilityLevel(), 1);
    EXPECT_EQ(wrap->GetMatrixMode(), tyx::GlMatricies::kModelview);
    EXPECT_EQ(wrap->Modelview().GetCount(), 1);
    EXPECT_EQ(wrap->Modelview().Top().matrix.m[12], 5.0f);
    EXPECT_EQ(wrap->Projection().GetCount(), 1);
    EXPECT_EQ(wrap->Projection().Top().matrix.m[12], 3.0f);
    EXPECT_FALSE(wrap->GetDefaultShaderSet()->IsActive());
    EXPECT_FALSE(wrap->GetDefaultShaderSet()->IsTextured());
    EXPECT_EQ(wrap->GetBlendDesc().blendEnable, 1);

    tyx::ShowTextureNoTransform(texture.Get(), 1, 1, 1, 0, 0, 0, false);
    EXPECT_EQ(CountOf("DrawIndexed 4 0 4 0"), 2u);
    EXPECT_EQ(wrap->GetCapabilityMask(), mask);
    EXPECT_EQ(wrap->GetColor()[3], 0.5f);
    EXPECT_EQ(wrap->GetBlendDesc().srcColour, 4u);
    EXPECT_EQ(wrap->GetBlendDesc().dstColour, 9u);
    EXPECT_EQ(wrap->Projection().Top().matrix.m[12], 3.0f);
    EXPECT_EQ(wrap->Modelview().Top().matrix.m[12], 5.0f);

    // Nothing to show: nothing drawn, nothing pushed.
    tyx::ShowTexture(nullptr, 1, 1, 1, 0, 0, 0, false, false, false);
    EXPECT_EQ(CountOf("DrawIndexed 4 0 4 0"), 2u);
    EXPECT_EQ(wrap->GetCapabilityLevel(), 1);
}

}  // namespace

namespace {

// The run loop's graphics start-up on the render layer's hooks: the state it
// leaves on the main thread's GlWrap, and the path mapping given back. (The
// output window's set-up, which follows, scissors to its content.)
TEST(RenderStartupRunLoop, InitGraphicsLeavesTheStartUpState) {
    struct App final : framework::orm_App {
        using orm_App::orm_App;
        void Frame() override {}
        bool Init() override {
            tyx::GlWrap* wrap = tyx::GetGlWrap();
            if (wrap) {
                blend = wrap->GetBlendDesc();
                depth = wrap->GetDepthStencilDesc();
                raster = wrap->GetRasterDesc();
                depthBit = wrap->IsCapabilityEnabled(tyx::kCapDepthTest);
                blendBit = wrap->IsCapabilityEnabled(tyx::kCapBlend);
                shaders = wrap->GetDefaultShaderSet() != nullptr;
            }
            shapes = tyx::GetPointShape(true) != nullptr && tyx::GetExpansionResources() != nullptr;
            mappingDepth = framework::GetPathMappingDepth();
            RequestQuit();
            return true;
        }
        orm::BlendTargetDesc_s blend;
        orm::DepthStencilStateDesc_s depth;
        orm::RasterStateDesc_s raster;
        bool depthBit = false, blendBit = false, shaders = false, shapes = false;
        int mappingDepth = 0;
    };
    // The run loop starts and shuts down the whole engine: it runs in a child
    // process so that nothing of it reaches the tests after it.
    EXPECT_EXIT(
        {
            tyx::InstallRenderLayerHooks();
            const char* argv[] = {"game"};
            App app(1, argv);
            app.SetStartupOptions(framework::kStartupHeadless);
            app.Run();
            const bool ok = app.shaders && app.shapes && app.mappingDepth == 1 && app.blend.blendEnable == 1 &&
                            app.blendBit && app.blend.srcColour == 4u && app.blend.dstColour == 1u &&
                            app.blend.colourOp == 1u && app.blend.writeMask == 15u && app.depth.depthTest == 0 &&
                            app.depthBit && app.depth.depthWrite == 1 && app.depth.depthCompare == 4u &&
                            app.raster.cullMode == 0u && app.raster.multisample == 1 &&
                            app.raster.antialiasedLines == 0 && tyx::GetGlWrap() == nullptr;
            std::fprintf(stderr, ok ? "start-up state as expected\n" : "start-up state differs\n");
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "start-up state as expected");
}

}  // namespace
