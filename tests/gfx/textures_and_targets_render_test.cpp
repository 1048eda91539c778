// Render-layer scenes drawn by scripts on the OpenGL device and read back:
// thousands of live textures in one frame, and the depth texture of an
// offscreen target sampled in a second pass. Expected pictures are drawn by
// ImageMagick.
#include <filesystem>
#include <fstream>

#include "tests/gfx/gfx_test_util.h"

namespace {

namespace fs = std::filesystem;

class TargetsRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gfxtest::HaveTool("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
        dir = fs::path(gfxtest::TempDir()) / "targets";
        fs::create_directories(dir / "data-win32");
        std::error_code error;
        fs::create_directory_symlink(fs::path(TEST_SOURCE_DIR) / "game/data-win32/lib", dir / "data-win32/lib", error);
        fs::create_directory_symlink(fs::path(TEST_SOURCE_DIR) / "game/Shaders", dir / "Shaders", error);
        ASSERT_EQ(std::system(("cd '" + dir.string() + "' && convert -size 2x2 xc:white -type TrueColor -depth 8 data-win32/white.tga")
                                  .c_str()),
                  0);
    }
    fs::path dir;
};

// 5,000 textures, each the colour target of a 1x1 offscreen cleared to a
// colour of its own, drawn as the pixels of a 100x50 frame, all alive at once:
// every one shows its colour, exactly. A sampling setup is shared by the
// textures that use it, so their number is not bounded by the device's
// sampler-state pool. The expected picture is made by ImageMagick from the
// colours as raw RGB bytes.
TEST_F(TargetsRenderTest, FiveThousandLiveTexturesDrawInOneFrame) {
    constexpr int kW = 100, kH = 50;
    auto colour = [](int i, int c) { return c == 0 ? i & 0xFF : c == 1 ? (i >> 8) * 12 + 10 : (i * 37) & 0xFF; };
    std::ofstream rgb(dir / "pixels.rgb", std::ios::binary);
    for (int i = 0; i < kW * kH; ++i)
        for (int c = 0; c < 3; ++c) rgb.put(char(colour(i, c)));
    rgb.close();
    gfxtest::ExpectScriptSceneMatches(dir.string(), "textures", R"(
yield();
global textures = {};
local i = 0;
for (i = 0; i < 5000; i += 1) {
  local target = K.NewOffscreen(table(width = 1, height = 1));
  target.Begin();
  K.ClearColor((i & 255) / 255.0, ((i >> 8) * 12 + 10) / 255.0, ((i * 37) & 255) / 255.0, 1);
  K.Clear(1);
  target.End();
  textures[i] = target.GetTexture();
}
local white = vector4(1, 1, 1, 1);
K.PushScreenSpace(1);
for (i = 0; i < 5000; i += 1) {
  local x = i % 100;
  local y = i / 100;
  K.DrawTexturedQuadTexture(textures[i],
    vector3(x, y, 0), vector3(x + 1, y, 0), vector3(x + 1, y + 1, 0), vector3(x, y + 1, 0),
    white, white, white, white,
    vector3(0, 0, 0), vector3(1, 0, 0), vector3(1, 1, 0), vector3(0, 1, 0));
}
K.PopScreenSpace();
)",
                                      kW, kH, "-depth 8 -size 100x50 rgb:pixels.rgb -composite", 0);
}

// A 64x32 target with a depth buffer ("zbuffer") takes a quad turned by 45
// degrees about the y axis and moved 32 units forward in a screen space of
// depth -32..32, so that its depth runs from 0 at the left edge of the target
// to 1 at the right one; its depth texture, drawn over the 64x32 frame, shows
// that ramp in red: column x holds depth (x + 0.5) / 64.
TEST_F(TargetsRenderTest, TheDepthTextureOfAZBufferTargetHoldsTheDrawnDepths) {
    gfxtest::ExpectScriptSceneMatches(dir.string(), "depth", R"(
yield();
global target = K.NewOffscreen(table(width = 64, height = 32, zbuffer = 1));
global depth = target.GetZBufferTexture();
global white = K.NewTexture(null, "white.tga");
target.Begin();
K.ClearDepthStencil(1, 0);
K.Clear(2);
K.Enable("DEPTH_TEST");
K.DepthFunc("ALWAYS");
K.DepthMask(1);
K.PushScreenSpace(1, -32, 32);
K.Translate(vector3(0, 0, 32));
K.Rotate(vector3(0, 1, 0), 0.78539816);
local grey = vector4(0.5, 0.5, 0.5, 1);
K.DrawTexturedQuadTexture(white,
  vector3(0, 0, 0), vector3(90.50967, 0, 0), vector3(90.50967, 32, 0), vector3(0, 32, 0),
  grey, grey, grey, grey,
  vector3(0, 0, 0), vector3(1, 0, 0), vector3(1, 1, 0), vector3(0, 1, 0));
K.PopScreenSpace();
K.Disable("DEPTH_TEST");
target.End();

local one = vector4(1, 1, 1, 1);
K.PushScreenSpace(1);
K.DrawTexturedQuadTexture(depth,
  vector3(0, 0, 0), vector3(64, 0, 0), vector3(64, 32, 0), vector3(0, 32, 0),
  one, one, one, one,
  vector3(0, 0, 0), vector3(1, 0, 0), vector3(1, 1, 0), vector3(0, 1, 0));
K.PopScreenSpace();
)",
                                      64, 32, "-channel R -fx '(i+0.5)/w' +channel", 1);
}

}  // namespace
