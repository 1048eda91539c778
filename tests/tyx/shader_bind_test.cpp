// The script Shader's binding choices and the script Texture's frame-buffer
// binding, on the null device.
#include <gtest/gtest.h>

#include "app/main/script_setup.h"
#include "lib/tyx/render_startup.h"
#include "lib/varrow_misc/shader_bind.h"
#include "script/gmMachine.h"
#include "script/gmStandardLibraries.h"
#include "tests/tyx/null_device_fixture.h"

namespace {

using ShaderBindTest = tyxtest::NullDeviceFixture;

TEST_F(ShaderBindTest, BindAppliesTheChoicesUnlessKept) {
    BeginFrame();
    common::StrongHandle<plexa2d::Shader> shader(new plexa2d::Shader(nullptr));
    // Keeping the state leaves blend and depth alone.
    wrap->Disable(tyx::kCapBlend);
    wrap->SetDepthMask(false);
    shader->blendMode = 2;
    shader->depthMode = 2;
    shader->Bind(true);
    EXPECT_EQ(wrap->GetBlendDesc().blendEnable, 0);
    EXPECT_FALSE(wrap->IsCapabilityEnabled(tyx::kCapDepthTest));
    shader->Unbind(true);
    EXPECT_EQ(wrap->GetDepthStencilDesc().depthWrite, 0);

    // Depth mode 2 turns the test on and leaves writing; Unbind() turns writing on.
    shader->Bind(false);
    EXPECT_TRUE(wrap->IsCapabilityEnabled(tyx::kCapDepthTest));
    EXPECT_EQ(wrap->GetDepthStencilDesc().depthWrite, 0);
    EXPECT_EQ(wrap->GetBlendDesc().blendEnable, 1);
    EXPECT_EQ(wrap->GetBlendDesc().dstColour, 1u);
    shader->Unbind(false);
    EXPECT_EQ(wrap->GetDepthStencilDesc().depthWrite, 1);

    // Modes outside the table leave blending exactly as it was.
    for (i32 mode : {8, -1}) {
        wrap->Disable(tyx::kCapBlend);
        wrap->BlendFunc(9, 10);
        shader->blendMode = mode;
        shader->Bind(false);
        EXPECT_EQ(wrap->GetBlendDesc().blendEnable, 0) << mode;
        EXPECT_EQ(wrap->GetBlendDesc().srcColour, 9u) << mode;
        EXPECT_EQ(wrap->GetBlendDesc().dstColour, 10u) << mode;
        shader->Unbind(false);
    }
    // Mode 0 writes neither depth nor tests it.
    shader->depthMode = 0;
    shader->Bind(false);
    EXPECT_FALSE(wrap->IsCapabilityEnabled(tyx::kCapDepthTest));
    EXPECT_EQ(wrap->GetDepthStencilDesc().depthWrite, 0);
    shader->Unbind(false);
}

// Two textures bound as frame buffers before unbinding: the viewport saved by
// the second call is what both unbinds restore.
TEST_F(ShaderBindTest, NestedFrameBufferBindsRestoreTheSecondSavedViewport) {
    tyx::StartRenderLayer(*wrap);
    BeginFrame(1920, 1080);
    wrap->Viewport(10, 20, 300, 200);
    gmMachine machine;
    SetUpGameScripting(&machine);
    const char* script = R"(
        global s = K.NewShader(null, "none");
        s.CreateTexture(0, 0, 64, 32);
        s.CreateTexture(1, 0, 16, 8);
        global a = s.GetTexture(0);
        global b = s.GetTexture(1);
        a.BindAsFramebuffer();
    )";
    // Each piece of script runs to its end in a frame of its own.
    auto run = [&](const char* source) {
        ASSERT_EQ(machine.RunSource(source, nullptr, false, "bind"), 0);
        RunScriptFrame(&machine, 16);
        machine.GetLog().PrintAllAndClear(stderr);
        EXPECT_EQ(machine.ThreadCount(), 0);
    };
    run(script);
    EXPECT_EQ(wrap->GetViewport().width, 64);
    run("b.BindAsFramebuffer();");
    EXPECT_EQ(wrap->GetViewport().width, 16);
    run("b.UnbindAsFramebuffer();");
    EXPECT_EQ(wrap->GetViewport().width, 64);
    EXPECT_EQ(wrap->GetViewport().height, 32);
    run("a.UnbindAsFramebuffer();");
    EXPECT_EQ(wrap->GetViewport().width, 64);
    EXPECT_EQ(wrap->GetViewport().x, 0);

    // Quads from scripts draw through the render layer's own spec, which goes
    // with the layer: nothing else keeps it, nor the buffers of its device.
    run("global v = vector3(0, 0, 0); global c = vector4(1, 1, 1, 1);"
        "K.DrawTexturedQuadTexture(a, v, v, v, v, c, c, c, c, v, v, v, v);");
    common::StrongHandle<tyx::VertexArraySpec> spec = tyx::GetStandardVertexArraySpec(35);
    EXPECT_NE(spec->GetDynamicBuffer(), nullptr);
    tyx::ReleaseStandardVertexArraySpecs();
    EXPECT_EQ(spec->GetRefCount(), 1);
    ShutdownGameScripting(&machine);
}

}  // namespace
