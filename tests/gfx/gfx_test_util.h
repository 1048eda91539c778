// Shared helpers of the rendering tests: a scratch folder, tool checks, PNG
// loading, the comparison of a render_probe scene with an expected image, and
// the OpenGL device on an offscreen surface for the tests that use it directly.
#pragma once
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/gfx/gl/gl_device.h"
#include "engine/gfx/gl/gl_shader.h"
#include "engine/window/gl_surface.h"
#include "tests/common/scratch.h"
#include "tests/common/test_tools.h"

namespace gfxtest {

// A scratch folder of this test process, removed when it ends.
inline std::string TempDir() {
    static const std::string dir = testscratch::MakeFolder("gfx_test_");
    return dir;
}

inline bool HaveTool(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The shell words that run a command on a fresh X server of its own
// (testtools::XvfbRun), and whether the tools for that are installed.
inline std::string XvfbRun() { return testtools::XvfbRun(); }
inline bool HaveXvfb() { return HaveTool("Xvfb") && HaveTool("xauth"); }

// Links the game's data from the source tree into `dir`, data-win32 as a
// folder of its own, so that what the game writes there (screenshots) stays
// in `dir`.
inline void LinkGameData(const std::string& dir) {
    namespace fs = std::filesystem;
    const fs::path game = fs::path(TEST_SOURCE_DIR) / "game";
    for (const char* data : {"scripts", "Shaders", "Fonts", "Textures", "data-common"})
        if (!fs::exists(fs::path(dir) / data)) fs::create_directory_symlink(game / data, fs::path(dir) / data);
    fs::create_directories(fs::path(dir) / "data-win32");
    for (const auto& entry : fs::directory_iterator(game / "data-win32")) {
        if (entry.path().filename().string().rfind("pc_", 0) == 0) continue;
        std::error_code error;
        fs::create_symlink(entry.path(), fs::path(dir) / "data-win32" / entry.path().filename(), error);
    }
}

// The game's settings file in `dir`: a w x h window in the screen's top left
// corner.
inline void WriteWindowSettings(const std::string& dir, int w, int h) {
    std::ofstream(dir + "/Config.xml") << "<namespace Name=\"Graphics\">\n  <int WindowWidth=\"" << w
                                       << "\"/>\n  <int WindowHeight=\"" << h
                                       << "\"/>\n  <int WindowXPos=\"0\"/>\n  <int WindowYPos=\"0\"/>\n</namespace>\n";
}

// Starts the game (marrowbright `args`) in `dir` under Xvfb on a screen of
// `screen` ("WxH"), its settings and saves in `dir`; waits for its window,
// then takes `import` screenshots of the window into `shot` until the pixel
// (x, y) is neither black nor white (Xvfb's root starts white, a window not
// drawn yet is black; a loaded machine may take a while to draw the first
// frame on the CPU rasteriser), and stops the game. The waits end on those
// events; their limits only catch a game that never shows anything or never
// ends. The session's output, with a "[shot]" line for each step's outcome,
// goes to dir/xvfb.log, and to the test's output when the session fails.
inline bool ScreenshotGameUnderXvfb(const std::string& dir, const std::string& args, const std::string& screen,
                                    const std::string& shot, int x, int y) {
    const std::string game = std::string(TEST_BIN_DIR) + "/marrowbright";
    const std::string pixel = std::to_string(x) + "," + std::to_string(y);
    const std::string script = "cd " + dir + "; SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME=" + dir +
                               " XDG_DATA_HOME=" + dir + " " + game + " " + args +
                               " & pid=$!; i=0; end=$((SECONDS+100)); while [ $SECONDS -lt $end ]; do i=$((i+1)); sleep 0.2; "
                               "id=$(xwininfo -root -tree 2>/dev/null | grep \"Marrow Bright\" | head -1 | "
                               "awk \"{print \\$1}\"); [ -n \"$id\" ] && break; done; "
                               "echo \"[shot] window ${id:-never shown} after $i polls\"; "
                               "j=0; end=$((SECONDS+120)); while [ -n \"$id\" ] && [ $SECONDS -lt $end ]; do j=$((j+1)); sleep 0.5; "
                               "import -window $id " + shot + "; "
                               "c=$(convert " + shot + " -format \"%[pixel:p{" + pixel + "}]\" info:); "
                               "case $c in *gray\\(0\\)*|*black*|*white*|*gray\\(255\\)*) ;; *) break;; esac; done; "
                               "echo \"[shot] pixel " + pixel + " is $c after $j screenshots\"; "
                               "kill -TERM $pid; end=$((SECONDS+40)); while kill -0 $pid 2>/dev/null && [ $SECONDS -lt $end ]; do sleep 0.2; done; "
                               "if kill -0 $pid 2>/dev/null; then echo \"[shot] game still running after TERM: KILL\"; "
                               "kill -KILL $pid; fi; wait $pid; s=$?; echo \"[shot] game ended with status $s\"; exit $s";
    const std::string log = dir + "/xvfb.log";
    const std::string cmd = "timeout 280 " + XvfbRun() + "-s '-screen 0 " + screen + "x24 -wr' bash -c '" + script +
                            "' > " + log + " 2>&1";
    const int status = std::system(cmd.c_str());
    if (status != 0) {
        // The test's folder goes with it: the session's story goes to the test's output.
        std::ifstream in(log);
        std::cerr << "xvfb session ended with " << status << "; its log:\n" << in.rdbuf() << "\n";
    }
    return status == 0;
}

struct Image {
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;
    const unsigned char* At(int x, int y) const { return &rgba[(size_t(y) * w + x) * 4]; }
};

inline bool Load(const std::string& path, Image* out) {
    int n = 0;
    unsigned char* p = stbi_load(path.c_str(), &out->w, &out->h, &n, 4);
    if (!p) return false;
    out->rgba.assign(p, p + size_t(out->w) * out->h * 4);
    stbi_image_free(p);
    return true;
}

// Renders a probe scene of the given size into TempDir()/scene.png, in the
// given working folder (the test's own when empty).
inline bool RenderScene(const std::string& scene, int w, int h, Image* out, const std::string& workDir = "") {
    const std::string actual = TempDir() + "/" + scene + ".png";
    const std::string probe = std::string(TEST_BIN_DIR) + "/render_probe";
    const std::string cd = workDir.empty() ? "" : "cd '" + workDir + "' && ";
    const std::string cmd = cd + "SDL_VIDEODRIVER=offscreen " + probe + " " + scene + " " + actual + " " +
                            std::to_string(w) + " " + std::to_string(h);
    return std::system(cmd.c_str()) == 0 && Load(actual, out);
}

// Whether pixel (x, y) of `a` matches some pixel of `b` at most `reach`
// pixels away, per channel within `tolerance` (alpha too unless colourOnly).
inline bool MatchesNearby(const Image& a, const Image& b, int x, int y, int reach, int tolerance, bool colourOnly) {
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= b.w || ny >= b.h) continue;
            int worst = 0;
            for (int c = 0; c < (colourOnly ? 3 : 4); ++c)
                worst = std::max(worst, std::abs(int(a.At(x, y)[c]) - int(b.At(nx, ny)[c])));
            if (worst <= tolerance) return true;
        }
    return false;
}

// Renders a probe scene and compares it with an image ImageMagick drew, per
// channel within `tolerance` (alpha too unless `colourOnly`). With an
// `edgeReach`, a pixel that differs still passes when each picture has the
// other's colour within that many pixels (the two rasterise slanted edges and
// line ends by different rules). On a mismatch the actual and difference
// images are kept next to the expected one.
inline void ExpectSceneMatches(const std::string& scene, int w, int h, const std::string& convertArgs,
                               int tolerance, bool colourOnly = false, const std::string& workDir = "",
                               int edgeReach = 0) {
    if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
    const std::string expected = TempDir() + "/" + scene + "_expected.png";
    Image a, e;
    ASSERT_TRUE(RenderScene(scene, w, h, &a, workDir)) << scene;
    ASSERT_EQ(std::system(("convert " + convertArgs + " " + expected).c_str()), 0) << convertArgs;
    ASSERT_TRUE(Load(expected, &e));
    ASSERT_EQ(a.w, e.w);
    ASSERT_EQ(a.h, e.h);
    int worst = 0;
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x) {
            if (MatchesNearby(a, e, x, y, 0, tolerance, colourOnly)) continue;
            if (edgeReach > 0 && MatchesNearby(a, e, x, y, edgeReach, tolerance, colourOnly) &&
                MatchesNearby(e, a, x, y, edgeReach, tolerance, colourOnly))
                continue;
            for (int c = 0; c < (colourOnly ? 3 : 4); ++c)
                worst = std::max(worst, std::abs(int(a.At(x, y)[c]) - int(e.At(x, y)[c])));
        }
    if (worst > tolerance) {
        const std::string actual = TempDir() + "/" + scene + ".png";
        std::system(("compare " + actual + " " + expected + " " + TempDir() + "/" + scene + "_diff.png").c_str());
        ADD_FAILURE() << scene << ": channel difference " << worst << "; images kept in " << TempDir();
    }
}

// Runs `script` as a render_probe script scene of w x h pixels in `dir` (its
// files found there) and compares the frame, colour channels within
// `tolerance`, with the picture `convert` draws from `convertArgs` over a
// black w x h canvas in `dir`. The images stay in `dir` for a failure.
inline void ExpectScriptSceneMatches(const std::string& dir, const std::string& name, const std::string& script, int w,
                                     int h, const std::string& convertArgs, int tolerance) {
    const std::string scene = dir + "/" + name + ".gm";
    FILE* f = std::fopen(scene.c_str(), "wb");
    ASSERT_NE(f, nullptr) << scene;
    std::fwrite(script.data(), 1, script.size(), f);
    std::fclose(f);
    const std::string actualPath = dir + "/" + name + ".png";
    const std::string expectedPath = dir + "/" + name + "_expected.png";
    const std::string size = std::to_string(w) + " " + std::to_string(h);
    const std::string probe = std::string(TEST_BIN_DIR) + "/render_probe";
    ASSERT_EQ(std::system(("cd '" + dir + "' && SDL_VIDEODRIVER=offscreen " + probe + " 'gm:" + scene + "' '" +
                           actualPath + "' " + size)
                              .c_str()),
              0)
        << name;
    ASSERT_EQ(std::system(("cd '" + dir + "' && convert -size " + std::to_string(w) + "x" + std::to_string(h) +
                           " xc:black +antialias " + convertArgs + " '" + expectedPath + "'")
                              .c_str()),
              0)
        << convertArgs;
    Image a, e;
    ASSERT_TRUE(Load(actualPath, &a));
    ASSERT_TRUE(Load(expectedPath, &e));
    ASSERT_EQ(a.w, e.w);
    ASSERT_EQ(a.h, e.h);
    int worst = 0, wx = 0, wy = 0;
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x)
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(int(a.At(x, y)[c]) - int(e.At(x, y)[c]));
                if (d > worst) worst = d, wx = x, wy = y;
            }
    EXPECT_LE(worst, tolerance) << name << ": worst at " << wx << "," << wy << " (" << int(a.At(wx, wy)[0]) << " "
                                << int(a.At(wx, wy)[1]) << " " << int(a.At(wx, wy)[2]) << ", expected "
                                << int(e.At(wx, wy)[0]) << " " << int(e.At(wx, wy)[1]) << " "
                                << int(e.At(wx, wy)[2]) << "); images in " << dir;
}

// The OpenGL device on a 32x32 offscreen surface; skipped where no OpenGL 4.5
// context can be had.
class GlDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        orm::GlSurface_i* surface = orm::CreateOffscreenGlSurface(32, 32);
        if (!surface) GTEST_SKIP() << "no OpenGL 4.5 context here";
        orm::GfxDeviceDesc_s desc;
        desc.blendPoolSize = 1024;
        desc.depthStencilPoolSize = 1024;
        desc.display.vsyncInterval = 0;
        device = static_cast<orm::GlDevice_c*>(orm::GlDevice_c::Create(desc, surface));
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override { delete device; }

    static orm::GfxRef<orm::Shader_c> Compile(bool vertex, const char* text) {
        auto shader = orm::GfxRef<orm::Shader_c>::Adopt(new orm::GlShader_c(vertex));
        EXPECT_TRUE(shader->CompileSource(text, static_cast<u32>(std::strlen(text))));
        return shader;
    }
    // Two triangles over the whole target, positions only.
    orm::GfxRef<orm::VertexArray_c> FullScreenQuad() {
        using namespace orm;
        const VertexElementShort_s pos{kSemanticPosition, 0, kComponentFloat32, 3, 0};
        GfxRef<VertexDeclaration_c> declaration = device->GetVertexDeclaration(1, &pos);
        const float quad[] = {-1, 1, 0, 1, 1, 0, -1, -1, 0, -1, -1, 0, 1, 1, 0, 1, -1, 0};
        GfxBufferDesc_s vbd;
        vbd.Init(kBufferVertex, 0, sizeof(quad), quad);
        GfxRef<GfxBuffer_c> vb = device->CreateBuffer(vbd);
        GfxBuffer_c* buffers[1] = {vb.Get()};
        return device->CreateSingleStreamVertexArray(declaration.Get(), buffers, 1);
    }

    orm::GlDevice_c* device = nullptr;
};

}  // namespace gfxtest
