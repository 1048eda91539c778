// Immediate-mode shapes drawn through the default untextured programs against
// ImageMagick's rectangles and circle. Rectangles match exactly; the circle is
// a 32-sided fan, so pixels within a pixel of the true rim may differ.
#include <cmath>

#include "tests/gfx/gfx_test_util.h"

namespace {

TEST(ImmGfxRendering, RectangleFrameAndCircleMatchImageMagick) {
    if (!gfxtest::HaveTool("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
    gfxtest::Image actual, expected;
    ASSERT_TRUE(gfxtest::RenderScene("layer_immgfx", 64, 64, &actual));
    const std::string path = gfxtest::TempDir() + "/layer_immgfx_expected.png";
    const std::string cmd = "convert -size 64x64 xc:black +antialias "
                            "-fill '#ff0000' -draw 'rectangle 2,2 29,17' "
                            "-fill white -draw 'rectangle 36,2 61,17' -fill black -draw 'rectangle 39,5 58,14' "
                            "-fill '#00ff00' -draw 'circle 31.5,41.5 51.5,41.5' -alpha on " +
                            path;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_TRUE(gfxtest::Load(path, &expected));
    ASSERT_EQ(actual.w, 64);
    ASSERT_EQ(actual.h, 64);
    ASSERT_EQ(expected.w, 64);
    int mismatches = 0, rim = 0, green = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const double d = std::hypot(x + 0.5 - 32.0, y + 0.5 - 42.0);
            const bool nearRim = std::fabs(d - 20.0) < 1.0;
            const unsigned char* a = actual.At(x, y);
            const unsigned char* e = expected.At(x, y);
            if (a[1] == 255 && a[0] == 0) ++green;
            bool same = true;
            for (int c = 0; c < 3; ++c) same = same && std::abs(int(a[c]) - int(e[c])) <= 2;
            if (same) continue;
            if (nearRim)
                ++rim;
            else
                ++mismatches;
            if (mismatches <= 5 && !nearRim)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << int(a[0]) << " " << int(a[1]) << " "
                              << int(a[2]) << " against " << int(e[0]) << " " << int(e[1]) << " " << int(e[2]);
        }
    }
    EXPECT_EQ(mismatches, 0) << "images in " << gfxtest::TempDir();
    // The rim band holds about 250 pixels and the 32-gon's chords cut inside
    // the circle at every side's middle (about 60 of them differ); a fan that
    // missed its closing segment or used another radius differs in far more.
    EXPECT_LT(rim, 90);
    EXPECT_GT(green, 1200);  // pi * 20^2 is about 1257
}

}  // namespace
