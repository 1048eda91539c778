#include <gtest/gtest.h>

#include "lib/tyx/render_startup.h"
#include "lib/tyx/shared_drawing.h"
#include "lib/tyx/vertex_array_spec.h"
#include "lib/varrow_display/preset_render_states.h"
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

}  // namespace
