// Screenshots on the OpenGL device, 320 x 180: a solid source bent through the
// screen curve against the outline ImageMagick draws from the arc's
// construction (tests/game/effects/screen_curve_reference.py), upright
// pictures, and the JPEG files and bytes as identify and djpeg see them.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include "app/Kiln/cpp/effects/screen_shot.h"
#include "engine/core/matrix.h"
#include "engine/gfx/gfx_context.h"
#include "lib/tyx/default_shaders.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/render_startup.h"
#include "lib/tyx/vertex_array_spec.h"
#include "lib/varrow_display/offscreen.h"
#include "lib/varrow_misc/binary_streamer.h"
#include "tests/gfx/gfx_test_util.h"

namespace {

constexpr int kW = 320, kH = 180;

std::string Output(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The OpenGL device with the render layer started on the programs the game
// ships, inside a frame.
class ScreenShotGl : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        orm::GlSurface_i* surface = orm::CreateOffscreenGlSurface(kW, kH);
        if (!surface) GTEST_SKIP() << "no OpenGL 4.5 context here";
        orm::GfxDeviceDesc_s desc;
        desc.display.vsyncInterval = 0;
        device = orm::GlDevice_c::Create(desc, surface);
        ASSERT_NE(device, nullptr);
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        previous = cwd;
        ASSERT_EQ(chdir(TEST_SOURCE_DIR "/game"), 0);
        wrap = tyx::CreateThreadGlWrap();
        tyx::StartRenderLayer(*wrap);
        ctx = device->GetImmediateContext();
        ASSERT_TRUE(ctx->BeginFrame());
        ctx->SetFrameBuffer(nullptr);
        wrap->Disable(tyx::kCapBlend);
        wrap->Viewport(0, 0, kW, kH);
    }
    void TearDown() override {
        if (!device) return;
        ctx->EndFrame();
        tyx::ShutdownRenderLayer();
        tyx::ReleaseThreadGlWrap();
        delete device;
        if (!previous.empty()) {
            EXPECT_EQ(chdir(previous.c_str()), 0);
        }
    }

    // A source of the screen's size: green, with the top `redRows` rows red.
    common::StrongHandle<plexa2d::GmOffscreen> Source(int redRows) {
        common::StrongHandle<plexa2d::GmOffscreen> source(
            new plexa2d::GmOffscreen(kW, kH, 0, false, nullptr, false, true, false, false));
        source->Begin(false);
        wrap->SetClearColor(0, 1, 0, 1);
        wrap->Clear(orm::kClearColour);
        if (redRows > 0) {
            // Viewports count from the bottom left.
            wrap->Viewport(0, kH - redRows, kW, redRows);
            wrap->SelectProjection();
            wrap->PushMatrix();
            wrap->LoadIdentity();
            wrap->SelectModelview();
            wrap->PushMatrix();
            wrap->LoadIdentity();
            wrap->SetColor(1, 0, 0, 1);
            tyx::SetTexturingEnabled(0.0f);
            tyx::DefaultShaderSet* set = wrap->GetDefaultShaderSet();
            const f32 quad[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
            set->Begin();
            tyx::GetStandardVertexArraySpec(0)->DrawArrays(*wrap, orm::kPrimTriangleStrip, 4, quad);
            set->End();
            wrap->SetColor(1, 1, 1, 1);
            wrap->PopMatrix();
            wrap->SelectProjection();
            wrap->PopMatrix();
            wrap->SelectModelview();
        }
        source->End();
        return source;
    }

    orm::GfxDevice_c* device = nullptr;
    orm::GfxContext_c* ctx = nullptr;
    tyx::GlWrap* wrap = nullptr;
    std::string previous;
};

// The picture as the JPEG holds it: the target's rows from the last read back
// to the first (the curve's texture coordinates turn the source over inside
// the target).
gfxtest::Image Picture(const std::vector<u8>& pixels) {
    gfxtest::Image image;
    image.w = kW;
    image.h = kH;
    for (int y = kH - 1; y >= 0; --y)
        image.rgba.insert(image.rgba.end(), pixels.begin() + ptrdiff_t(y) * kW * 4,
                          pixels.begin() + ptrdiff_t(y + 1) * kW * 4);
    return image;
}

TEST_F(ScreenShotGl, SolidSourceIsBentIntoTheArcImageMagickDraws) {
    if (!gfxtest::HaveTool("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
    common::StrongHandle<plexa2d::GmOffscreen> source = Source(0);
    // At 0.2 the strip covers the whole picture; bent the other way by 0.6 it
    // is a narrow fan with black all around.
    const struct {
        const char* angle;
        int minGreen, maxGreen;
    } cases[] = {{"0.2", kW * kH, kW * kH}, {"-0.6", 3000, 6000}};
    for (const auto& c : cases) {
        common::StrongHandle<kiln::ScreenShot> shot(new kiln::ScreenShot(kW, kH, std::stof(c.angle), 16));
        shot->Capture(source.Get());
        std::vector<u8> pixels;
        ASSERT_TRUE(shot->ReadBack(&pixels));
        const gfxtest::Image actual = Picture(pixels);

        std::string polygon = Output(std::string("python3 " TEST_SOURCE_DIR
                                                 "/tests/game/effects/screen_curve_reference.py 320 180 ") +
                                     c.angle + " 16");
        ASSERT_EQ(polygon.rfind("polygon ", 0), 0u) << polygon;
        polygon.pop_back();
        const std::string expectedPath = gfxtest::TempDir() + "/curve" + c.angle + "_expected.png";
        ASSERT_EQ(std::system(("convert -size 320x180 xc:black +antialias -fill '#00ff00' -draw '" + polygon + "' " +
                               expectedPath)
                                  .c_str()),
                  0);
        gfxtest::Image expected;
        ASSERT_TRUE(gfxtest::Load(expectedPath, &expected));
        int mismatches = 0, green = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                if (actual.At(x, y)[1] > 128) ++green;
                // Edge pixels may fall either way: the two rasterise by different rules.
                if (!gfxtest::MatchesNearby(actual, expected, x, y, 0, 8, true) &&
                    !(gfxtest::MatchesNearby(actual, expected, x, y, 1, 8, true) &&
                      gfxtest::MatchesNearby(expected, actual, x, y, 1, 8, true)))
                    ++mismatches;
            }
        EXPECT_EQ(mismatches, 0) << c.angle << ": expected picture in " << gfxtest::TempDir();
        EXPECT_GE(green, c.minGreen) << c.angle;
        EXPECT_LE(green, c.maxGreen) << c.angle;
    }
}

TEST_F(ScreenShotGl, SavedJpegIsUprightBaselineQuality75AndMatchesTheReadBack) {
    if (!gfxtest::HaveTool("djpeg") || !gfxtest::HaveTool("identify")) GTEST_SKIP() << "djpeg or identify missing";
    common::StrongHandle<plexa2d::GmOffscreen> source = Source(kH / 2);
    common::StrongHandle<kiln::ScreenShot> shot(new kiln::ScreenShot(kW, kH, 0.0f, 16));
    shot->Capture(source.Get());
    std::vector<u8> pixels;
    ASSERT_TRUE(shot->ReadBack(&pixels));
    // The path goes through the game's path mapping: "/raw/" keeps the rest.
    const std::string file = gfxtest::TempDir() + "/shot.jpg";
    ASSERT_TRUE(shot->SaveToFile(("/raw/" + file).c_str()));

    const std::string info = Output("identify -format '%w %h %Q %[interlace] %[colorspace] %[channels]' " + file);
    EXPECT_EQ(info.substr(0, 10), "320 180 75") << info;
    EXPECT_NE(info.find("None"), std::string::npos) << info;
    EXPECT_NE(info.find("srgb"), std::string::npos) << info;
    // Baseline: a start-of-frame 0 marker with 3 components, no progressive one.
    const std::string bytes = ReadFile(file);
    const size_t sof = bytes.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    EXPECT_EQ(bytes[sof + 9], 3);
    EXPECT_EQ(bytes.find("\xFF\xC2"), std::string::npos);

    // djpeg's picture: the top half red, the bottom half green, and every
    // pixel near the read-back.
    const std::string ppm = gfxtest::TempDir() + "/shot.ppm";
    ASSERT_EQ(std::system(("djpeg -pnm -outfile " + ppm + " " + file).c_str()), 0);
    gfxtest::Image decoded;
    ASSERT_TRUE(gfxtest::Load(ppm, &decoded));
    ASSERT_EQ(decoded.w, kW);
    ASSERT_EQ(decoded.h, kH);
    const gfxtest::Image read = Picture(pixels);
    int worst = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            for (int c = 0; c < 3; ++c) {
                // Rows next to the red-green border ring with the block transform.
                if (std::abs(y - kH / 2) < 8) continue;
                worst = std::max(worst, std::abs(int(decoded.At(x, y)[c]) - int(read.At(x, y)[c])));
            }
    EXPECT_LE(worst, 12);
    EXPECT_GT(decoded.At(160, 20)[0], 200);
    EXPECT_LT(decoded.At(160, 20)[1], 60);
    EXPECT_LT(decoded.At(160, 160)[0], 60);
    EXPECT_GT(decoded.At(160, 160)[1], 200);

    // Two saves into one memory streamer: the second JPEG follows the first.
    common::StrongHandle<varrow_misc::BinaryStreamerMemory> streamer(new varrow_misc::BinaryStreamerMemory());
    ASSERT_TRUE(shot->SaveToBuffer(streamer.Get()));
    const u32 first = streamer->Tell();
    ASSERT_TRUE(shot->SaveToBuffer(streamer.Get()));
    EXPECT_EQ(streamer->Tell(), 2 * first);
    const u8* contents = streamer->GetContents();
    ASSERT_NE(contents, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(contents), first), bytes);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(contents) + first, first), bytes);
    streamer->ReleaseContents(contents);

    // After Release nothing is captured or written.
    shot->Release();
    shot->Capture(source.Get());
    EXPECT_FALSE(shot->SaveToFile(("/raw/" + gfxtest::TempDir() + "/released.jpg").c_str()));
    EXPECT_NE(access((gfxtest::TempDir() + "/released.jpg").c_str(), F_OK), 0);
}

// A file that cannot be written (its folder is missing) says which and why,
// and nothing is written.
TEST_F(ScreenShotGl, AFileThatCannotBeWrittenSaysWhichAndWhy) {
    common::StrongHandle<plexa2d::GmOffscreen> source = Source(kH / 2);
    common::StrongHandle<kiln::ScreenShot> shot(new kiln::ScreenShot(kW, kH, 0.0f, 16));
    shot->Capture(source.Get());
    const std::string file = gfxtest::TempDir() + "/none/shot.jpg";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(shot->SaveToFile(("/raw/" + file).c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ScreenShot.SaveToFile: `" + file + "` not written: No such file or directory\n");
    EXPECT_NE(access(file.c_str(), F_OK), 0);
}

}  // namespace
