// Sprites drawn by scripts through sprite managers on the OpenGL device (at
// 320x180, a pixel space with y up), read back and compared per channel with
// pictures ImageMagick draws. The textures are made by ImageMagick too.
#include <filesystem>
#include <fstream>

#include "tests/gfx/gfx_test_util.h"

namespace {

namespace fs = std::filesystem;

constexpr int kW = 320, kH = 180;

// Shaders, the info maker and a manager; each scene's own part follows. The
// thread yields once so that it draws inside the probe's first frame. Scenes
// keep their sprites in variables: a manager does not keep its drawables alive.
const char kPrelude[] = R"(
global vp = K.NewVertexProgram(null);
vp.Load("lib/varrow_display/cg/sprite.vpo");
global vpVec = K.NewVertexProgram(null);
vpVec.Load("lib/varrow_display/cg/sprite_vec.vpo");
global fp = K.NewFragmentProgram(null);
fp.Load("lib/varrow_display/cg/sprite.fpo");
global MakeInfo = function(path, columns, rows, program, update) {
  local info = K.NewSpriteInfo();
  info.SetTexture(K.NewTexture(null, path), columns, rows);
  info.SetVertBin(program);
  info.SetFragBin(fp);
  info.SetShaderUpdateType(update);
  return info;
};
global mng = K.NewSpriteMng();
global Square = function(info, x, y, priority) {
  local s = K.NewSprite2D(info, mng);
  s.SetPos(vector3(x, y, 0));
  s.SetScale(vector3(5, 5, 0));
  s.SetPriority(priority);
  s.SetGroup(1);
  return s;
};
yield();
)";

class SpriteRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gfxtest::HaveTool("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
        dir = fs::path(gfxtest::TempDir()) / "sprites";
        fs::create_directories(dir / "data-win32");
        std::error_code error;
        // The programs the game ships, beside the scene's own textures.
        fs::create_directory_symlink(fs::path(TEST_SOURCE_DIR) / "game/data-win32/lib", dir / "data-win32/lib", error);
        fs::create_directory_symlink(fs::path(TEST_SOURCE_DIR) / "game/Shaders", dir / "Shaders", error);
        // Eight 8x8 cells: the top row of the picture red, green, blue, yellow;
        // the bottom row cyan, magenta, white, grey.
        Convert("-size 32x16 xc:black "
                "-fill '#ff0000' -draw 'rectangle 0,0 7,7' -fill '#00ff00' -draw 'rectangle 8,0 15,7' "
                "-fill '#0000ff' -draw 'rectangle 16,0 23,7' -fill '#ffff00' -draw 'rectangle 24,0 31,7' "
                "-fill '#00ffff' -draw 'rectangle 0,8 7,15' -fill '#ff00ff' -draw 'rectangle 8,8 15,15' "
                "-fill '#ffffff' -draw 'rectangle 16,8 23,15' -fill '#808080' -draw 'rectangle 24,8 31,15' "
                "-depth 8 data-win32/atlas.tga");
        Convert("-size 8x8 xc:white -type TrueColor -depth 8 data-win32/white.tga");
        Convert("-size 8x8 xc:'#0000ff' -depth 8 data-win32/blue.tga");
        Convert("-size 64x64 xc:'#ff0000' -depth 8 data-win32/red64.tga");
    }

    void Convert(const std::string& args) {
        const std::string cmd = "cd '" + dir.string() + "' && convert " + args;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << args;
    }

    // Runs the scene script and compares the frame with `draw` (ImageMagick
    // drawing arguments over a black 320x180 picture), channel by channel.
    void ExpectScene(const std::string& name, const std::string& script, const std::string& draw,
                     int tolerance = 1) {
        gfxtest::ExpectScriptSceneMatches(dir.string(), name, kPrelude + script, kW, kH, draw, tolerance);
    }

    fs::path dir;
};

// Two 40x40 squares overlapping by 20 pixels: red of priority 1 on the left,
// green of priority 0 on the right.
const char kOverlap[] = R"(
local white = MakeInfo("white.tga", 1, 1, vp, 0);
local red = Square(white, 150, 90, 1);
red.SetColor(vector4(1, 0, 0, 1));
local green = Square(white, 170, 90, 0);
green.SetColor(vector4(0, 1, 0, 1));
)";

TEST_F(SpriteRenderTest, HigherPriorityDrawsOnTopUnlessThePassSortsDescending) {
    ExpectScene("priority", std::string(kOverlap) + "mng.Draw(0);\n",
                "-fill '#00ff00' -draw 'rectangle 150,70 189,109' -fill '#ff0000' -draw 'rectangle 130,70 169,109'");
    ExpectScene("priority_descending", std::string(kOverlap) + "mng.SetSortDescending(0, 1);\nmng.Draw(0);\n",
                "-fill '#ff0000' -draw 'rectangle 130,70 169,109' -fill '#00ff00' -draw 'rectangle 150,70 189,109'");
}

// A white sprite over the whole frame through a manager scissored to the
// world rectangle whose top-left corner is (100, 120) in this y-up space,
// 80 x 50 units: only that rectangle shows. A second manager without a
// scissor draws after it: the scissor does not outlive the pass.
TEST_F(SpriteRenderTest, AScissoredManagerDrawsOnlyInsideItsRectangle) {
    ExpectScene("scissor", R"(
local white = MakeInfo("white.tga", 1, 1, vp, 0);
local all = Square(white, 160, 90, 0);
all.SetScale(vector3(40, 22.5, 0));
mng.SetScissor(100, 120, 80, 50);
mng.Draw(0);
global other = K.NewSpriteMng();
local corner = K.NewSprite2D(white, other);
corner.SetPos(vector3(20, 20, 0));
corner.SetColor(vector4(1, 0, 0, 1));
corner.SetGroup(1);
other.Draw(0);
)",
                "-fill white -draw 'rectangle 100,60 179,109' -fill '#ff0000' -draw 'rectangle 16,156 23,163'");
}

TEST_F(SpriteRenderTest, TheFrameSelectsTheTileOfTheAtlas) {
    // Rows count from the bottom of the picture, as the image loader stores it:
    // frame 5.9 is column 1 of the top row (green), frame 8 wraps to column 0
    // of the bottom row (cyan).
    ExpectScene("frames", R"(
local atlas = MakeInfo("atlas.tga", 4, 2, vp, 0);
local a = Square(atlas, 80, 90, 0);
a.SetFrame(5.9);
local b = Square(atlas, 240, 90, 0);
b.SetFrame(8);
print(a.GetFrameCount());
mng.Draw(0);
)",
                "-fill '#00ff00' -draw 'rectangle 60,70 99,109' -fill '#00ffff' -draw 'rectangle 220,70 259,109'");
}

TEST_F(SpriteRenderTest, ASpriteTwiceTheTileShowsTheTextureInItsMiddleHalf) {
    // The sampler's border (transparent black) around the texture.
    ExpectScene("oversize", R"(
local blue = MakeInfo("blue.tga", 1, 1, vp, 0);
local s = Square(blue, 160, 90, 0);
s.SetSize(vector3(16, 16, 0));
mng.Draw(0);
)",
                "-fill '#0000ff' -draw 'rectangle 140,70 179,109'");
}

TEST_F(SpriteRenderTest, AMinifiedSpriteSamplesTheLevelsTheTextureHas) {
    // 64 pixels drawn over 16: the texture's unwritten smaller levels are
    // never sampled.
    ExpectScene("minified", R"(
local red = MakeInfo("red64.tga", 1, 1, vp, 0);
local s = Square(red, 160, 90, 0);
s.SetScale(vector3(0.25, 0.25, 0));
mng.Draw(0);
)",
                "-fill '#ff0000' -draw 'rectangle 152,82 167,97'");
}

TEST_F(SpriteRenderTest, PerSpriteVectorsReachTheProgramThroughVec1) {
    ExpectScene("vec1", R"(
local tinted = MakeInfo("white.tga", 1, 1, vpVec, g_SPRITE_SHADER_UPDATE_VECS);
local orange = Square(tinted, 100, 90, 0);
orange.SetVertVec(1, vector4(1, 0.5, 0, 1));
local blue = Square(tinted, 220, 90, 1);
blue.SetVertVec(1, vector4(0, 0, 1, 1));
mng.Draw(0);
)",
                "-fill '#ff8000' -draw 'rectangle 80,70 119,109' -fill '#0000ff' -draw 'rectangle 200,70 239,109'", 2);
}

TEST_F(SpriteRenderTest, BlendAndAdditivePresetsFollowTheirFormulas) {
    // Over grey 0.5: blend gives 0.5 x red + 0.5 x grey = (0.75, 0.25, 0.25);
    // additive gives 0.5 x red + grey = (1, 0.5, 0.5).
    ExpectScene("blend", R"(
local grey = MakeInfo("white.tga", 1, 1, vp, 0);
local back = Square(grey, 160, 90, 0);
back.SetScale(vector3(30, 10, 0));
back.SetColor(vector4(0.5, 0.5, 0.5, 1));
local blend = MakeInfo("white.tga", 1, 1, vp, 0);
blend.SetBlendMode(g_SPRITE_BLENDMODE_BLEND);
local add = MakeInfo("white.tga", 1, 1, vp, 0);
add.SetBlendMode(g_SPRITE_BLENDMODE_ADDITIVE);
local blended = Square(blend, 100, 90, 1);
blended.SetColor(vector4(1, 0, 0, 0.5));
local added = Square(add, 220, 90, 1);
added.SetColor(vector4(1, 0, 0, 0.5));
mng.Draw(0);
)",
                "-fill '#808080' -draw 'rectangle 40,50 279,129' -fill '#bf4040' -draw 'rectangle 80,70 119,109' "
                "-fill '#ff8080' -draw 'rectangle 200,70 239,109'",
                2);
}

TEST_F(SpriteRenderTest, FiveThousandSpritesInOneFrameAreAllDrawn) {
    // Far more than the 1,200 quads the shared buffer starts with: 100 x 50
    // white 2x2 sprites 3 pixels apart. The reference: one white block cut by
    // the black gaps between them.
    std::string draw = "-fill white -draw 'rectangle 10,21 309,170' -fill black";
    for (int c = 0; c < 100; ++c) draw += " -draw 'rectangle " + std::to_string(12 + 3 * c) + ",21 " +
                                          std::to_string(12 + 3 * c) + ",170'";
    for (int r = 0; r < 50; ++r) draw += " -draw 'rectangle 10," + std::to_string(170 - 3 * r) + " 309," +
                                         std::to_string(170 - 3 * r) + "'";
    ExpectScene("five_thousand", R"(
local white = MakeInfo("white.tga", 1, 1, vp, 0);
global many = {};
local r;
local c;
for (r = 0; r < 50; r += 1) {
  for (c = 0; c < 100; c += 1) {
    local s = K.NewSprite2D(white, mng);
    s.SetPos(vector3(11 + 3 * c, 11 + 3 * r, 0));
    s.SetScale(vector3(0.25, 0.25, 0));
    s.SetGroup(1);
    many[r * 100 + c] = s;
  }
}
mng.Draw(0);
)",
                draw);
}

}  // namespace
