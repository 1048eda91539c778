// Texts drawn by scripts through a sprite manager on the OpenGL device (at
// 320x180, a pixel space with y up), read back and compared per channel with
// pictures ImageMagick draws. The font (tests/game/text/text_font.py) has a
// white page, so every glyph is a solid rectangle; the same script gives the
// rectangles' places. The game's own text font is checked against its page
// and against DejaVu Sans as ImageMagick draws it.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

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

    // Draws a scene (the prelude, then `script`) into dir/NAME.png.
    void Render(const std::string& name, const std::string& script, int w, int h, gfxtest::Image* out) {
        const fs::path scene = dir / (name + ".gm");
        std::ofstream(scene) << kPrelude << script << "mng.Draw(0);\n";
        const std::string actualPath = (dir / (name + ".png")).string();
        const std::string probe = std::string(TEST_BIN_DIR) + "/render_probe";
        const std::string cmd = "cd '" + dir.string() + "' && SDL_VIDEODRIVER=offscreen " + probe + " 'gm:" +
                                scene.string() + "' '" + actualPath + "' " + std::to_string(w) + " " +
                                std::to_string(h);
        ASSERT_EQ(std::system(cmd.c_str()), 0) << name;
        ASSERT_TRUE(gfxtest::Load(actualPath, out)) << name;
    }

    void ExpectScene(const std::string& name, const std::string& script, const std::string& draw, int w = kW,
                     int h = kH) {
        ASSERT_FALSE(draw.empty()) << name;
        gfxtest::Image a, e;
        ASSERT_NO_FATAL_FAILURE(Render(name, script, w, h, &a));
        const std::string expectedPath = (dir / (name + "_expected.png")).string();
        const std::string convert = "cd '" + dir.string() + "' && convert -size " + std::to_string(w) + "x" +
                                    std::to_string(h) + " xc:black +antialias " + draw + " '" + expectedPath + "'";
        ASSERT_EQ(std::system(convert.c_str()), 0) << draw;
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

// ---- the game's text font

// A glyph record of a BMFont binary file: page place and size in pixels,
// offsets and advance in quarter pixels.
struct ShippedGlyph {
    int x, y, w, h, xOffset, yOffset, advance;
};

struct ShippedFont {
    int pageW = 0, pageH = 0, pages = 0;
    std::map<unsigned, ShippedGlyph> glyphs;
    const ShippedGlyph& Of(unsigned code) const {
        const auto it = glyphs.find(code);
        return it != glyphs.end() ? it->second : glyphs.at(0xFFFD);
    }
};

// Reads the blocks of a BMFont binary file (version 3) as the published
// format lays them out.
ShippedFont ReadBmFont(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string d((std::istreambuf_iterator<char>(in)), {});
    const auto u16 = [&](size_t at) { return unsigned(u8(d[at])) | unsigned(u8(d[at + 1])) << 8; };
    const auto i16 = [&](size_t at) { return int(int16_t(u16(at))); };
    ShippedFont font;
    EXPECT_EQ(d.substr(0, 4), std::string("BMF\3", 4)) << path;
    for (size_t at = 4; at + 5 <= d.size();) {
        const int type = u8(d[at]);
        const size_t size = u16(at + 1) | size_t(u16(at + 3)) << 16, body = at + 5;
        if (body + size > d.size()) {
            ADD_FAILURE() << path << ": block " << type << " runs past the end";
            break;
        }
        if (type == 2) {
            font.pageW = int(u16(body + 4));
            font.pageH = int(u16(body + 6));
            font.pages = int(u16(body + 8));
        } else if (type == 4) {
            for (size_t r = body; r + 20 <= body + size; r += 20)
                font.glyphs[u16(r) | unsigned(u16(r + 2)) << 16] = {int(u16(r + 4)), int(u16(r + 6)), int(u16(r + 8)),
                                                                    int(u16(r + 10)), i16(r + 12), i16(r + 14),
                                                                    i16(r + 16)};
        }
        at = body + size;
    }
    return font;
}

// Lit pixels (any channel above 0) of a grey picture's w x h area at (x, y),
// trimmed to their bounding box, as a row-major grid of its red channel.
struct Grey {
    int w = 0, h = 0;
    std::vector<int> v;
    int At(int x, int y) const { return x < w && y < h ? v[size_t(y) * w + x] : 0; }
};

Grey Trimmed(const gfxtest::Image& image, int x0, int y0, int w, int h) {
    int left = w, right = -1, top = h, bottom = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (image.At(x0 + x, y0 + y)[0] > 0)
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
                bottom = std::max(bottom, y);
    Grey g;
    if (right < 0) return g;
    g.w = right - left + 1;
    g.h = bottom - top + 1;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) g.v.push_back(image.At(x0 + x, y0 + y)[0]);
    return g;
}

// Mean difference per pixel of two trimmed glyphs laid top-left on each other.
double MeanDifference(const Grey& a, const Grey& b) {
    const int w = std::max(a.w, b.w), h = std::max(a.h, b.h);
    double sum = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) sum += std::abs(a.At(x, y) - b.At(x, y));
    return w && h ? sum / (w * h) : 255.0;
}

TEST_F(TextRenderTest, TheGameFontDrawsLatinOneLettersFromItsOwnGlyphs) {
    // The shipped DejaVu Sans at scale 1: every glyph lands on whole pixels
    // (its offsets are whole pixels), so each drawn pixel is its page's alpha
    // over black. A German word from UTF-16 units, the letters that have no
    // ASCII form and, drawn as U+FFFD, a code the font lacks (the euro sign)
    // and both halves of a surrogate pair.
    const std::string ttf = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    ASSERT_TRUE(fs::exists(ttf)) << "missing " << ttf
                                 << ": install the Debian package fonts-dejavu-core (./build.sh test installs the "
                                    "test packages)";
    const fs::path fonts = fs::path(TEST_SOURCE_DIR) / "game/data-win32/Fonts";
    for (const char* file : {"DejaVuSans.fnt", "DejaVuSans.dds"})
        fs::create_symlink(fonts / file, dir / "data-win32/Fonts" / file);
    const ShippedFont font = ReadBmFont((fonts / "DejaVuSans.fnt").string());
    ASSERT_EQ(font.pages, 1);
    ASSERT_EQ(font.glyphs.size(), 95u + 96u + 1u);
    for (const auto& [code, g] : font.glyphs) {
        EXPECT_TRUE(g.x + g.w <= font.pageW && g.y + g.h <= font.pageH) << std::hex << code << " is off the page";
        EXPECT_TRUE(g.xOffset % 4 == 0 && g.yOffset % 4 == 0 && g.advance % 4 == 0) << std::hex << code;
    }
    // The page as ImageMagick reads it: its alpha, the glyphs' coverage.
    const std::string pagePath = (dir / "page.png").string();
    ASSERT_EQ(std::system(("convert '" + (fonts / "DejaVuSans.dds").string() + "' -alpha extract '" + pagePath + "'")
                              .c_str()),
              0);
    gfxtest::Image page;
    ASSERT_TRUE(gfxtest::Load(pagePath, &page));
    ASSERT_EQ(page.w, font.pageW);
    ASSERT_EQ(page.h, font.pageH);

    const std::u16string word = u"eingest\u00fcrzt";
    const std::u16string letters = u"\u00c4\u00d6\u00dc\u00df\u20ac\U0001F600";
    const struct {
        std::u16string text;
        int x, y;  // the line's top left corner, y up
    } lines[] = {{word, 10, 170}, {letters, 10, 110}};
    std::string script = R"(
local dv = K.NewFontInfo("Fonts/DejaVuSans_32");
dv.SetVertBin(vp);
dv.SetFragBin(fp);
dv.SetBlendMode(g_SPRITE_BLENDMODE_BLEND);
dv.SetShaderUpdateType(g_VAFONT_SHADER_UPDATE_NONE);
local w;
local t;
)";
    for (const auto& line : lines) {
        script += "w = K.NewWString();\n";
        for (char16_t unit : line.text) script += "w.AddChar(" + std::to_string(int(unit)) + ");\n";
        script += "t = K.NewVaFont(dv, mng);\nt.SetStr(w);\nt.SetPos(vector3(" + std::to_string(line.x) + ", " +
                  std::to_string(line.y) + ", 0));\nt.SetAlign(g_ALIGN_LEFT);\nt.SetGroup(1);\n"
                  "texts[tableCount(texts)] = t;\n";
    }
    gfxtest::Image drawn;
    ASSERT_NO_FATAL_FAILURE(Render("game_font", script, kW, kH, &drawn));

    // Expected: each glyph's page rectangle blended over black at its place
    // (the font has no kerning); the box where the word's ü went is kept.
    std::vector<double> expected(size_t(kW) * kH, 0.0);
    int uX = 0, uY = 0;
    for (const auto& line : lines) {
        int pen = line.x;
        for (char16_t unit : line.text) {
            const ShippedGlyph& g = font.Of(unit);
            const int left = pen + g.xOffset / 4, top = kH - line.y + g.yOffset / 4;
            if (unit == u'\u00fc') uX = left, uY = top;
            for (int y = 0; y < g.h; ++y)
                for (int x = 0; x < g.w; ++x) {
                    if (left + x < 0 || left + x >= kW || top + y < 0 || top + y >= kH) continue;
                    double& p = expected[size_t(top + y) * kW + left + x];
                    const double a = page.At(g.x + x, g.y + y)[0] / 255.0;
                    p = a * 255.0 + (1.0 - a) * p;
                }
            pen += g.advance / 4;
        }
        EXPECT_LT(pen, kW) << "the line runs off the picture";
    }
    int worst = 0, wx = 0, wy = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(int(drawn.At(x, y)[c]) - int(std::lround(expected[size_t(y) * kW + x])));
                if (d > worst) worst = d, wx = x, wy = y;
            }
    EXPECT_LE(worst, 2) << "worst at " << wx << "," << wy << "; images in " << dir;

    // The drawn ü against DejaVu Sans as ImageMagick draws it from the TTF at
    // 32 pixels: close to its ü, far from u, û and U+FFFD.
    const ShippedGlyph& u = font.Of(0xFC);
    const Grey drawnU = Trimmed(drawn, uX, uY, u.w, u.h);
    ASSERT_GT(drawnU.w, 0) << "nothing drawn where the ü goes";
    for (const auto& [label, unit] : {std::pair<const char*, char16_t>{"\u00fc", u'\u00fc'}, {"u", u'u'},
                                      {"\u00fb", u'\u00fb'}, {"\ufffd", u'\ufffd'}}) {
        const std::string path = (dir / ("ttf_" + std::to_string(int(unit)) + ".png")).string();
        ASSERT_EQ(std::system(("convert -background black -fill white -font " + ttf +
                               " -pointsize 32 -density 72 label:'" + label + "' -colorspace Gray '" + path + "'")
                                  .c_str()),
                  0)
            << label;
        gfxtest::Image reference;
        ASSERT_TRUE(gfxtest::Load(path, &reference));
        const double difference = MeanDifference(drawnU, Trimmed(reference, 0, 0, reference.w, reference.h));
        if (unit == u'\u00fc')
            EXPECT_LT(difference, 16.0) << "the drawn ü is not DejaVu Sans' ü";
        else
            EXPECT_GT(difference, 40.0) << "the drawn ü looks like " << label;
    }
}

}  // namespace
