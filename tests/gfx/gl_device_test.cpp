#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "engine/gfx/gfx_context.h"
#include "engine/file/mount_manager.h"
#include "engine/gfx/gl/gl_device.h"
#include "engine/window/gfx_window.h"
#include "engine/window/gl_surface.h"

namespace {

using namespace orm;

std::string TempDir() {
    static std::string dir = [] {
        char t[] = "/tmp/gfx_test_XXXXXX";
        return std::string(mkdtemp(t));
    }();
    return dir;
}

bool HaveTool(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

struct Image {
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;
};

bool Load(const std::string& path, Image* out) {
    int n = 0;
    unsigned char* p = stbi_load(path.c_str(), &out->w, &out->h, &n, 4);
    if (!p) return false;
    out->rgba.assign(p, p + size_t(out->w) * out->h * 4);
    stbi_image_free(p);
    return true;
}

// Renders a probe scene and compares it with an image ImageMagick drew, per
// channel within `tolerance`. On a mismatch the actual and difference images
// are kept next to the expected one.
void ExpectSceneMatches(const std::string& scene, const std::string& convertArgs, int tolerance) {
    if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
    const std::string actual = TempDir() + "/" + scene + ".png";
    const std::string expected = TempDir() + "/" + scene + "_expected.png";
    const std::string probe = std::string(TEST_BIN_DIR) + "/render_probe";
    ASSERT_EQ(std::system(("SDL_VIDEODRIVER=offscreen " + probe + " " + scene + " " + actual + " 64 64").c_str()), 0);
    ASSERT_EQ(std::system(("convert " + convertArgs + " " + expected).c_str()), 0);
    Image a, e;
    ASSERT_TRUE(Load(actual, &a));
    ASSERT_TRUE(Load(expected, &e));
    ASSERT_EQ(a.w, e.w);
    ASSERT_EQ(a.h, e.h);
    int worst = 0;
    for (size_t i = 0; i < a.rgba.size(); ++i) worst = std::max(worst, std::abs(int(a.rgba[i]) - int(e.rgba[i])));
    if (worst > tolerance) {
        std::system(("compare " + actual + " " + expected + " " + TempDir() + "/" + scene + "_diff.png").c_str());
        ADD_FAILURE() << scene << ": channel difference " << worst << "; images kept in " << TempDir();
    }
}

TEST(GlRendering, ClearMatchesAnImageMagickFill) {
    ExpectSceneMatches("clear_red", "-size 64x64 xc:'#ff0000' -alpha on", 0);
}

TEST(GlRendering, PositiveClipYIsTheTopHalf) {
    ExpectSceneMatches("top_half", "-size 64x64 xc:black -fill white -draw 'rectangle 0,0 63,31' -alpha on", 0);
}

TEST(GlRendering, ClockwiseTrianglesAreFrontFaces) {
    const std::string actual = TempDir() + "/cull.png";
    const std::string probe = std::string(TEST_BIN_DIR) + "/render_probe";
    ASSERT_EQ(std::system(("SDL_VIDEODRIVER=offscreen " + probe + " cull_clockwise " + actual + " 64 48").c_str()), 0);
    Image img;
    ASSERT_TRUE(Load(actual, &img));
    auto at = [&](int x, int y) { return &img.rgba[(size_t(y) * img.w + x) * 4]; };
    // The clockwise triangle (left, green) is drawn; the counter-clockwise one
    // (right, blue) is culled.
    EXPECT_EQ(at(16, 30)[1], 255);
    EXPECT_EQ(at(48, 30)[2], 0);
    EXPECT_EQ(at(48, 30)[0] + at(48, 30)[1], 0);
}

class GlDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        GlSurface_i* surface = CreateOffscreenGlSurface(32, 32);
        if (!surface) GTEST_SKIP() << "no OpenGL 4.5 context here";
        GfxDeviceDesc_s desc;
        desc.blendPoolSize = 1024;
        desc.depthStencilPoolSize = 1024;
        desc.display.vsyncInterval = 0;
        device = static_cast<GlDevice_c*>(GlDevice_c::Create(desc, surface));
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override { delete device; }
    GlDevice_c* device = nullptr;
};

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

TEST_F(GlDeviceTest, RecordedCommandsRunOnTheImmediateContext) {
    GfxRef<GfxContext_c> recorder = device->CreateContext(nullptr);
    ASSERT_TRUE(recorder);
    GfxContext_c* immediate = device->GetImmediateContext();
    recorder->BeginCommandList(nullptr, nullptr);
    GfxRef<RasterState_c> rs = device->CreateRasterState(RasterStateDesc_s{});
    recorder->SetRasterState(rs.Get());
    GfxRef<CommandList_c> list = recorder->EndCommandList();
    ASSERT_TRUE(list);
    EXPECT_EQ(static_cast<GlCommandList_c*>(list.Get())->commands.size(), 2u);  // the viewport, then the raster state
    immediate->GetDeviceContext()->ExecuteCommandList(list.Get());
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

struct TestDisplay final : GfxDisplay_c {
    bool Init(const GfxDisplayDesc_s&) override { return true; }
    void Shutdown() override {}
    int Present() override { return 0; }
};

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

// Window-mode switching needs a real window: the test runs itself again under
// Xvfb with the X11 video driver.
TEST(GlWindowModes, FullscreenThenBorderlessInOneFrameAppliesBorderless) {
    if (std::getenv("GFX_TEST_UNDER_XVFB")) {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        GfxWindow_c* window = CreatePlatformWindow(true);
        ASSERT_NE(window, nullptr);
        GlSurface_i* surface = CreateGlSurfaceForWindow(window->GetHandle());
        ASSERT_NE(surface, nullptr);
        GfxDeviceDesc_s desc;
        desc.display.vsyncInterval = 0;
        auto* device = static_cast<GlDevice_c*>(GlDevice_c::Create(desc, surface));
        ASSERT_NE(device, nullptr);
        GlDisplay_c* display = device->GetGlDisplay();
        ASSERT_NE(display, nullptr);
        ASSERT_FALSE(display->GetModes().empty());
        display->RequestWindowMode(true, false);
        display->RequestWindowMode(false, true);
        EXPECT_TRUE(display->IsBorderless());
        EXPECT_FALSE(display->IsFullscreen());
        device->GetImmediateContext()->BeginFrame();
        EXPECT_EQ(display->GetLastApplied(), 2);
        EXPECT_TRUE(display->IsBorderless());
        EXPECT_FALSE(display->IsFullscreen());
        EXPECT_TRUE(window->IsBorderless());
        device->GetImmediateContext()->EndFrame();
        delete device;
        delete window;
        return;
    }
    if (!HaveTool("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
    const std::string self = std::string(TEST_BIN_DIR) + "/gfx_tests";
    const std::string cmd = "GFX_TEST_UNDER_XVFB=1 timeout 120 xvfb-run -a -s '-screen 0 1280x720x24' " + self +
                            " --gtest_filter=GlWindowModes.* > " + TempDir() + "/xvfb.log 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "see " << TempDir() << "/xvfb.log";
}

}  // namespace

namespace {

// The game under Xvfb fills its window with the clear colour.
TEST(GameWindow, ShowsTheClearedBackBuffer) {
    if (!HaveTool("xvfb-run") || !HaveTool("import")) GTEST_SKIP() << "xvfb-run or ImageMagick import missing";
    const std::string shot = TempDir() + "/window.png";
    const std::string game = std::string(TEST_BIN_DIR) + "/marrowbright";
    // Wait for the window, then for its first presented frames (a loaded
    // machine may take a while to draw the first one on the CPU rasteriser).
    const std::string script = "cd " + TempDir() + "; SDL_VIDEODRIVER=x11 XDG_CONFIG_HOME=" + TempDir() + " " + game +
                               " & pid=$!; for i in $(seq 1 100); do sleep 0.2; "
                               "xwininfo -root -tree 2>/dev/null | grep -q \"Marrow Bright\" && break; done; "
                               "for j in $(seq 1 60); do sleep 0.5; import -window root " + shot + "; "
                               "c=$(convert " + shot + " -format \"%[pixel:p{512,384}]\" info:); "
                               "case $c in *gray\\(0\\)*|*black*) ;; *) break;; esac; done; "
                               "kill -TERM $pid; wait $pid";
    const std::string cmd = "timeout 120 xvfb-run -a -s '-screen 0 1024x768x24' bash -c '" + script + "' > " + TempDir() +
                            "/game.log 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "see " << TempDir() << "/game.log";
    Image img;
    ASSERT_TRUE(Load(shot, &img));
    const unsigned char* centre = &img.rgba[(size_t(img.h / 2) * img.w + img.w / 2) * 4];
    // The clear colour (0.10, 0.16, 0.22) in 8 bits.
    EXPECT_NEAR(centre[0], 26, 2);
    EXPECT_NEAR(centre[1], 41, 2);
    EXPECT_NEAR(centre[2], 56, 2);
}

}  // namespace
