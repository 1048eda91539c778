// The game application's own drawing through the render layer: the
// frame-overrun marker and the debug screenshot, against images ImageMagick
// drew.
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

}  // namespace
