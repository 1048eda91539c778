// gmrun's game modes as the game frames them: --game on the null graphics
// device (pictures load at their real size, nothing reaches standard output
// but print), --gl drawing frame after frame with the shared quads turning
// over (a 1000-sprite scene read back on two frames against ImageMagick) and
// screenshots upright whether the frame's target is bound or not.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/common/gm_cases.h"
#include "tests/gfx/gfx_test_util.h"

namespace {

namespace fs = std::filesystem;

// The output of a shell command, its last line break removed.
std::string CommandOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// A script in a scratch folder of its own, run there by gmrun.
struct Case {
    fs::path dir;
    explicit Case(const std::string& prefix) : dir(testscratch::MakeFolder(prefix)) {}
    gmcases::RunResult Run(const std::string& script, const std::vector<std::string>& options) {
        const fs::path path = dir / "case.gm";
        std::ofstream(path) << script;
        return gmcases::RunGmrunIn(dir, dir, path, options);
    }
};

TEST(GmrunGame, PicturesLoadAtTheirRealSizeOnTheNullDevice) {
    if (!gfxtest::HaveTool("identify")) GTEST_SKIP() << "ImageMagick is not installed";
    Case c("gmrun_null_");
    const fs::path picture = fs::path(TEST_SOURCE_DIR) / "game/data-win32/Textures/boot_panel.tga";
    fs::create_directories(c.dir / "data-win32/Textures");
    fs::copy_file(picture, c.dir / "data-win32/Textures/boot_panel.tga");
    const gmcases::RunResult run = c.Run(
        "local s = K.NewTexture(null, \"Textures/boot_panel.tga\").GetSize();\n"
        "print(\"\" + s.x().Int() + \"x\" + s.y().Int());\n",
        {"--game"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, CommandOutput("identify -format '%wx%h' '" + picture.string() + "'") + "\n") << run.err;
}

TEST(GmrunGame, EngineMessagesGoToStandardErrorOnly) {
    Case c("gmrun_quiet_");
    const gmcases::RunResult run =
        c.Run("K.NewTileWorldPhysicalGeneratorTexture().Generate(\"maps/none.png\", 7);\n", {"--game"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("world generation: no map at maps/none.png"), std::string::npos) << run.err;
}

// 1000 white 8x8 sprites in a 40 x 25 grid, all moved by (16, 8) for the
// second frame; each frame is read back with K.DebugScreenshot.
const char kThousandSprites[] = R"(
global vp = K.NewVertexProgram(null);
vp.Load("lib/varrow_display/cg/sprite.vpo");
global fp = K.NewFragmentProgram(null);
fp.Load("lib/varrow_display/cg/sprite.fpo");
global info = K.NewSpriteInfo();
info.SetTexture(K.NewTexture(null, "white.tga"), 1, 1);
info.SetVertBin(vp);
info.SetFragBin(fp);
info.SetShaderUpdateType(0);
global mng = K.NewSpriteMng();
global sprites = table();
local i;
for (i = 0; i < 1000; i += 1) {
  local s = K.NewSprite2D(info, mng);
  s.SetPos(vector3(24 + (i % 40) * 48, 20 + (i / 40) * 43, 0));
  s.SetGroup(1);
  sprites[i] = s;
}
local frame;
for (frame = 1; frame <= 2; frame += 1) {
  K.BindBackBuffer();
  K.ClearColor(0, 0, 0, 1);
  K.Clear(1);
  mng.Draw(0);
  K.DebugScreenshot("sprites" + frame);
  yield();
  for (i = 0; i < 1000; i += 1) {
    sprites[i].SetPos(vector3(40 + (i % 40) * 48, 28 + (i / 40) * 43, 0));
  }
}
)";

// The screenshot of the frame `name` in the folder.
std::string Screenshot(const fs::path& dir, const std::string& name) {
    for (const auto& entry : fs::directory_iterator(dir / "data-win32"))
        if (entry.path().filename().string().rfind("pc_" + name + "_", 0) == 0) return entry.path().string();
    return "";
}

// Whether the screenshot matches the expected picture, per channel within 2.
void ExpectPicture(const std::string& shot, const std::string& expected) {
    ASSERT_FALSE(shot.empty());
    gfxtest::Image a, e;
    ASSERT_TRUE(gfxtest::Load(shot, &a)) << shot;
    ASSERT_TRUE(gfxtest::Load(expected, &e)) << expected;
    ASSERT_EQ(a.w, e.w);
    ASSERT_EQ(a.h, e.h);
    int wrong = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x)
            for (int ch = 0; ch < 3; ++ch)
                if (std::abs(int(a.At(x, y)[ch]) - int(e.At(x, y)[ch])) > 2) {
                    if (wrong++ == 0) firstX = x, firstY = y;
                    break;
                }
    EXPECT_EQ(wrong, 0) << "pixels differ, the first at " << firstX << "," << firstY << ": " << shot << " against "
                        << expected;
}

// Whether the screenshot shows white 8x8 squares centred on the grid of the
// script offset by (dx, dy), as ImageMagick draws them, and nothing else.
void ExpectGrid(const fs::path& dir, const std::string& shot, int dx, int dy) {
    std::string draw;
    for (int i = 0; i < 1000; ++i) {
        const int x = dx + (i % 40) * 48, y = dy + (i / 40) * 43;
        draw += "rectangle " + std::to_string(x - 4) + "," + std::to_string(y - 4) + " " + std::to_string(x + 3) +
                "," + std::to_string(y + 3) + " ";
    }
    const std::string expected = (dir / ("expected" + std::to_string(dx) + ".png")).string();
    ASSERT_EQ(std::system(("convert -size 1920x1080 xc:black +antialias -fill white -draw '" + draw + "' '" +
                           expected + "'")
                              .c_str()),
              0);
    ExpectPicture(shot, expected);
}

TEST(GmrunGl, AThousandSpritesShowOnEveryFrame) {
    if (!gfxtest::HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    Case c("gmrun_gl_");
    fs::create_directories(c.dir / "data-win32");
    std::error_code error;
    fs::create_directory_symlink(fs::path(TEST_SOURCE_DIR) / "game/data-win32/lib", c.dir / "data-win32/lib", error);
    fs::create_directory_symlink(fs::path(TEST_SOURCE_DIR) / "game/Shaders", c.dir / "Shaders", error);
    ASSERT_EQ(std::system(("convert -size 8x8 xc:white -type TrueColor -depth 8 '" +
                           (c.dir / "data-win32/white.tga").string() + "'")
                              .c_str()),
              0);
    const gmcases::RunResult run = c.Run(kThousandSprites, {"--gl"});
    if (run.status == 2 && run.err.find("no OpenGL device") != std::string::npos)
        GTEST_SKIP() << "no OpenGL 4.5 context here";
    ASSERT_EQ(run.status, 0) << run.err;
    ExpectGrid(c.dir, Screenshot(c.dir, "sprites1"), 24, 20);
    ExpectGrid(c.dir, Screenshot(c.dir, "sprites2"), 40, 28);
}

// A frame with a red bar near its top left and a green one near its bottom
// right, shot while the frame's target is bound (read at the present) and
// again in the next frame before anything is bound (the back buffer, still
// holding that frame): both files show the frame as the window does.
const char kTwoShots[] = R"(
K.BindBackBuffer();
K.Disable("BLEND");
K.ClearColor(0, 0, 0, 1);
K.Clear(1);
K.DefaultShaderEnableTex(0);
K.Color(1, 0, 0, 1);
K.DrawQuad(vector3(100, 10, 0), vector3(400, 10, 0), vector3(400, 110, 0), vector3(100, 110, 0));
K.Color(0, 1, 0, 1);
K.DrawQuad(vector3(1500, 900, 0), vector3(1700, 900, 0), vector3(1700, 1060, 0), vector3(1500, 1060, 0));
K.DebugScreenshot("bound");
yield();
K.DebugScreenshot("unbound");
yield();
)";

TEST(GmrunGl, ScreenshotsAreUprightBoundOrNot) {
    if (!gfxtest::HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
    Case c("gmrun_shots_");
    fs::create_directories(c.dir / "data-win32");
    std::error_code error;
    fs::create_directory_symlink(fs::path(TEST_SOURCE_DIR) / "game/data-win32/lib", c.dir / "data-win32/lib", error);
    fs::create_directory_symlink(fs::path(TEST_SOURCE_DIR) / "game/Shaders", c.dir / "Shaders", error);
    const gmcases::RunResult run = c.Run(kTwoShots, {"--gl"});
    if (run.status == 2 && run.err.find("no OpenGL device") != std::string::npos)
        GTEST_SKIP() << "no OpenGL 4.5 context here";
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string expected = (c.dir / "expected.png").string();
    ASSERT_EQ(std::system(("convert -size 1920x1080 xc:black +antialias -fill red -draw 'rectangle 100,10 399,109' "
                           "-fill lime -draw 'rectangle 1500,900 1699,1059' '" +
                           expected + "'")
                              .c_str()),
              0);
    for (const char* name : {"bound", "unbound"}) {
        SCOPED_TRACE(name);
        ExpectPicture(Screenshot(c.dir, name), expected);
    }
}

}  // namespace
