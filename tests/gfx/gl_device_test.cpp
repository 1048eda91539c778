#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <fstream>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include <SDL.h>
#include <sys/wait.h>
#include <epoxy/gl.h>

#include "engine/gfx/gfx_context.h"
#include "gfx_test_util.h"
#include "engine/file/mount_manager.h"
#include "engine/gfx/gl/gl_device.h"
#include "engine/gfx/gl/gl_shader.h"
#include "engine/gfx/gl/gl_texture.h"
#include "engine/render2d/font.h"
#include "engine/render2d/material.h"
#include "engine/window/gfx_window.h"
#include "engine/window/gl_surface.h"

namespace {

using namespace orm;
using namespace gfxtest;

TEST_F(GlDeviceTest, BlendPoolRefusesThe1025thLiveState) {
    BlendStateDesc_s desc;
    std::vector<GfxRef<BlendState_c>> live;
    for (int i = 0; i < 1024; ++i) {
        live.push_back(device->CreateBlendState(desc));
        ASSERT_TRUE(live.back()) << i;
    }
    EXPECT_FALSE(device->CreateBlendState(desc));
    live.pop_back();
    EXPECT_TRUE(device->CreateBlendState(desc));
    EXPECT_EQ(device->GetFeatureLevel(), GlDevice_c::kFeatureLevel11_0);
}

// A sampler state names its texture; the pool counts the distinct sampling
// setups alive, which all sampler states of a setup share: 1,000 textures of
// two setups hold two blocks, a 257th distinct setup is refused, and a setup
// whose last state goes gives its block back.
TEST_F(GlDeviceTest, SamplerStatesShareTheirSetupsBlock) {
    StatePool_c& pool = device->GetSamplerPool();
    const u32 free = pool.GetFree();
    std::vector<GfxRef<SamplerState_c>> states;
    for (int i = 0; i < 1000; ++i) {
        GfxRef<Texture_c> texture = device->CreateTexture();
        ASSERT_TRUE(texture->Create(1, 1, 1, kPixelA8R8G8B8, 1, 0));
        states.push_back(device->CreateSamplerState(TextureBinding_s(texture.Get(), i % 2, 2)));
        ASSERT_TRUE(states.back()) << i;
    }
    EXPECT_EQ(device->GetSamplerSetupCount(), 2u);
    EXPECT_EQ(pool.GetFree(), free - 2);

    std::vector<GfxRef<SamplerState_c>> distinct;
    for (u32 i = 0; i < free; ++i) {
        TextureBinding_s desc(nullptr, 1, 2);
        desc.mipLodBias = f32(i + 1);
        distinct.push_back(device->CreateSamplerState(desc));
        if (i < free - 2) ASSERT_TRUE(distinct.back()) << i;
        else EXPECT_FALSE(distinct.back()) << i;
    }
    distinct.clear();
    states.resize(1);  // one setup left, with one state
    EXPECT_EQ(device->GetSamplerSetupCount(), 1u);
    EXPECT_EQ(pool.GetFree(), free - 1);
    EXPECT_TRUE(device->CreateSamplerState(TextureBinding_s(nullptr, 1, 2)));
}

TEST_F(GlDeviceTest, RecordedCommandsRunOnTheImmediateContext) {
    GfxRef<GfxContext_c> recorder = device->CreateContext(nullptr);
    ASSERT_TRUE(recorder);
    GfxContext_c* immediate = device->GetImmediateContext();
    RasterStateDesc_s desc;
    desc.cullMode = 1;  // counter-clockwise front faces
    desc.scissorTest = 1;
    GfxRef<RasterState_c> rs = device->CreateRasterState(desc);
    Viewport_s viewport;
    viewport.left = 3;
    viewport.top = 5;
    viewport.right = 20;
    viewport.bottom = 16;
    recorder->BeginCommandList(nullptr, nullptr);
    recorder->SetViewport(viewport);
    recorder->SetRasterState(rs.Get());
    GfxRef<CommandList_c> list = recorder->EndCommandList();
    ASSERT_TRUE(list);
    // Recording changes nothing of the GL state; running the list does.
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    GLint gl[4] = {};
    glGetIntegerv(GL_VIEWPORT, gl);
    EXPECT_NE(gl[0], 3);
    immediate->GetDeviceContext()->ExecuteCommandList(list.Get());
    glGetIntegerv(GL_VIEWPORT, gl);
    EXPECT_EQ(gl[0], 3);
    EXPECT_EQ(gl[1], 5);
    EXPECT_EQ(gl[2], 17);
    EXPECT_EQ(gl[3], 11);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    GLint front = 0;
    glGetIntegerv(GL_FRONT_FACE, &front);
    EXPECT_EQ(front, GL_CCW);
}

TEST_F(GlDeviceTest, ShaderLoadedOffTheRenderingThreadBecomesAProgramAtFirstBind) {
    const char* source = "float4 main(float3 p : POSITION) : SV_Position { return float4(p, 1.0); }";
    MountManager_c* mounts = GetMountManager();
    ASSERT_NE(mounts, nullptr);
    mounts->CreateDirectoryTree("memory:offthread/");
    {
        std::unique_ptr<Stream_c> s(mounts->OpenWrite("memory:offthread/vs", false, 0));
        ASSERT_TRUE(s);
        s->Write(source, static_cast<u32>(std::strlen(source)));
    }
    GfxRef<Shader_c> shader;
    GLuint onLoader = 1;
    std::thread loader([&] {
        shader = device->LoadVertexShader("memory:offthread/vs");
        if (shader) onLoader = static_cast<GlShader_c*>(shader.Get())->GetProgram();
    });
    loader.join();
    ASSERT_TRUE(shader);
    EXPECT_EQ(onLoader, 0u);  // no GL off the rendering thread
    EXPECT_NE(static_cast<GlShader_c*>(shader.Get())->GetProgram(), 0u);
}

// A font holds its device's page texture and program. Let go on one device,
// it is loaded again on the next one rather than found in the resource
// system with a texture name of the old context (binding that is a GL error).
TEST(GlDeviceFonts, AFontLetGoOnOneDeviceIsLoadedAgainOnTheNext) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::unique_ptr<ResourceSystem_c> own;
    if (!GetResourceSystem()) own.reset(ResourceSystem_c::Create());
    if (!GetMountManager()) CreateMounts();
    const std::string path = "host:" TEST_SOURCE_DIR "/game/Fonts/Courier New_10.fnt";
    for (int round = 0; round < 2; ++round) {
        GlSurface_i* surface = CreateOffscreenGlSurface(32, 32);
        if (!surface) GTEST_SKIP() << "no OpenGL 4.5 context here";
        GfxDeviceDesc_s desc;
        desc.display.vsyncInterval = 0;
        std::unique_ptr<GfxDevice_c> device(GlDevice_c::Create(desc, surface));
        ASSERT_NE(device, nullptr);
        {
            ResourceRef<Font_c> font = ResourceRef<Font_c>::Adopt(GetFont(path.c_str(), true));
            ASSERT_TRUE(font && font->GetMaterial() && font->GetMaterial()->GetTexture(0)) << path;
            const GLuint page = static_cast<GlTexture_c*>(font->GetMaterial()->GetTexture(0))->Realize();
            EXPECT_TRUE(glIsTexture(page)) << "round " << round;
            device->GetImmediateContext()->SetPixelTexture(0, font->GetMaterial()->GetSamplerState(0));
            device->GetImmediateContext()->SetPixelTexture(0, nullptr);
        }
    }
}

// Device objects still held when their device goes (a static released at the
// program's end) let their GL names go with the context: none calls GL
// without one (which ends the process), and the next device calls GL again.
TEST_F(GlDeviceTest, ObjectsLetGoAfterTheirDeviceCallNoGl) {
    GfxRef<Shader_c> vs = Compile(true, "float4 main(float3 p : POSITION) : SV_Position { return float4(p, 1); }");
    GfxRef<Shader_c> ps = Compile(false, "float4 main() : SV_Target { return float4(1, 0, 0, 1); }");
    GfxRef<ShaderProgram_c> program = device->GetShaderProgram(vs.Get(), ps.Get());
    GfxRef<VertexArray_c> va = FullScreenQuad();
    GfxRef<Texture_c> texture = device->CreateTexture();
    ASSERT_TRUE(texture->Create(4, 4, 1, kPixelA8R8G8B8, 1, 0));
    GfxRef<SamplerState_c> sampler = device->CreateSamplerState(TextureBinding_s(texture.Get(), 1, 2));
    GfxRef<ColourSurface_c> colour = device->CreateColourSurface({8, 8, 22, 0});
    GfxRef<FrameBuffer_c> target = device->CreateFrameBuffer(FrameBufferDesc_s(nullptr, colour.Get()));
    GfxRef<GfxTimeQuery_c> query = device->CreateTimeQuery();
    GfxContext_c* ctx = device->GetImmediateContext();
    ASSERT_TRUE(ctx->BeginFrame());
    query->Begin();
    ctx->SetFrameBuffer(target.Get());
    ctx->SetViewport({0, 8, 0, 8, 0, 1});
    ctx->SetShaderProgram(program.Get());
    ctx->SetVertexArray(va.Get());
    ctx->SetPixelTexture(0, sampler.Get());
    ctx->GetDeviceContext()->Draw(kPrimTriangleList, 0, 6);
    query->End();
    ctx->SetPixelTexture(0, nullptr);
    ctx->SetShaderProgram(nullptr);
    ctx->SetVertexArray(nullptr);
    ctx->SetFrameBuffer(nullptr);
    ctx->EndFrame();
    EXPECT_TRUE(glIsTexture(static_cast<GlTexture_c*>(texture.Get())->Realize()));
    EXPECT_TRUE(glIsSampler(static_cast<GlSamplerState_c*>(sampler.Get())->Realize()));
    EXPECT_TRUE(glIsFramebuffer(static_cast<GlFrameBuffer_c*>(target.Get())->Realize()));

    delete device;
    device = nullptr;
    sampler = nullptr;
    texture = nullptr;
    target = nullptr;
    colour = nullptr;
    va = nullptr;
    query = nullptr;
    program = nullptr;
    vs = nullptr;
    ps = nullptr;

    SetUp();
    ASSERT_NE(device, nullptr);
    GfxRef<Texture_c> next = device->CreateTexture();
    ASSERT_TRUE(next->Create(4, 4, 1, kPixelA8R8G8B8, 1, 0));
    EXPECT_TRUE(glIsTexture(static_cast<GlTexture_c*>(next.Get())->Realize()));
}

TEST_F(GlDeviceTest, SampleCountsTheDriverRefusesLeaveTheTargetOut) {
    // llvmpipe multisamples with 4 samples only; a driver taking 2 as well
    // keeps the target.
    const bool two = device->IsMultisampleSupported(22, 1);
    EXPECT_TRUE(device->IsMultisampleSupported(22, 2) || !two);
    FrameBufferDesc_s desc(nullptr, device->CreateColourSurface({16, 16, 22, 0}).Get());
    desc.sampleMode = 1;
    GfxRef<FrameBuffer_c> fb = device->CreateFrameBuffer(desc);
    EXPECT_EQ(static_cast<GlFrameBuffer_c*>(fb.Get())->GetTargetCount(), two ? 1u : 0u);
    DepthSurfaceDesc_s depth;
    depth.format = 37;
    depth.width = depth.height = 16;
    depth.sampleMode = 1;
    EXPECT_EQ(device->CreateDepthStencilSurface(depth) != nullptr, two);
    // Every depth format makes a surface, readable or not.
    for (u32 format = 36; format <= 40; ++format) {
        depth.format = format;
        depth.sampleMode = 0;
        depth.shaderReadable = format & 1;
        EXPECT_TRUE(device->CreateDepthStencilSurface(depth)) << format;
    }
}

// Reads the back buffer's pixel at (x, y).
std::vector<u8> ReadPixel(GfxDevice_c* device, i32 x, i32 y) {
    GfxContext_c* ctx = device->GetImmediateContext();
    GfxBufferDesc_s pd;
    pd.Init(kBufferPixel, 4, 0, nullptr);
    GfxRef<GfxBuffer_c> copy = device->CreateBuffer(pd);
    ctx->SetCopyTarget(copy.Get());
    ctx->GetDeviceContext()->CopyColourRegion(x, y, 1, 1, 22, 0);
    std::vector<u8> pixel(4, 0);
    if (const u8* p = static_cast<const u8*>(copy->Lock(kLockRead, 0, 0))) {
        pixel.assign(p, p + 4);
        copy->Unlock();
    }
    ctx->SetCopyTarget(nullptr);
    return pixel;
}

TEST_F(GlDeviceTest, PipelineStatesBringShadersBuffersAndBlend) {
    GfxRef<Shader_c> vs = Compile(true, "float4 main(float3 p : POSITION) : SV_Position { return float4(p, 1); }");
    // The loose globals take slot 0, the named buffer sits at slot 2.
    GfxRef<Shader_c> ps = Compile(false, R"(
        cbuffer Tint : register(b2) { float4 tint; };
        float4 base;
        float4 main() : SV_Target { return base + tint; })");
    ASSERT_EQ(static_cast<GlShader_c*>(ps.Get())->GetDefaultSlot(), 0);
    auto constants = [&](float r, float g, float b, float a) {
        const float values[4] = {r, g, b, a};
        GfxBufferDesc_s desc;
        desc.Init(kBufferConstant, 0, 16, values);
        return device->CreateBuffer(desc);
    };
    GfxRef<VertexArray_c> va = FullScreenQuad();
    VertexStateDesc_s vsd;
    vsd.shader = vs;
    vsd.declaration = va->GetDeclaration();
    PixelStateDesc_s psd;
    psd.shader = ps;
    psd.constantBuffers[0] = constants(0.5f, 0, 0, 1);     // the default buffer
    psd.constantBuffers[3] = constants(0, 0.25f, 0, 0);    // slot 2
    psd.constantBuffers[1] = constants(1, 1, 1, 1);        // slot 0 would be this: not used
    BlendStateDesc_s add;
    add.SetFunc(1, 1, 1, 1, 1, 1);
    psd.blend = device->CreateBlendState(add);
    GfxRef<VertexState_c> vertexState = device->CreateVertexState(vsd);
    GfxRef<PixelState_c> pixelState = device->CreatePixelState(psd);

    GfxContext_c* ctx = device->GetImmediateContext();
    ASSERT_TRUE(ctx->BeginFrame());
    ctx->SetFrameBuffer(nullptr);
    ctx->SetViewport({0, 32, 0, 32, 0, 1});
    const float clear[4] = {0, 0, 0.5f, 0};
    ctx->GetDeviceContext()->Clear(clear, 1, 0, kClearColour);
    ctx->SetVertexArray(va.Get());
    ctx->SetVertexState(vertexState.Get());
    ctx->SetPixelState(pixelState.Get());
    ctx->GetDeviceContext()->Draw(kPrimTriangleList, 0, 6);
    EXPECT_EQ(ReadPixel(device, 16, 16), (std::vector<u8>{128, 64, 128, 255}));
    ctx->SetPixelState(nullptr);
    ctx->SetVertexState(nullptr);

    // A vertex layout lacking an input the vertex shader reads draws nothing.
    GfxRef<Shader_c> uvVs = Compile(true, R"(
        float4 main(float3 p : POSITION, float2 uv : TEXCOORD0) : SV_Position { return float4(p.xy, uv.x, 1); })");
    GfxRef<ShaderProgram_c> program = device->GetShaderProgram(uvVs.Get(), ps.Get());
    ctx->SetShaderProgram(program.Get());
    ctx->GetDeviceContext()->Clear(clear, 1, 0, kClearColour);
    ctx->GetDeviceContext()->Draw(kPrimTriangleList, 0, 6);
    EXPECT_EQ(ReadPixel(device, 16, 16), (std::vector<u8>{0, 0, 128, 0}));
    ctx->SetShaderProgram(nullptr);
    ctx->SetVertexArray(nullptr);
    ctx->EndFrame();
}

TEST_F(GlDeviceTest, ClearsLeaveTheStencilWriteMaskAsTheStateHasIt) {
    GfxRef<Shader_c> vs = Compile(true, "float4 main(float3 p : POSITION) : SV_Position { return float4(p, 1); }");
    GfxRef<Shader_c> ps = Compile(false, "float4 main() : SV_Target { return float4(1, 0, 0, 1); }");
    GfxRef<ShaderProgram_c> program = device->GetShaderProgram(vs.Get(), ps.Get());
    GfxRef<VertexArray_c> va = FullScreenQuad();

    // Replace with 1 everywhere, but through a write mask of 0.
    DepthStencilStateDesc_s masked;
    masked.depthTest = 0;
    masked.stencilEnable = 1;
    masked.stencilRef = 1;
    masked.stencilWriteMask = 0;
    masked.front.passOp = 2;
    DepthStencilStateDesc_s equalZero = masked;
    equalZero.stencilRef = 0;
    equalZero.front.passOp = 0;
    equalZero.front.compare = 2;
    GfxRef<DepthStencilState_c> write = device->CreateDepthStencilState(masked);
    GfxRef<DepthStencilState_c> test = device->CreateDepthStencilState(equalZero);

    GfxContext_c* ctx = device->GetImmediateContext();
    ASSERT_TRUE(ctx->BeginFrame());
    ctx->SetFrameBuffer(nullptr);
    ctx->SetViewport({0, 32, 0, 32, 0, 1});
    ctx->SetShaderProgram(program.Get());
    ctx->SetVertexArray(va.Get());
    ctx->SetDepthStencilState(write.Get());
    const float black[4] = {0, 0, 0, 1};
    ctx->GetDeviceContext()->Clear(black, 1, 0, kClearColour | kClearDepth | kClearStencil);
    BlendStateDesc_s noColour;
    noColour.targets[0].writeMask = 0;
    GfxRef<BlendState_c> invisible = device->CreateBlendState(noColour);
    ctx->SetBlendState(invisible.Get());
    ctx->GetDeviceContext()->Draw(kPrimTriangleList, 0, 6);  // must leave the stencil at 0
    ctx->SetBlendState(nullptr);
    ctx->SetDepthStencilState(test.Get());
    ctx->GetDeviceContext()->Draw(kPrimTriangleList, 0, 6);  // red where the stencil is 0
    EXPECT_EQ(ReadPixel(device, 16, 16), (std::vector<u8>{255, 0, 0, 255}));
    ctx->SetDepthStencilState(nullptr);
    ctx->SetShaderProgram(nullptr);
    ctx->SetVertexArray(nullptr);
    ctx->EndFrame();
}

struct TestDisplay final : GfxDisplay_c {
    bool Init(const GfxDisplayDesc_s&) override { return true; }
    void Shutdown() override {}
    int Present() override { return 0; }
};

// The OpenGL driver stays loaded after the last offscreen surface is gone:
// the next surface reuses it, and what the driver keeps for the whole process
// stays reachable (an unloaded driver's blocks are reported as leaks).
TEST(OffscreenSurface, OpenGlDriverOutlivesTheLastSurface) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    for (int i = 0; i < 2; ++i) {
        GlSurface_i* surface = CreateOffscreenGlSurface(8, 8);
        if (!surface) GTEST_SKIP() << "no OpenGL 4.5 context here";
        delete surface;
        EXPECT_NE(SDL_GL_GetProcAddress("glGetString"), nullptr) << i << ": " << SDL_GetError();
    }
}

TEST(GfxDisplay, FindDisplayMode) {
    TestDisplay d;
    d.GetModes() = {{1280, 720, 60, 0, 0}, {1680, 1050, 60, 0, 1}, {2560, 1440, 60, 0, 2}, {2560, 1440, 144, 0, 3}};
    EXPECT_EQ(d.FindDisplayMode(1920, 1080, 60, 0), 1u);
    EXPECT_EQ(d.FindDisplayMode(2560, 1440, 144, 0), 3u);  // exact
    EXPECT_EQ(d.FindDisplayMode(800, 600, 60, 0), 3u);      // nothing fits: the largest at least as large
    EXPECT_EQ(d.FindDisplayMode(4000, 3000, 0, 0), 3u);     // refresh 0 fits any: the highest refresh
    d.GetModes().clear();
    EXPECT_EQ(d.FindDisplayMode(1920, 1080, 60, 0), 0u);
}

TEST(GfxDisplay, RefreshModeListDropsOtherAspectsSortsAndMerges) {
    TestDisplay d;
    d.GetModes() = {{1920, 1080, 60, 0, 0}, {1280, 1024, 60, 0, 1}, {1280, 720, 60, 0, 2}, {1920, 1080, 60, 0, 3},
                    {1920, 1080, 30, 0, 4}};
    d.RefreshModeList(16.0 / 9.0);
    ASSERT_EQ(d.GetModes().size(), 4u);  // 5:4 dropped; equal neighbours merge only when equal in every field
    EXPECT_EQ(d.GetModes()[0].width, 1280u);
    EXPECT_EQ(d.GetModes()[1].refresh, 30u);
    EXPECT_EQ(d.SelectMode(1920, 1080, 30), 1u);
}

// A GL device on a real window, for the tests below that run themselves again
// under Xvfb with the X11 video driver.
struct XvfbGlDevice {
    GfxWindow_c* window = nullptr;
    GlDevice_c* device = nullptr;
    GlDisplay_c* display = nullptr;
    XvfbGlDevice()
    {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        window = CreatePlatformWindow(true);
        if (!window) return;
        GlSurface_i* surface = CreateGlSurfaceForWindow(window->GetHandle());
        if (!surface) return;
        GfxDeviceDesc_s desc;
        desc.display.vsyncInterval = 0;
        device = static_cast<GlDevice_c*>(GlDevice_c::Create(desc, surface));
        if (device) display = device->GetGlDisplay();
    }
    ~XvfbGlDevice()
    {
        delete device;
        delete window;
    }
};

// Runs the named tests of this program again under Xvfb; a failure names the
// log.
void RerunUnderXvfb(const std::string& filter, const std::string& logName)
{
    if (!HaveXvfb()) GTEST_SKIP() << "Xvfb or xauth is not installed";
    const std::string self = std::string(TEST_BIN_DIR) + "/gfx_tests";
    const std::string log = TempDir() + "/" + logName;
    const std::string cmd = "GFX_TEST_UNDER_XVFB=1 timeout 120 " + XvfbRun() + "-s '-screen 0 1280x720x24' " + self +
                            " --gtest_filter=" + filter + " > " + log + " 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "see " << log;
}

// Window-mode switching needs a real window: the test runs itself again under
// Xvfb with the X11 video driver.
TEST(GlWindowModes, FullscreenThenBorderlessInOneFrameAppliesBorderless) {
    if (!std::getenv("GFX_TEST_UNDER_XVFB")) return RerunUnderXvfb("GlWindowModes.Fullscreen*", "xvfb.log");
    XvfbGlDevice x;
    ASSERT_NE(x.display, nullptr);
    GlDisplay_c* display = x.display;
    ASSERT_FALSE(display->GetModes().empty());
    display->RequestWindowMode(true, false);
    display->RequestWindowMode(false, true);
    EXPECT_TRUE(display->IsBorderless());
    EXPECT_FALSE(display->IsFullscreen());
    x.device->GetImmediateContext()->BeginFrame();
    EXPECT_EQ(display->GetLastApplied(), 2);
    EXPECT_TRUE(display->IsBorderless());
    EXPECT_FALSE(display->IsFullscreen());
    EXPECT_TRUE(x.window->IsBorderless());
    x.device->GetImmediateContext()->EndFrame();
}

// A window with an alpha channel on a compositing desktop shows through
// wherever alpha is below one: the frame's alpha is made one before the swap,
// its colours kept, and the state around it left as it was.
TEST(GlWindowModes, PresentMakesTheWindowOpaqueAndKeepsTheState) {
    if (!std::getenv("GFX_TEST_UNDER_XVFB")) return RerunUnderXvfb("GlWindowModes.PresentMakes*", "xvfb_alpha.log");
    XvfbGlDevice x;
    ASSERT_NE(x.display, nullptr);
    ASSERT_TRUE(x.device->GetImmediateContext()->BeginFrame());
    GLint alphaBits = 0;
    glGetNamedFramebufferAttachmentParameteriv(0, GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE, &alphaBits);
    EXPECT_GT(alphaBits, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.2f, 0.4f, 0.6f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE);
    x.display->MakeWindowOpaque();

    glDisable(GL_SCISSOR_TEST);
    u8 pixel[4] = {0, 0, 0, 0};
    glReadBuffer(GL_BACK);
    glReadPixels(20, 20, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(std::vector<u8>(pixel, pixel + 4), (std::vector<u8>{51, 102, 153, 255}));
    glEnable(GL_SCISSOR_TEST);
    GLboolean mask[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_EQ(std::vector<int>(mask, mask + 4), (std::vector<int>{1, 0, 1, 1}));
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_FLOAT_EQ(clear[3], 0.0f);
    EXPECT_FLOAT_EQ(clear[1], 0.4f);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    x.device->GetImmediateContext()->EndFrame();
}

// The device on a hidden window of the X11 driver (under Xvfb): the window's
// own depth and stencil buffers.
class GlWindowDepthTest : public GlDeviceTest {
protected:
    void SetUp() override {
        if (!std::getenv("GFX_TEST_UNDER_XVFB")) return;  // the test body reruns itself
        setenv("SDL_VIDEODRIVER", "x11", 1);
        GlDeviceTest::SetUp();
    }
};

// Writes the window's depth with GL itself, unseen by the device's context.
void WriteDepthBehindTheContext(float depth) {
    GLboolean writes = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &writes);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClearDepthf(depth);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDepthMask(writes);
    if (scissor) glEnable(GL_SCISSOR_TEST);
}

float WindowDepth() {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    float depth = -1;
    glReadPixels(16, 16, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    return depth;
}

// A clear of the window's depth and stencil to what they already hold is left
// out (the idle frame then clears its colour alone); anything that may have
// changed them since (a draw writing depth or stencil, a new back buffer, other
// values) makes the clear happen. A present keeps them: the X11 driver swaps
// colour buffers only. The depth is rewritten behind the context's back before
// the second clear, so a left-out clear shows as that depth remaining.
TEST_F(GlWindowDepthTest, ClearsOfDepthAndStencilAreLeftOutOnlyWhileTheyChangeNothing) {
    if (!std::getenv("GFX_TEST_UNDER_XVFB")) return RerunUnderXvfb("GlWindowDepthTest.*", "xvfb_depth.log");
    ASSERT_NE(device, nullptr);
    GfxRef<Shader_c> vs = Compile(true, "float4 main(float3 p : POSITION) : SV_Position { return float4(p, 1); }");
    GfxRef<Shader_c> ps = Compile(false, "float4 main() : SV_Target { return float4(1, 0, 0, 1); }");
    GfxRef<ShaderProgram_c> program = device->GetShaderProgram(vs.Get(), ps.Get());
    GfxRef<VertexArray_c> quad = FullScreenQuad();
    DepthStencilStateDesc_s testOnly;
    testOnly.depthTest = 1;
    testOnly.depthWrite = 0;
    DepthStencilStateDesc_s testAndWrite = testOnly;
    testAndWrite.depthWrite = 1;
    DepthStencilStateDesc_s stencil;
    stencil.depthTest = 0;
    stencil.depthWrite = 0;
    stencil.stencilEnable = 1;
    stencil.stencilRef = 1;
    stencil.front.passOp = 2;  // replace
    GfxRef<DepthStencilState_c> testOnlyState = device->CreateDepthStencilState(testOnly);
    GfxRef<DepthStencilState_c> writeState = device->CreateDepthStencilState(testAndWrite);
    GfxRef<DepthStencilState_c> stencilState = device->CreateDepthStencilState(stencil);

    GfxContext_c* ctx = device->GetImmediateContext();
    auto drawWith = [&](DepthStencilState_c* state) {
        return std::function<void()>([&, state] {
            ctx->SetShaderProgram(program.Get());
            ctx->SetVertexArray(quad.Get());
            ctx->SetDepthStencilState(state);
            ctx->GetDeviceContext()->Draw(kPrimTriangleList, 0, 6);
            ctx->SetDepthStencilState(nullptr);
        });
    };
    auto present = [&] {
        ctx->EndFrame();
        ctx->BeginFrame();
        ctx->SetFrameBuffer(nullptr);
    };
    auto newBackBuffer = [&] {
        device->GetGlDisplay()->RecreateBackBuffer();
        ctx->SetFrameBuffer(nullptr);
    };
    struct Case {
        const char* name;
        std::function<void()> between;
        float clearDepth;
        float expected;  // 0.25 where the second clear was left out
    };
    const Case cases[] = {
        {"the same clear again", [] {}, 1.0f, 0.25f},
        {"a present between", present, 1.0f, 0.25f},
        {"a draw testing depth only", drawWith(testOnlyState.Get()), 1.0f, 0.25f},
        {"a draw writing depth", drawWith(writeState.Get()), 1.0f, 1.0f},
        {"a draw writing stencil", drawWith(stencilState.Get()), 1.0f, 1.0f},
        {"another depth", [] {}, 0.5f, 0.5f},
        {"a new back buffer", newBackBuffer, 1.0f, 1.0f},
    };
    const float black[4] = {0, 0, 0, 1};
    const u32 all = kClearColour | kClearDepth | kClearStencil;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ctx->BeginFrame());
        ctx->SetFrameBuffer(nullptr);
        ctx->SetViewport({0, 32, 0, 32, 0, 1});
        // What the context knows from the case before is forgotten first.
        drawWith(writeState.Get())();
        ctx->GetDeviceContext()->Clear(black, 1.0f, 0, all);
        EXPECT_FLOAT_EQ(WindowDepth(), 1.0f);
        c.between();
        WriteDepthBehindTheContext(0.25f);
        ctx->GetDeviceContext()->Clear(black, c.clearDepth, 0, all);
        EXPECT_FLOAT_EQ(WindowDepth(), c.expected);
        ctx->SetShaderProgram(nullptr);
        ctx->SetVertexArray(nullptr);
        ctx->EndFrame();
    }
}

}  // namespace

namespace {

using namespace gfxtest;

// The game under Xvfb presents its frames: without a boot script nothing is
// drawn, and the frame is cleared to black.
TEST(GameWindow, PresentsTheClearedFrame) {
    if (!HaveXvfb() || !HaveTool("import")) GTEST_SKIP() << "Xvfb, xauth or ImageMagick import missing";
    const std::string shot = TempDir() + "/window.png";
    const std::string game = std::string(TEST_BIN_DIR) + "/marrowbright";
    // A boot script that keeps the game running (without one it stops).
    std::filesystem::create_directories(TempDir() + "/scripts");
    std::ofstream(TempDir() + "/scripts/modules.gm") << "thread(function() { while (true) { yield(); } });\n";
    // Xvfb's root starts white: wait for the window, then for its first
    // presented frames (a loaded machine may take a while to draw the first
    // one on the CPU rasteriser). The waits end on the event; their limits
    // only catch a game that never shows anything.
    const std::string script = "cd " + TempDir() + "; SDL_VIDEODRIVER=x11 XDG_CONFIG_HOME=" + TempDir() + " " + game +
                               " & pid=$!; for i in $(seq 1 500); do sleep 0.2; "
                               "xwininfo -root -tree 2>/dev/null | grep -q \"Marrow Bright\" && break; done; "
                               "for j in $(seq 1 240); do sleep 0.5; import -window root " + shot + "; "
                               "c=$(convert " + shot + " -format \"%[pixel:p{512,384}]\" info:); "
                               "case $c in *gray\\(0\\)*|*black*) break;; esac; done; "
                               "kill -TERM $pid; wait $pid";
    const std::string cmd = "timeout 240 " + XvfbRun() + "-s '-screen 0 1024x768x24 -wr' bash -c '" + script + "' > " +
                            TempDir() + "/game.log 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "see " << TempDir() << "/game.log";
    Image img;
    ASSERT_TRUE(Load(shot, &img));
    const unsigned char* centre = &img.rgba[(size_t(img.h / 2) * img.w + img.w / 2) * 4];
    EXPECT_EQ(centre[0] + centre[1] + centre[2], 0);
}

}  // namespace

namespace {

using namespace gfxtest;

// A game that cannot get OpenGL says so in the message box (on standard error
// without a display) and ends with status 1 at start-up; its boot script never
// runs. The cases: a driver that offers no 4.5 context, a video driver without
// OpenGL, and no display at all.
TEST(GameWindow, WithoutOpenGLTheGameSaysSoAndEnds) {
    const std::string dir = TempDir() + "/no_gl";
    std::filesystem::create_directories(dir + "/scripts");
    std::ofstream(dir + "/scripts/modules.gm") << "print(\"booted\");\nthread(function() { while (true) { yield(); } });\n";
    const std::string game = std::string(TEST_BIN_DIR) + "/marrowbright";
    for (const char* env : {"SDL_VIDEODRIVER=offscreen MESA_GL_VERSION_OVERRIDE=3.3", "SDL_VIDEODRIVER=dummy",
                            "SDL_VIDEODRIVER=none"}) {
        SCOPED_TRACE(env);
        const std::string log = dir + "/game.log";
        // The limit only catches a game that keeps running.
        const std::string cmd = "cd " + dir + " && env SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME=" + dir + " " + env +
                                " timeout 120 " + game + " demo=1 demoTimeout=3 > " + log + " 2>&1";
        const int status = std::system(cmd.c_str());
        std::ifstream in(log);
        const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_TRUE(WIFEXITED(status)) << out;
        EXPECT_EQ(WEXITSTATUS(status), 1) << out;
        EXPECT_NE(out.find("ERROR: Error initialising OpenGL. Try upgrading your graphics drivers.\n"), std::string::npos)
            << out;
        EXPECT_EQ(out.find("booted"), std::string::npos) << out;
    }
}

// The shipped game under Xvfb: its boot script shows the tile-world demo, the
// whole world (1280 units across) over the 800x450 client area: sky above,
// soil with its lake, stone at the bottom.
TEST(GameWindow, ShowsTheTileDemo) {
    if (!HaveXvfb() || !HaveTool("import")) GTEST_SKIP() << "Xvfb, xauth or ImageMagick import missing";
    const std::string dir = TempDir() + "/boot";
    std::filesystem::create_directories(dir);
    LinkGameData(dir);
    const std::string shot = dir + "/boot.png";
    ASSERT_TRUE(ScreenshotGameUnderXvfb(dir, "", "1024x768", shot, 400, 400)) << "see " << dir << "/xvfb.log";
    Image img;
    ASSERT_TRUE(Load(shot, &img));
    ASSERT_EQ(img.w, 800);
    ASSERT_EQ(img.h, 450);
    const struct {
        int x, y;
        int rgb[3];
    } samples[] = {
        {400, 60, {115, 178, 242}},   // sky
        {100, 300, {139, 90, 43}},    // soil
        {340, 230, {38, 89, 217}},    // the lake
        {400, 400, {110, 110, 110}},  // stone
    };
    for (const auto& s : samples)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(img.At(s.x, s.y)[c], s.rgb[c], 3) << s.x << "," << s.y << " channel " << c;
}

}  // namespace
