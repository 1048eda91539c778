// The game background drawn by a script on the OpenGL device (a pixel space
// with y up, so one world unit is one pixel), read back and compared with
// ImageMagick filling the same rectangles with its own tiling of the texture.
// The 64x32 texture, made by ImageMagick, differs in every texel; it is bound
// through a repeating, nearest-texel sampler to a program pair of the test's
// own, so that a texture coordinate off by a texel shows.
#include <filesystem>
#include <fstream>

#include "tests/gfx/gfx_test_util.h"

namespace {

namespace fs = std::filesystem;

// A textured program pair as script shaders bind it: the position through the
// modelview-projection, the colour from Tex0 as it is.
const char kVertexProgram[] = R"(
float4x4 _MVP;
struct VertexOut {
    float4 position : SV_Position;
    float4 uv : TEXCOORD0;
};
VertexOut main(float4 position : POSITION, float4 uv : TEXCOORD0) {
    VertexOut o;
    o.position = mul(_MVP, float4(position.xyz, 1.0));
    o.uv = uv;
    return o;
}
)";
const char kFragmentProgram[] = R"(
sampler2D _Tex0;
float4 main(float4 position : SV_Position, float4 uv : TEXCOORD0) : SV_Target {
    return tex2D(_Tex0, uv.xy);
}
)";

// Draws inside the probe's first frame. Draw binds nothing itself: the
// shader's Bind puts the texture and the program in place.
const char kPrelude[] = R"(
global tex = K.NewTexture(null, "tile.tga");
tex.TexParameter("TEXTURE_WRAP_S", "REPEAT");
tex.TexParameter("TEXTURE_WRAP_T", "REPEAT");
tex.TexParameter("TEXTURE_MIN_FILTER", "NEAREST");
tex.TexParameter("TEXTURE_MAG_FILTER", "NEAREST");
global shader = K.NewShader(null, "background");
shader.SetTexture(0, tex);
shader.BlendMode(0);
global Background = function(offsetY) {
  local bg = K.NewGameBackground();
  bg.SetBgTexture(tex);
  bg.SetBgTextureOffset(vector3(0, offsetY, 0));
  return bg;
};
yield();
shader.Bind();
)";

class BackgroundRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gfxtest::HaveTool("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
        dir = fs::path(gfxtest::TempDir()) / "background";
        fs::create_directories(dir / "data-win32/background.vp");
        fs::create_directories(dir / "data-win32/background.fp");
        std::error_code error;
        // The render layer's own programs, which it loads at start.
        fs::create_directory_symlink(fs::path(TEST_SOURCE_DIR) / "game/data-win32/lib", dir / "data-win32/lib", error);
        fs::create_directory_symlink(fs::path(TEST_SOURCE_DIR) / "game/Shaders", dir / "Shaders", error);
        std::ofstream(dir / "data-win32/background.vp/d3d11") << kVertexProgram;
        std::ofstream(dir / "data-win32/background.fp/d3d11") << kFragmentProgram;
        // Red rises along a row, green up a column, blue alternates: no two
        // neighbouring texels alike, none black.
        const std::string cmd = "cd '" + dir.string() +
                                "' && convert -size 64x32 xc:black -channel R -fx '0.2+0.8*i/63' "
                                "-channel G -fx '0.2+0.8*j/31' -channel B -fx '0.3+0.4*((i+j)%2)' +channel "
                                "-depth 8 -type TrueColor data-win32/tile.tga";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }

    // ImageMagick's tiling of the texture over a w x h frame (from the
    // picture's top-left corner), seen through white rectangles drawn on the
    // black frame. With y up and the texture's bottom row at t = 0, the
    // frame's top row is the picture's top row whenever the frame is a whole
    // number of texture heights tall and the offsets are too.
    std::string Tiled(const std::string& rects, int w, int h) const {
        return "-fill white " + rects + "'(' -size " + std::to_string(w) + "x" + std::to_string(h) + " 'tile:" +
               (dir / "data-win32/tile.tga").string() + "' ')' -compose multiply -composite";
    }

    // ImageMagick's rectangle of world x0..x1, y0..y1 in a frame h high.
    std::string Rect(int x0, int y0, int x1, int y1, int h) const {
        return "-draw 'rectangle " + std::to_string(x0) + "," + std::to_string(h - y1) + " " + std::to_string(x1 - 1) +
               "," + std::to_string(h - y0 - 1) + "' ";
    }

    fs::path dir;
};

TEST_F(BackgroundRenderTest, TheTextureRepeatsOneTexelAPixel) {
    gfxtest::ExpectScriptSceneMatches(dir.string(), "tiled", std::string(kPrelude) + R"(
Background(0).Draw(vector3(0, 0, 0), vector3(128, 64, 0));
shader.Unbind();
)",
                                      128, 64, Tiled(Rect(0, 0, 128, 64, 64), 128, 64), 2);
}

TEST_F(BackgroundRenderTest, FlagsStopTheRepetitionBelowAndAboveTheTexture) {
    // One 32-pixel column a case. The cases of the lower edge are moved up by
    // one texture height, with the offset, so that their clipping lies inside
    // the frame: (-10, 20) with flag 1 is drawn from 0 to 20, (-20, -10) not at
    // all; with flag 2, (10, 50) is drawn from 10 to 32 and (40, 50) not at
    // all; flags 3 clip (-10, 50) to (0, 32). A size with a zero component
    // draws nothing.
    constexpr int h = 96;
    gfxtest::ExpectScriptSceneMatches(dir.string(), "clipped", std::string(kPrelude) + R"(
local lifted = Background(-32);
lifted.Draw(vector3(0, 22, 0), vector3(32, 52, 0), 1);
lifted.Draw(vector3(32, 12, 0), vector3(64, 22, 0), 1);
local level = Background(0);
level.Draw(vector3(64, 10, 0), vector3(96, 50, 0), 2);
level.Draw(vector3(96, 40, 0), vector3(128, 50, 0), 2);
lifted.Draw(vector3(128, 22, 0), vector3(160, 82, 0), 3);
local flat = Background(0);
flat.SetBgTextureSize(vector3(64, 0, 0));
flat.Draw(vector3(160, 0, 0), vector3(192, 96, 0));
shader.Unbind();
)",
                                      192, h,
                                      Tiled(Rect(0, 32, 32, 52, h) + Rect(64, 10, 96, 32, h) +
                                                Rect(128, 32, 160, 64, h),
                                            192, h),
                                      2);
}

}  // namespace
