// The immediate drawing functions of K drawn by scripts on the OpenGL device
// (320x180, a pixel space with y up) and compared with pictures ImageMagick
// draws (y down). Shapes with slanted or round edges may differ on the
// pixels their edges cross; each scene bounds how many.
#include <cmath>
#include <filesystem>
#include <fstream>

#include "tests/gfx/gfx_test_util.h"

namespace {

namespace fs = std::filesystem;

constexpr int kW = 320, kH = 180;

class ImmDrawRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gfxtest::HaveTool("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
        dir = fs::path(gfxtest::TempDir()) / "imm_draw";
        fs::create_directories(dir / "data-win32");
        std::error_code error;
        fs::create_directory_symlink(fs::path(TEST_SOURCE_DIR) / "game/data-win32/lib", dir / "data-win32/lib", error);
        fs::create_directory_symlink(fs::path(TEST_SOURCE_DIR) / "game/Shaders", dir / "Shaders", error);
    }

    // Draws the script's frame and ImageMagick's picture; returns the number
    // of pixels whose colour differs by more than 2 in a channel.
    // Pixels for which `ignore` (x, y with y up, at the pixel's centre) holds are not counted.
    template <class Ignore = bool (*)(double, double)>
    int Mismatches(const std::string& name, const std::string& script, const std::string& draw,
                   Ignore ignore = [](double, double) { return false; }) {
        const fs::path scene = dir / (name + ".gm");
        std::ofstream(scene) << "yield();\nK.DefaultShaderEnableTex(0);\n" << script;
        const std::string actualPath = (dir / (name + ".png")).string();
        const std::string expectedPath = (dir / (name + "_expected.png")).string();
        const std::string cmd = "cd '" + dir.string() + "' && SDL_VIDEODRIVER=offscreen " + TEST_BIN_DIR +
                                "/render_probe 'gm:" + scene.string() + "' '" + actualPath + "' " +
                                std::to_string(kW) + " " + std::to_string(kH);
        EXPECT_EQ(std::system(cmd.c_str()), 0) << name;
        const std::string convert = "cd '" + dir.string() + "' && convert -size " + std::to_string(kW) + "x" +
                                    std::to_string(kH) + " xc:black +antialias " + draw + " '" + expectedPath + "'";
        EXPECT_EQ(std::system(convert.c_str()), 0) << draw;
        gfxtest::Image a, e;
        if (!gfxtest::Load(actualPath, &a) || !gfxtest::Load(expectedPath, &e) || a.w != e.w || a.h != e.h)
            return kW * kH;
        int count = 0;
        for (int y = 0; y < a.h; ++y)
            for (int x = 0; x < a.w; ++x)
                for (int c = 0; c < 3 && !ignore(x + 0.5, a.h - y - 0.5); ++c)
                    if (std::abs(int(a.At(x, y)[c]) - int(e.At(x, y)[c])) > 2) {
                        ++count;
                        break;
                    }
        actual = a;
        return count;
    }

    fs::path dir;
    gfxtest::Image actual;
};

TEST_F(ImmDrawRenderTest, ColouredQuadsShowTheirVertexColours) {
    // Two quads of uniform vertex colours, whatever the current colour.
    const int bad = Mismatches("quad_colored", R"(
K.Color(vector4(0, 1, 0, 1));
local r = vector4(1, 0, 0, 1);
K.DrawQuadColored(vector3(20, 20, 0), r, vector3(100, 20, 0), r, vector3(100, 60, 0), r, vector3(20, 60, 0), r);
local b = vector4(0, 0, 1, 1);
K.DrawQuadColored(vector3(150, 100, 0), b, vector3(150, 170, 0), b, vector3(300, 170, 0), b, vector3(300, 100, 0), b);
)",
                               "-fill '#ff0000' -draw 'rectangle 20,120 99,159' "
                               "-fill '#0000ff' -draw 'rectangle 150,10 299,79'");
    EXPECT_EQ(bad, 0) << "images in " << dir;
}

TEST_F(ImmDrawRenderTest, ADiscIsFilledInTheCurrentColourAndItsOutlineIsThirtyOneSegments) {
    // The 32-point fan cuts up to 0.31 pixels inside the true circle: pixels
    // within a pixel of the rim may differ, no others.
    const int bad = Mismatches("disk", R"(
K.Color(vector4(0, 1, 0, 1));
K.DrawDisk(vector3(160, 90, 0), 60);
)",
                               "-fill '#00ff00' -draw 'circle 159.5,89.5 219.5,89.5'",
                               [](double x, double y) { return std::fabs(std::hypot(x - 160, y - 90) - 60) < 1.0; });
    EXPECT_EQ(bad, 0) << "images in " << dir;

    Mismatches("disk_outline", R"(
K.Color(vector4(1, 1, 1, 1));
K.DrawDisk(vector3(160, 90, 0), 60, 1);
)",
               "");
    // Every lit pixel lies on the rim, and the rim is closed all round.
    int lit = 0, off = 0;
    bool quadrant[4] = {false, false, false, false};
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            if (actual.At(x, y)[0] < 128) continue;
            ++lit;
            const double dx = x + 0.5 - 160, dy = (kH - y - 0.5) - 90, d = std::hypot(dx, dy);
            if (d < 57.5 || d > 61) ++off;
            quadrant[(dx >= 0 ? 0 : 1) + (dy >= 0 ? 0 : 2)] = true;
        }
    EXPECT_EQ(off, 0);
    EXPECT_GT(lit, 300);  // about 2 pi 60
    EXPECT_LT(lit, 500);
    for (bool q : quadrant) EXPECT_TRUE(q);
}

TEST_F(ImmDrawRenderTest, AnArrowIsAShaftQuadAndATriangularHead) {
    // From (40, 90) by (200, 0): shaft half width 10 up to x 200, head of
    // half width 20 and length 40.
    const int bad = Mismatches("arrow", R"(
K.Color(vector4(1, 1, 0, 1));
K.DrawVector(vector3(40, 90, 0), vector3(200, 0, 0), 10, 20, 40);
)",
                               "-fill '#ffff00' -draw 'rectangle 40,80 199,99' "
                               "-draw 'polygon 200,70 240,90 200,110'");
    EXPECT_LT(bad, 60) << "images in " << dir;
}

}  // namespace
