// Particles drawn by scripts on the OpenGL device with the particle programs
// the game ships (lib/varrow_display/cg/particle.vpo and .fpo through a
// Shader), in render_probe's 240x90 pixel space with y up, read back. In
// ImageMagick's coordinates a pixel's centre is its integer position and rows
// count from the top: script point (x, y) is (x - 0.5, 89.5 - y) there.
#include <filesystem>
#include <fstream>

#include "tests/gfx/gfx_test_util.h"

namespace {

namespace fs = std::filesystem;

// The Shader of the shipped pair with an opaque white texture in slot 0, and
// an emitter whose particles keep their start values (no variance, no update).
// The thread yields once so that it draws inside the probe's first frame.
const char kPrelude[] = R"(
global shader = K.NewShader(null, "lib/varrow_display/cg/particle");
shader.LoadImage(0, "/apphome/Textures/White.dds");
global emitter = K.NewParticleEmitterBasic(64);
emitter.SetRotStartVariance(0.0);
emitter.SetLifeSpanVariance(0.0);
emitter.SetLifeSpan(10.0);
emitter.SetAlphaEnd(1.0);
yield();
)";

class ParticleRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(gfxtest::TempDir()) / "particles";
        fs::create_directories(dir / "data-win32");
        std::error_code error;
        for (const char* data : {"lib", "Textures"})
            fs::create_directory_symlink(fs::path(TEST_SOURCE_DIR) / "game/data-win32" / data, dir / "data-win32" / data,
                                         error);
        for (const char* data : {"Shaders", "Textures"})
            fs::create_directory_symlink(fs::path(TEST_SOURCE_DIR) / "game" / data, dir / data, error);
    }

    std::string Write(const std::string& name, const std::string& script) {
        std::ofstream(dir / (name + ".gm")) << kPrelude << script;
        return "gm:" + name + ".gm";
    }

    fs::path dir;
};

TEST_F(ParticleRenderTest, QuadsAreScaledAndTurnedAboutTheirCentres) {
    // Three 40x20 particles: unturned at (40, 45), a quarter turn at
    // (120, 45) (20 wide, 40 high), and an eighth turn at (200, 45), whose
    // long side rises to the right in this y-up space.
    const std::string scene = Write("turned", R"(
emitter.SetScaleStart(vector3(40.0, 20.0, 0));
emitter.SetScaleEnd(vector3(40.0, 20.0, 0));
local Place = function(x, rotation, colour) {
  emitter.SetRotStart(rotation);
  emitter.SetColorStart(colour);
  emitter.SetColorEnd(colour);
  emitter.Emit(1, {pos = vector3(x, 45.0, 0), dimen = 0});
};
Place(40.0, 0.0, vector3(1.0, 0.0, 0.0));
Place(120.0, 1.5707964, vector3(0.0, 1.0, 0.0));
Place(200.0, 0.78539819, vector3(0.0, 0.0, 1.0));
shader.Bind();
emitter.Draw();
shader.Unbind();
print(emitter.GetNumParticlesRendered());
)");
    gfxtest::ExpectSceneMatches(scene, 240, 90,
                                "-size 240x90 xc:black +antialias "
                                "-fill '#ff0000' -draw 'rectangle 20,35 59,54' "
                                "-fill '#00ff00' -draw 'rectangle 110,25 129,64' "
                                "-fill '#0000ff' -draw 'polygon 192.43,65.71 220.71,37.43 206.57,23.29 178.29,51.57'",
                                1, true, dir.string(), 1);
}

TEST_F(ParticleRenderTest, ABurstLightsPixels) {
    // Sixty particles of the emitter's defaults (20 units, red turning blue,
    // flying out at 150 units a second) with the particle picture the game
    // ships, drawn after a few updates.
    const std::string scene = Write("burst", R"(
shader.LoadImage(0, "Textures/particle.tga");
local e = K.NewParticleEmitterBasic();
e.Emit(60, {pos = vector3(120.0, 45.0, 0), dimen = vector3(10.0, 10.0, 0)});
local i;
for (i = 0; i < 5; i += 1) { e.Update(0.017); }
shader.Bind();
e.Draw();
shader.Unbind();
print(e.GetNumParticlesRendered());
)");
    gfxtest::Image image;
    ASSERT_TRUE(gfxtest::RenderScene(scene, 240, 90, &image, dir.string()));
    int lit = 0;
    for (int y = 0; y < image.h; ++y)
        for (int x = 0; x < image.w; ++x) lit += image.At(x, y)[0] + image.At(x, y)[1] + image.At(x, y)[2] > 0;
    // The burst covers some 40 units around its centre at least.
    EXPECT_GT(lit, 1000);
    EXPECT_EQ(image.At(2, 2)[0] + image.At(2, 2)[1] + image.At(2, 2)[2], 0) << "the corner stays clear";
}

}  // namespace
