// Shared helpers of the rendering tests: a scratch folder, tool checks, PNG
// loading and the comparison of a render_probe scene with an expected image.
#pragma once
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace gfxtest {

inline std::string TempDir() {
    static std::string dir = [] {
        char t[] = "/tmp/gfx_test_XXXXXX";
        return std::string(mkdtemp(t));
    }();
    return dir;
}

inline bool HaveTool(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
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

// Renders a probe scene of the given size into TempDir()/scene.png.
inline bool RenderScene(const std::string& scene, int w, int h, Image* out) {
    const std::string actual = TempDir() + "/" + scene + ".png";
    const std::string probe = std::string(TEST_BIN_DIR) + "/render_probe";
    const std::string cmd = "SDL_VIDEODRIVER=offscreen " + probe + " " + scene + " " + actual + " " +
                            std::to_string(w) + " " + std::to_string(h);
    return std::system(cmd.c_str()) == 0 && Load(actual, out);
}

// Renders a probe scene and compares it with an image ImageMagick drew, per
// channel within `tolerance`. On a mismatch the actual and difference images
// are kept next to the expected one.
inline void ExpectSceneMatches(const std::string& scene, int w, int h, const std::string& convertArgs,
                               int tolerance) {
    if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
    const std::string expected = TempDir() + "/" + scene + "_expected.png";
    Image a, e;
    ASSERT_TRUE(RenderScene(scene, w, h, &a)) << scene;
    ASSERT_EQ(std::system(("convert " + convertArgs + " " + expected).c_str()), 0) << convertArgs;
    ASSERT_TRUE(Load(expected, &e));
    ASSERT_EQ(a.w, e.w);
    ASSERT_EQ(a.h, e.h);
    int worst = 0;
    for (size_t i = 0; i < a.rgba.size(); ++i) worst = std::max(worst, std::abs(int(a.rgba[i]) - int(e.rgba[i])));
    if (worst > tolerance) {
        const std::string actual = TempDir() + "/" + scene + ".png";
        std::system(("compare " + actual + " " + expected + " " + TempDir() + "/" + scene + "_diff.png").c_str());
        ADD_FAILURE() << scene << ": channel difference " << worst << "; images kept in " << TempDir();
    }
}

}  // namespace gfxtest
