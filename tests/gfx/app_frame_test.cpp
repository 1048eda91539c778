// The game application's own drawing through the render layer: the
// frame-overrun marker and the debug screenshot, against images ImageMagick
// drew.
#include <filesystem>
#include <fstream>

#include "tests/gfx/gfx_test_util.h"

namespace {

using namespace gfxtest;

// 25 ms of update and draw against the 1/60 s budget: G = 0.5, a 20 x 20
// square of (0.5, 0.5, 0) 50 pixels from the bottom left (rows 58-77 from the
// top of 128).
TEST(AppFrame, OverrunMarkerSitsAtTheBottomLeft) {
    ExpectSceneMatches("app_overrun_marker", 128, 128,
                       "-size 128x128 xc:black -fill 'rgb(128,128,0)' -draw 'rectangle 50,58 69,77' -alpha on", 1);
}

// The screenshot of a frame holding a red rectangle near its top left, taken
// at 13:07:02 on 9 May 2014, names the time without leading zeros and reads
// upright (ImageMagick shows TGA rows in file order).
TEST(AppFrame, DebugScreenshotIsNamedByTheTimeAndUpright) {
    if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
    Image frame;
    ASSERT_TRUE(RenderScene("app_screenshot", 64, 64, &frame));
    const std::string shot = TempDir() + "/data-win32/pc_shot_2014_5_9_13_7_2.tga";
    const std::string actual = TempDir() + "/shot_as_read.png";
    const std::string expected = TempDir() + "/shot_expected.png";
    ASSERT_EQ(std::system(("convert " + shot + " " + actual).c_str()), 0) << shot;
    ASSERT_EQ(std::system(("convert -size 64x64 xc:black -fill red -draw 'rectangle 8,4 23,11' -alpha on " + expected)
                              .c_str()),
              0);
    Image a, e;
    ASSERT_TRUE(Load(actual, &a));
    ASSERT_TRUE(Load(expected, &e));
    ASSERT_EQ(a.rgba.size(), e.rgba.size());
    EXPECT_EQ(a.rgba, e.rgba) << "see " << actual;
    EXPECT_EQ(frame.rgba, e.rgba);
}

// The render state is not reset between frames: the first frame draws in the
// blend start-up leaves (source alpha and one: additive), a blend call of that
// frame holds in the next. The game runs offscreen with a boot script that
// draws a quad over a grey clear in two frames, with no blend call before
// either draw, and takes a screenshot of each.
TEST(AppFrame, TheBlendAFrameLeavesHoldsInTheNext) {
    const std::string dir = TempDir() + "/frame_state";
    std::filesystem::create_directories(dir + "/scripts");
    LinkGameData(dir);
    std::ofstream(dir + "/scripts/modules.gm") << R"(
global Frame = function(name) {
  K.BindBackBuffer();
  K.ClearColor(0.2, 0.2, 0.2, 1.0);
  K.Clear(1);
  K.DefaultShaderEnableTex(0);
  K.Color(0.4, 0.2, 0.0, 1.0);
  K.DrawQuad(vector3(0, 0, 0), vector3(1920, 0, 0), vector3(1920, 1080, 0), vector3(0, 1080, 0));
  K.DebugScreenshot(name);
};
thread(function() {
  Frame("first");
  K.Disable("BLEND");
  yield();
  Frame("second");
  yield();
  K.Exit();
});
)";
    const std::string cmd = "cd " + dir + " && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME=" + dir +
                            " XDG_DATA_HOME=" + dir + " timeout 120 " + TEST_BIN_DIR + "/marrowbright > " + dir +
                            "/game.log 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "see " << dir << "/game.log";
    const struct {
        const char* name;
        int rgb[3];
    } frames[] = {{"first", {153, 102, 51}}, {"second", {102, 51, 0}}};
    for (const auto& f : frames) {
        SCOPED_TRACE(f.name);
        std::string shot;
        for (const auto& entry : std::filesystem::directory_iterator(dir + "/data-win32"))
            if (entry.path().filename().string().rfind(std::string("pc_") + f.name + "_", 0) == 0) shot = entry.path();
        Image img;
        ASSERT_TRUE(Load(shot, &img)) << "no screenshot " << f.name << " in " << dir << "/data-win32";
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(img.At(img.w / 2, img.h / 2)[c], f.rgb[c], 2) << "channel " << c;
    }
}

}  // namespace
