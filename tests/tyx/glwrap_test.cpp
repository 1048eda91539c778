/*
 * Checks GlWrap, the per-thread state tracker over the null device. Setters write the blend,
 * depth-stencil and raster descriptions, and they drop the matching device object when a value may
 * have changed. The next draw rebuilds and sends the dropped objects, and with no changes a run of
 * draws sends no state. Viewport and scissor take bottom-left coordinates and are converted
 * against the bound frame buffer's height. Capabilities, viewports and the three matrix stacks are
 * bounded stacks, and render state names map to codes through one table per group.
 */
#include <gtest/gtest.h>

#include <climits>

#include "lib/tyx/render_state_names.h"
#include "lib/tyx/vertex_array_spec.h"
#include "lib/varrow_display/preset_render_states.h"
#include "tests/tyx/null_device_fixture.h"

namespace {

using tyx::GlWrap;
using GlWrapTest = tyxtest::NullDeviceFixture;

// Laid out as standard format 20 is used here: three position floats followed by four colour
// bytes.
struct Vertex20 {
    float x, y, z;
    unsigned char rgba[4];
};

// A draw of one triangle through the standard format 20.
void DrawTriangle(GlWrap* wrap) {
    const Vertex20 v[3] = {{0, 0, 0, {255, 0, 0, 255}}, {1, 0, 0, {255, 0, 0, 255}}, {0, 1, 0, {255, 0, 0, 255}}};
    tyx::GetStandardVertexArraySpec(20)->DrawArrays(*wrap, orm::kPrimTriangleList, 3, v);
}

TEST_F(GlWrapTest, StateObjectsAreBuiltAtTheNextDrawAfterAChange) {
    BeginFrame();
    wrap->Enable(tyx::kCapBlend);
    wrap->Disable(tyx::kCapBlend);
    // The blend record starts enabled: disabling dropped the object, nothing was built.
    EXPECT_EQ(wrap->GetBlendStateObject(), nullptr);
    DrawTriangle(wrap);
    ASSERT_NE(wrap->GetBlendStateObject(), nullptr);
    EXPECT_EQ(wrap->GetBlendDesc().blendEnable, 0);
    EXPECT_EQ(CountOf("SetBlendState"), 1u);

    // Always-drop setters rebuild even with the same values; one rebuild for two calls.
    const u32 before = wrap->GetBlendStateObject()->GetId();
    wrap->BlendFunc(4, 5);
    wrap->BlendFunc(4, 5);
    EXPECT_EQ(wrap->GetBlendStateObject(), nullptr);
    Log().clear();
    DrawTriangle(wrap);
    EXPECT_EQ(CountOf("SetBlendState"), 1u);
    EXPECT_NE(wrap->GetBlendStateObject()->GetId(), before);

    // Compare-first setters keep the object when nothing changes.
    orm::BlendState_c* blend = wrap->GetBlendStateObject();
    orm::DepthStencilState_c* depth = wrap->GetDepthStencilStateObject();
    orm::RasterState_c* raster = wrap->GetRasterStateObject();
    // These calls repeat the current values. Compare-first setters see no change and leave all
    // three objects in place.
    wrap->SetColorMask(true, true, true, true);
    wrap->SetDepthFunc(1);
    wrap->SetDepthMask(true);
    wrap->SetCapability(tyx::kCapCullFace, true);
    wrap->SetCapability(tyx::kCapScissorTest, false);
    EXPECT_EQ(wrap->GetBlendStateObject(), blend);
    EXPECT_EQ(wrap->GetDepthStencilStateObject(), depth);
    EXPECT_EQ(wrap->GetRasterStateObject(), raster);

    // A run of draws with unchanged state sends no state to the device.
    Log().clear();
    DrawTriangle(wrap);
    DrawTriangle(wrap);
    wrap->Clear(1);
    // StateCalls sums the blend, raster and depth-stencil sets. Clear sends no state either.
    EXPECT_EQ(StateCalls(), 0u);
    EXPECT_EQ(CountOf("DrawIndexed 3 0 3 0"), 2u);
    EXPECT_EQ(CountOf("Clear"), 1u);
}

TEST_F(GlWrapTest, SettersWriteTheDescriptions) {
    // The reference and the mask are cut to eight bits: 0x1AB gives 0xAB and 0x3F0 gives 0xF0. The
    // one mask feeds both the read mask and the write mask.
    wrap->SetStencilFunc(3, 0x1AB, 0x3F0);
    wrap->SetStencilOp(1, 2, 7);
    const orm::DepthStencilStateDesc_s& d = wrap->GetDepthStencilDesc();
    EXPECT_EQ(d.front.compare, 3u);
    EXPECT_EQ(d.stencilRef, 0xAB);
    EXPECT_EQ(d.stencilReadMask, 0xF0);
    EXPECT_EQ(d.stencilWriteMask, 0xF0);
    EXPECT_EQ(d.front.failOp, 1u);
    EXPECT_EQ(d.front.depthFailOp, 2u);
    EXPECT_EQ(d.front.passOp, 7u);
    // Setting the clear stencil value also resets the read mask to 0xFF.
    wrap->SetClearDepthStencil(0.5f, 3);
    EXPECT_EQ(d.stencilReadMask, 0xFF);
    wrap->SetColorMask(true, false, true, false);
    EXPECT_EQ(wrap->GetBlendDesc().writeMask, 5u);
    wrap->BlendFuncSeparate(2, 3, 9, 10);
    // One equation sets both the colour op and the alpha op.
    wrap->SetBlendEquation(4);
    const orm::BlendTargetDesc_s& b = wrap->GetBlendDesc();
    EXPECT_EQ(b.srcColour, 2u);
    EXPECT_EQ(b.dstColour, 3u);
    EXPECT_EQ(b.srcAlpha, 9u);
    EXPECT_EQ(b.dstAlpha, 10u);
    EXPECT_EQ(b.colourOp, 4u);
    EXPECT_EQ(b.alphaOp, 4u);
}

TEST_F(GlWrapTest, ViewportAndScissorAreMeasuredFromTheBottomLeft) {
    // Outside a frame only the values are stored.
    wrap->Viewport(1, 2, 3, 4);
    EXPECT_EQ(CountOf("SetViewport"), 0u);
    EXPECT_EQ(wrap->GetViewport().height, 4);

    BeginFrame(1920, 1080);
    struct Case {
        bool scissor;
        int x, y, w, h;
        const char* line;
    };
    // Each line gives left, right, top and bottom with rows counted from the top: top = 1080 - y -
    // h and bottom = 1080 - y. So (10, 20, 30, 40) gives 10 40 1020 1060, and a negative width
    // counts as 0. Values past the int range are clamped: 1080 - INT_MAX - INT_MAX becomes INT_MIN
    // and 1080 - INT_MIN becomes INT_MAX, while 1080 - INT_MAX = -2147482567 fits.
    const Case cases[] = {
        {false, 0, 0, 1920, 1080, "SetViewport 0 1920 0 1080"},
        {false, 0, 100, 1920, 980, "SetViewport 0 1920 0 980"},
        {false, 10, 20, 30, 40, "SetViewport 10 40 1020 1060"},
        {true, 10, 20, -5, 8, "SetScissorRect 10 10 1052 1060"},
        {true, 0, 0, 1920, 1080, "SetScissorRect 0 1920 0 1080"},
        // Any int a script gives: the edges are computed wide and end at the
        // int range's ends.
        {false, INT_MAX, INT_MAX, INT_MAX, INT_MAX, "SetViewport 2147483647 2147483647 -2147483648 -2147482567"},
        {true, INT_MAX, 0, INT_MAX, 10, "SetScissorRect 2147483647 2147483647 1070 1080"},
        {false, INT_MIN, INT_MIN, INT_MAX, INT_MAX, "SetViewport -2147483648 -1 1081 2147483647"},
        {true, INT_MIN, INT_MAX, INT_MAX, INT_MAX, "SetScissorRect -2147483648 -1 -2147483648 -2147482567"},
    };
    for (const Case& c : cases) {
        Log().clear();
        if (c.scissor)
            wrap->Scissor(c.x, c.y, c.w, c.h);
        else
            wrap->Viewport(c.x, c.y, c.w, c.h);
        // Each call must produce exactly one log line.
        ASSERT_EQ(Log().size(), 1u) << c.line;
        EXPECT_EQ(Log()[0], c.line);
    }
    wrap->Scissor(10, 20, -5, 8);
    // The stored scissor keeps the clamped width of 0, with the height unchanged.
    EXPECT_EQ(wrap->GetScissor().width, 0);
    EXPECT_EQ(wrap->GetScissor().height, 8);
}

TEST_F(GlWrapTest, PoppedCapabilitiesComeBackForBlendAndDepthOnly) {
    BeginFrame();
    wrap->Enable(tyx::kCapDepthTest);
    DrawTriangle(wrap);
    ASSERT_TRUE(wrap->PushCapabilities());
    wrap->Disable(tyx::kCapDepthTest);
    EXPECT_EQ(wrap->GetDepthStencilDesc().depthTest, 0);
    // Popping also puts the depth test back in the depth-stencil description.
    ASSERT_TRUE(wrap->PopCapabilities());
    EXPECT_EQ(wrap->GetDepthStencilDesc().depthTest, 1);
    EXPECT_TRUE(wrap->IsCapabilityEnabled(tyx::kCapDepthTest));

    // Culling: the bit is restored, the device state is not.
    ASSERT_TRUE(wrap->PushCapabilities());
    wrap->Enable(tyx::kCapCullFace);
    ASSERT_TRUE(wrap->PopCapabilities());
    // The cull face bit is restored, but the raster description keeps the cullMode of 2 set by the
    // enable until an explicit Disable.
    EXPECT_FALSE(wrap->IsCapabilityEnabled(tyx::kCapCullFace));
    EXPECT_EQ(wrap->GetRasterDesc().cullMode, 2u);
    wrap->Disable(tyx::kCapCullFace);
    EXPECT_EQ(wrap->GetRasterDesc().cullMode, 0u);

    // Unknown codes change bit 0 only.
    wrap->Enable(12345);
    EXPECT_EQ(wrap->GetCapabilityMask() & 1u, 1u);
}

TEST_F(GlWrapTest, StacksRefusePushesWhenFullAndPopsAtTheBottom) {
    EXPECT_FALSE(wrap->PopCapabilities());
    EXPECT_EQ(wrap->GetCapabilityLevel(), 1);
    wrap->Enable(tyx::kCapBlend);
    // The level starts at 1, so kCapabilityDepth - 1 pushes fill the stack.
    for (int i = 1; i < GlWrap::kCapabilityDepth; ++i) ASSERT_TRUE(wrap->PushCapabilities());
    wrap->Disable(tyx::kCapBlend);
    EXPECT_FALSE(wrap->PushCapabilities());
    EXPECT_EQ(wrap->GetCapabilityLevel(), GlWrap::kCapabilityDepth);
    for (int i = 1; i < GlWrap::kCapabilityDepth; ++i) ASSERT_TRUE(wrap->PopCapabilities());
    // Blend comes back after the pops because it was set at level 1.
    EXPECT_TRUE(wrap->IsCapabilityEnabled(tyx::kCapBlend));

    EXPECT_FALSE(wrap->Pop());
    // The rectangle is written through the top entry before pushing, so each push's copy carries
    // it upward.
    wrap->TopViewportEntry().viewport = {5, 6, 7, 8};
    for (int i = 1; i < tyx::ViewportStack::kDepth; ++i) ASSERT_TRUE(wrap->Push());
    EXPECT_FALSE(wrap->Push());
    EXPECT_EQ(wrap->GetViewportDepth(), tyx::ViewportStack::kDepth);
    // The top of the full stack still holds the height 8 written at the base, because each push
    // copies.
    EXPECT_EQ(wrap->TopViewportEntry().viewport.height, 8);
    for (int i = 1; i < tyx::ViewportStack::kDepth; ++i) ASSERT_TRUE(wrap->Pop());
    EXPECT_FALSE(wrap->Pop());

    // Each matrix stack refuses a pop at its single base entry and refuses a push once it is full.
    for (auto* stack : {&wrap->Modelview(), &wrap->Projection(), &wrap->Texture()}) {
        EXPECT_FALSE(stack->Pop());
        while (stack->GetCount() < stack->GetDepth()) ASSERT_TRUE(stack->Push());
        EXPECT_FALSE(stack->Push());
        EXPECT_EQ(stack->GetCount(), stack->GetDepth());
    }
    EXPECT_EQ(wrap->Modelview().GetDepth(), 32);
    EXPECT_EQ(wrap->Projection().GetDepth(), 8);
    EXPECT_EQ(wrap->Texture().GetDepth(), 4);
}

TEST(RenderStateNames, OneTableByGroup) {
    struct Case {
        tyx::RenderStateGroup_e group;
        const char* name;
        int code;
    };
    // A name resolves only within its own group. ZERO is 0 for blend factors but 1 for stencil
    // ops, and ONE gives 0 as a capability. A prefix or an extension of a name (BLEN, BLENDX) also
    // gives 0.
    const Case cases[] = {
        {tyx::kNameBlendFactor, "ONE_MINUS_CONSTANT_ALPHA", 14},
        {tyx::kNameBlendFactor, "ONE_MINUS_CONSTANT_COLOR", 12},
        {tyx::kNameCompareFunction, "ZCULL_MSB", 2},
        {tyx::kNameCompareFunction, "GEQUAL", 6},
        {tyx::kNameBlendFactor, "ZERO", 0},
        {tyx::kNameStencilOp, "ZERO", 1},
        {tyx::kNameStencilOp, "DECR_WRAP", 7},
        {tyx::kNameCapability, "TEXTURE_2D", 771},
        {tyx::kNameClearBit, "STENCIL_BUFFER_BIT", 4},
        {tyx::kNameBlendEquation, "MAX", 5},
        {tyx::kNameBlendFactor, "NO_SUCH_NAME", 0},
        {tyx::kNameCapability, "BLEN", 0},
        {tyx::kNameCapability, "BLENDX", 0},
        {tyx::kNameCapability, "ONE", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(tyx::RenderStateCode(c.group, c.name), c.code) << c.name;
}

TEST_F(GlWrapTest, PresetStatesLeaveTheWrapWithTheLastPreset) {
    // Building the presets goes through the thread's wrap, so its descriptions are left as the
    // last preset set them.
    plexa2d::BuildPresetRenderStates();
    for (int i = 0; i < plexa2d::kPresetBlendStates; ++i) EXPECT_NE(plexa2d::GetPresetBlendState(i), nullptr) << i;
    for (int i = 0; i < plexa2d::kPresetDepthStates; ++i) EXPECT_NE(plexa2d::GetPresetDepthStencilState(i), nullptr);
    // Indices outside the tables return null.
    EXPECT_EQ(plexa2d::GetPresetBlendState(9), nullptr);
    EXPECT_EQ(plexa2d::GetPresetDepthStencilState(-1), nullptr);
    EXPECT_NE(plexa2d::GetPresetBlendState(0), plexa2d::GetPresetBlendState(1));
    // The last ones built are what the wrap holds now.
    EXPECT_EQ(plexa2d::GetPresetBlendState(8), wrap->GetBlendStateObject());
    EXPECT_EQ(plexa2d::GetPresetDepthStencilState(2), wrap->GetDepthStencilStateObject());
    const orm::BlendTargetDesc_s& b = wrap->GetBlendDesc();
    EXPECT_EQ(b.blendEnable, 1);
    EXPECT_EQ(b.srcColour, 4u);
    EXPECT_EQ(b.dstColour, 1u);
    EXPECT_EQ(b.srcAlpha, 4u);
    EXPECT_EQ(b.dstAlpha, 1u);
    EXPECT_EQ(b.colourOp, 1u);
    EXPECT_EQ(b.writeMask, 15u);
    const orm::DepthStencilStateDesc_s& d = wrap->GetDepthStencilDesc();
    EXPECT_EQ(d.depthTest, 1);
    EXPECT_EQ(d.depthWrite, 1);
    EXPECT_EQ(d.depthCompare, 4u);
    EXPECT_TRUE(wrap->IsCapabilityEnabled(tyx::kCapBlend));
    EXPECT_TRUE(wrap->IsCapabilityEnabled(tyx::kCapDepthTest));
    plexa2d::ReleasePresetRenderStates();
    // Releasing empties the tables, so later lookups return null.
    EXPECT_EQ(plexa2d::GetPresetBlendState(8), nullptr);
}

}  // namespace
