// Frames presented through the window object on the render layer's start-up,
// read back from the back buffer by render_probe: the letterbox bars, the
// intermediate target's blit and text in the debug font; and the bars as the
// game's window shows them under Xvfb.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/gfx/gfx_test_util.h"

namespace {

using namespace gfxtest;

// Red, green and blue of two images within `tolerance` (the bars are black with
// alpha 0, so alpha is not compared).
void ExpectSameColours(const Image& a, const Image& e, int tolerance, const std::string& what) {
    ASSERT_EQ(a.w, e.w) << what;
    ASSERT_EQ(a.h, e.h) << what;
    int worst = 0, wx = 0, wy = 0;
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x)
            for (int k = 0; k < 3; ++k) {
                const int d = std::abs(int(a.At(x, y)[k]) - int(e.At(x, y)[k]));
                if (d > worst) worst = d, wx = x, wy = y;
            }
    EXPECT_LE(worst, tolerance) << what << ": worst at " << wx << "," << wy;
}

void ExpectScene(const std::string& scene, int w, int h, const std::string& convertArgs) {
    if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
    Image actual, expected;
    ASSERT_TRUE(RenderScene(scene, w, h, &actual)) << scene;
    const std::string path = TempDir() + "/" + scene + "_" + std::to_string(w) + "_expected.png";
    ASSERT_EQ(std::system(("convert " + convertArgs + " " + path).c_str()), 0);
    ASSERT_TRUE(Load(path, &expected));
    ExpectSameColours(actual, expected, 0, scene + " " + std::to_string(w) + "x" + std::to_string(h));
}

TEST(WindowPresent, LetterboxBarsAroundTheContent) {
    // 1920x1200: content 1920x1088 at row 56, bars above and below.
    ExpectScene("window_red", 1920, 1200,
                "-size 1920x1200 xc:black -fill red -draw 'rectangle 0,56 1919,1143'");
    // 2560x1080: content 1920x1080 at column 320, bars at the sides.
    ExpectScene("window_red", 2560, 1080,
                "-size 2560x1080 xc:black -fill red -draw 'rectangle 320,0 2239,1079'");
    // 16:9 draws straight into the back buffer.
    ExpectScene("window_red", 1920, 1080, "-size 1920x1080 xc:red");
}

// The game in a 1920x1200 window (its size from the settings file), its boot
// script clearing every frame red: a screenshot of the window has the bars.
TEST(WindowPresent, TheGameWindowUnderXvfbShowsTheBars) {
    if (!HaveXvfb() || !HaveTool("import") || !HaveTool("convert"))
        GTEST_SKIP() << "Xvfb, xauth or ImageMagick missing";
    const std::string dir = TempDir() + "/bars";
    std::filesystem::create_directories(dir + "/scripts");
    std::ofstream(dir + "/scripts/modules.gm")
        << "thread(function() { while (true) { K.BindBackBuffer(); K.ClearColor(1, 0, 0, 1); K.Clear(1); yield(); } "
           "});\n";
    LinkGameData(dir);
    WriteWindowSettings(dir, 1920, 1200);
    const std::string shot = dir + "/window.png";
    ASSERT_TRUE(ScreenshotGameUnderXvfb(dir, "", "2048x1280", shot, 960, 600)) << "see " << dir << "/xvfb.log";
    Image actual, expected;
    ASSERT_TRUE(Load(shot, &actual));
    const std::string path = dir + "/window_expected.png";
    ASSERT_EQ(std::system(("convert -size 1920x1200 xc:black -fill red -draw 'rectangle 0,56 1919,1143' " + path)
                              .c_str()),
              0);
    ASSERT_TRUE(Load(path, &expected));
    ExpectSameColours(actual, expected, 0, "the game's window");
}

TEST(WindowPresent, AFrameThatDrawsNothingIsCleared) {
    ExpectScene("window_red_then_empty", 1920, 1200, "-size 1920x1200 xc:black");
}

TEST(WindowPresent, TextInTheDebugFont) {
    Image actual, expected;
    ASSERT_TRUE(RenderScene("window_text", 1920, 1080, &actual));
    const std::string game = std::string(TEST_SOURCE_DIR) + "/game/Fonts/";
    const std::string out = TempDir() + "/window_text_expected.ppm";
    const std::string cmd = "python3 " + std::string(TEST_SOURCE_DIR) + "/tests/gfx/compose_text.py '" + game +
                            "Courier New_10.fnt' '" + game + "Courier New_10.dds' 1920 1080 100 40 " +
                            "'Marrowbright 0123 {x}\\nline two' " + out;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_TRUE(Load(out, &expected));
    ExpectSameColours(actual, expected, 2, "window_text");
}

}  // namespace
