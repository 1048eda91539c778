// Texts drawn by scripts through a sprite manager on the OpenGL device (at
// 320x180, a pixel space with y up), read back and compared per channel with
// pictures ImageMagick draws. The font (tests/game/text/text_font.py) has a
// white page, so every glyph is a solid rectangle; the same script gives the
// rectangles' places.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/gfx/gfx_test_util.h"

namespace {

namespace fs = std::filesystem;

constexpr int kW = 320, kH = 180;
const std::string kFontScript = std::string(TEST_SOURCE_DIR) + "/tests/game/text/text_font.py";

// The shipped text programs and a font info at scale 2; each scene's own part
// follows. A fragment program that shows the first per-text vector serves
// the vector scene.
const char kPrelude[] = R"(
global vp = K.NewVertexProgram(null);
vp.Load("lib/varrow_display/cg/text.vpo");
global vpVec = K.NewVertexProgram(null);
vpVec.Load("lib/varrow_display/cg/text_vec.vpo");
global fp = K.NewFragmentProgram(null);
fp.Load("lib/varrow_display/cg/text.fpo");
global fpVec0 = K.NewFragmentProgram(null);
fpVec0.Load("vec0.fpo");
global font = K.NewFontInfo("Fonts/Test_8");
font.SetVertBin(vp);
font.SetFragBin(fp);
font.SetShaderUpdateType(g_VAFONT_SHADER_UPDATE_NONE);
global mng = K.NewSpriteMng();
global texts = {};
global Text = function(str, x, y, align) {
  local t = K.NewVaFont(font, mng);
  t.SetStr(str);
  t.SetPos(vector3(x, y, 0));
  t.SetAlign(align);
  t.SetGroup(1);
  texts[tableCount(texts)] = t;
  return t;
};
yield();
)";

const char kVec0Program[] = R"(// Shows the text's first vector.
float4 main(float4 position : SV_Position, float4 colour : COLOR0, float4 uv : TEXCOORD0,
            float4 vec0 : TEXCOORD3) : SV_Target {
    return vec0;
}
)";

class TextRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gfxtest::HaveTool("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
        dir = fs::path(gfxtest::TempDir()) / "texts";
        fs::create_directories(dir / "data-win32/vec0.fp");
        std::error_code error;
        fs::create_directory_symlink(fs::path(TEST_SOURCE_DIR) / "game/data-win32/lib", dir / "data-win32/lib", error);
        fs::create_directory_symlink(fs::path(TEST_SOURCE_DIR) / "game/Shaders", dir / "Shaders", error);
        std::ofstream(dir / "data-win32/vec0.fp/d3d11") << kVec0Program;
        ASSERT_EQ(std::system(("python3 '" + kFontScript + "' make '" + dir.string() + "'").c_str()), 0);
    }

    // The reference script's drawing arguments for a scene.
    static std::string Rectangles(const std::string& scene) {
        std::string out;
        if (FILE* pipe = popen(("python3 '" + kFontScript + "' draw " + scene).c_str(), "r")) {
            char buffer[4096];
            for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
            pclose(pipe);
        }
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }

    void ExpectScene(const std::string& name, const std::string& script, const std::string& draw, int w = kW,
                     int h = kH) {
        ASSERT_FALSE(draw.empty()) << name;
        const fs::path scene = dir / (name + ".gm");
        std::ofstream(scene) << kPrelude << script << "mng.Draw(0);\n";
        const std::string actualPath = (dir / (name + ".png")).string();
        const std::string expectedPath = (dir / (name + "_expected.png")).string();
        const std::string probe = std::string(TEST_BIN_DIR) + "/render_probe";
        const std::string cmd = "cd '" + dir.string() + "' && SDL_VIDEODRIVER=offscreen " + probe + " 'gm:" +
                                scene.string() + "' '" + actualPath + "' " + std::to_string(w) + " " +
                                std::to_string(h);
        ASSERT_EQ(std::system(cmd.c_str()), 0) << name;
        const std::string convert = "cd '" + dir.string() + "' && convert -size " + std::to_string(w) + "x" +
                                    std::to_string(h) + " xc:black +antialias " + draw + " '" + expectedPath + "'";
        ASSERT_EQ(std::system(convert.c_str()), 0) << draw;
        gfxtest::Image a, e;
        ASSERT_TRUE(gfxtest::Load(actualPath, &a));
        ASSERT_TRUE(gfxtest::Load(expectedPath, &e));
        ASSERT_EQ(a.w, e.w);
        ASSERT_EQ(a.h, e.h);
        int worst = 0, wx = 0, wy = 0;
        for (int y = 0; y < a.h; ++y)
            for (int x = 0; x < a.w; ++x)
                for (int c = 0; c < 3; ++c) {
                    const int d = std::abs(int(a.At(x, y)[c]) - int(e.At(x, y)[c]));
                    if (d > worst) worst = d, wx = x, wy = y;
                }
        EXPECT_LE(worst, 2) << name << ": worst at " << wx << "," << wy << " (" << int(a.At(wx, wy)[0]) << " "
                            << int(a.At(wx, wy)[1]) << " " << int(a.At(wx, wy)[2]) << "); images in " << dir;
    }

    fs::path dir;
};

TEST_F(TextRenderTest, AlignmentsPlaceEveryGlyphWhereTheReferenceDoes) {
    ExpectScene("alignments", R"(
Text("AB", 40, 150, g_ALIGN_LEFT);
Text("AB\nWA", 280, 150, g_ALIGN_RIGHT);
Text("WiB", 160, 100, g_ALIGN_V_CENTER | g_ALIGN_H_CENTER);
Text("A\nB", 60, 40, g_ALIGN_BOTTOM);
Text("AiB", 200, 60, g_ALIGN_BASE_LINE);
)",
                Rectangles("alignments"));
}

TEST_F(TextRenderTest, ShadowsAreDrawnBeneathTheGlyphs) {
    ExpectScene("shadow", R"(
local t = Text("AB", 120, 120, g_ALIGN_LEFT);
t.SetShadow(1);
t.SetShadowOffset(vector3(4, -4, 0));
t.SetShadowColor(vector4(0.25, 0.25, 0.25, 1));
)",
                Rectangles("shadow"));
}

TEST_F(TextRenderTest, TheFirstVectorReachesTheProgramInABatchOfItsOwn) {
    // Two texts of one font info with update type 1: each shows its own
    // vector, so each was drawn with its own constants.
    ExpectScene("vec0", R"(
local vecFont = font.Clone();
vecFont.SetVertBin(vpVec);
vecFont.SetFragBin(fpVec0);
vecFont.SetShaderUpdateType(g_VAFONT_SHADER_UPDATE_VECS);
local a = K.NewVaFont(vecFont, mng);
a.SetStr("AB");
a.SetPos(vector3(40, 150, 0));
a.SetGroup(1);
a.SetVertVec(0, vector4(1, 0.5, 0, 1));
local b = K.NewVaFont(vecFont, mng);
b.SetStr("AB");
b.SetPos(vector3(120, 120, 0));
b.SetGroup(1);
b.SetVertVec(0, vector4(0, 0, 1, 1));
texts[0] = a;
texts[1] = b;
)",
                Rectangles("vec0"));
}

TEST_F(TextRenderTest, APageOfTwoHundredLinesShowsEveryGlyph) {
    // 2,400 glyphs, twice the quads the shared buffer starts with. "#" at
    // Test_2 (scale 0.5) is a 3x5 block at an advance of 4 and a line height
    // of 6 (text_font.py); the text's top line spans rows 5 to 9 of the
    // picture. The reference: one white block cut by the black gaps between
    // the glyphs and between the lines.
    constexpr int kPageW = 64, kPageH = 1208, kLines = 200, kColumns = 12;
    std::string draw = "-fill white -draw 'rectangle 4,5 50," + std::to_string(5 + 6 * kLines - 2) + "' -fill black";
    for (int j = 0; j + 1 < kColumns; ++j)
        draw += " -draw 'rectangle " + std::to_string(7 + 4 * j) + ",5 " + std::to_string(7 + 4 * j) + "," +
                std::to_string(5 + 6 * kLines - 2) + "'";
    for (int k = 0; k + 1 < kLines; ++k)
        draw += " -draw 'rectangle 4," + std::to_string(10 + 6 * k) + " 50," + std::to_string(10 + 6 * k) + "'";
    ExpectScene("page", R"(
local small = K.NewFontInfo("Fonts/Test_2");
small.SetVertBin(vp);
small.SetFragBin(fp);
small.SetShaderUpdateType(g_VAFONT_SHADER_UPDATE_NONE);
local line = "############";
local page = line;
local i;
for (i = 1; i < 200; i += 1) { page = page + "\n" + line; }
local t = K.NewVaFont(small, mng);
t.SetStr(page);
t.SetPos(vector3(4, 1204, 0));
t.SetAlign(g_ALIGN_LEFT);
t.SetGroup(1);
texts[0] = t;
)",
                draw, kPageW, kPageH);
}

TEST_F(TextRenderTest, FiftyThousandSpritesAndATwoHundredLinePageInOneFrameAreAllDrawn) {
    // 50,000 one-pixel sprites fill the left 250 columns of a 320x200 frame,
    // each of its own colour (red its column, green its row counted from the
    // bottom, blue full), so a missing or misplaced sprite shows. Beside them
    // a 200-line page of "#" at Test_2 turned to one pixel high (text scale
    // 0.2, line space 1): line k is row k from the top and holds k % 17 + 1
    // glyphs of 3 pixels at an advance of 4, from column 252. Every quad goes
    // through the shared buffer in the one frame.
    constexpr int kPageW = 320, kPageH = 200, kCols = 250, kLines = 200, kLeft = 252;
    ASSERT_EQ(std::system(("cd '" + dir.string() + "' && convert -size 8x8 xc:white -type TrueColor -depth 8 " +
                           "data-win32/white.tga")
                              .c_str()),
              0);
    std::string draw = "-channel R -fx 'i<" + std::to_string(kCols) + " ? i/255 : 0' -channel G -fx 'i<" +
                       std::to_string(kCols) + " ? (" + std::to_string(kPageH - 1) + "-j)/255 : 0' -channel B " +
                       "-fx 'i<" + std::to_string(kCols) + "' +channel -fill white";
    for (int k = 0; k < kLines; ++k)
        for (int g = 0; g <= k % 17; ++g)
            draw += " -draw 'rectangle " + std::to_string(kLeft + 4 * g) + "," + std::to_string(k) + " " +
                    std::to_string(kLeft + 4 * g + 2) + "," + std::to_string(k) + "'";
    ExpectScene("sprites_and_page", R"(
local svp = K.NewVertexProgram(null);
svp.Load("lib/varrow_display/cg/sprite.vpo");
local sfp = K.NewFragmentProgram(null);
sfp.Load("lib/varrow_display/cg/sprite.fpo");
local white = K.NewSpriteInfo();
white.SetTexture(K.NewTexture(null, "white.tga"), 1, 1);
white.SetVertBin(svp);
white.SetFragBin(sfp);
white.SetShaderUpdateType(0);
global spriteMng = K.NewSpriteMng();
global many = {};
local r;
local c;
for (r = 0; r < 200; r += 1) {
  for (c = 0; c < 250; c += 1) {
    local s = K.NewSprite2D(white, spriteMng);
    s.SetPos(vector3(c + 0.5, r + 0.5, 0));
    s.SetScale(vector3(0.125, 0.125, 0));
    s.SetColor(vector4(c / 255.0, r / 255.0, 1, 1));
    s.SetGroup(1);
    many[r * 250 + c] = s;
  }
}
local small = K.NewFontInfo("Fonts/Test_2");
small.SetVertBin(vp);
small.SetFragBin(fp);
small.SetShaderUpdateType(g_VAFONT_SHADER_UPDATE_NONE);
local page = "";
local k;
local g;
for (k = 0; k < 200; k += 1) {
  if (k > 0) { page = page + "\n"; }
  for (g = 0; g <= k % 17; g += 1) { page = page + "#"; }
}
local t = K.NewVaFont(small, mng);
t.SetStr(page);
t.SetLineSpace(1);
t.SetScale(vector3(1, 0.2, 0));
t.SetPos(vector3(252, 200.2, 0));
t.SetGroup(1);
texts[0] = t;
spriteMng.Draw(0);
)",
                draw, kPageW, kPageH);
}

}  // namespace
