// The tile drawer's passes drawn by scripts on the OpenGL device at 320x180 in
// a pixel-fit view (one world unit a pixel, y up), read back and compared with
// pictures ImageMagick draws: ground objects from a flat-colour atlas, water of
// several levels with its foam, and a poison-gas quad at alpha 0.5.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "tests/gfx/gfx_test_util.h"

namespace {

namespace fs = std::filesystem;

constexpr int kW = 320, kH = 180;

// A world of 3 x 2 logical tiles (physical 0..9 across, 0..7 up; the margin's
// walls fill rows 0-1), a drawer, a pixel-fit view and the program pairs the
// game ships; the thread yields once to draw inside the probe's first frame.
const char kPrelude[] = R"(
global Programs = function(name, vectors) {
  local vp = K.NewVertexProgram(null);
  vp.Load("lib/kiln/cg/" + name + ".vpo");
  vp.RegisterMatrix("Mvp");
  foreach (v in vectors) { vp.RegisterVector4(v); }
  vp.Init();
  local fp = K.NewFragmentProgram(null);
  fp.Load("lib/kiln/cg/" + name + ".fpo");
  return { vp = vp, fp = fp };
};
global world = K.NewTileWorldPhysical(3, 2, 1);
global drawer = K.NewTileDrawerPhysical();
drawer.SetTileWorld(world);
global view = K.NewOrthoView();
view.SetViewFit(1);
yield();
K.BlendFunc("SRC_ALPHA", "ONE_MINUS_SRC_ALPHA");
view.Push();
)";

class TileRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gfxtest::HaveTool("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
        dir = fs::path(gfxtest::TempDir()) / "tiles";
        fs::create_directories(dir / "data-win32");
        std::error_code error;
        fs::create_directory_symlink(fs::path(TEST_SOURCE_DIR) / "game/data-win32/lib", dir / "data-win32/lib", error);
        fs::create_directory_symlink(fs::path(TEST_SOURCE_DIR) / "game/Shaders", dir / "Shaders", error);
        // Two flat 16x16 cells: red, then green.
        Convert("-size 32x16 xc:'#ff0000' -fill '#00ff00' -draw 'rectangle 16,0 31,15' -depth 8 data-win32/atlas.tga");
    }

    void Convert(const std::string& args) {
        ASSERT_EQ(std::system(("cd '" + dir.string() + "' && convert " + args).c_str()), 0) << args;
    }

    // Runs the scene and compares it with `draw` over a black picture; pixels
    // for which `ignore` (pixel column, row counted from the bottom) holds are
    // skipped. Returns the worst channel difference.
    template <class Ignore = bool (*)(int, int)>
    int Worst(const std::string& name, const std::string& script, const std::string& draw,
              Ignore ignore = [](int, int) { return false; }) {
        const fs::path scene = dir / (name + ".gm");
        std::ofstream(scene) << kPrelude << script << "view.Pop();\n";
        const std::string actualPath = (dir / (name + ".png")).string();
        const std::string expectedPath = (dir / (name + "_expected.png")).string();
        const std::string cmd = "cd '" + dir.string() + "' && SDL_VIDEODRIVER=offscreen " + TEST_BIN_DIR +
                                "/render_probe 'gm:" + scene.string() + "' '" + actualPath + "' " +
                                std::to_string(kW) + " " + std::to_string(kH);
        EXPECT_EQ(std::system(cmd.c_str()), 0) << name;
        Convert("-size " + std::to_string(kW) + "x" + std::to_string(kH) + " xc:black +antialias " + draw + " '" +
                expectedPath + "'");
        gfxtest::Image a, e;
        if (!gfxtest::Load(actualPath, &a) || !gfxtest::Load(expectedPath, &e) || a.w != e.w || a.h != e.h) return 255;
        int worst = 0;
        for (int y = 0; y < a.h; ++y)
            for (int x = 0; x < a.w; ++x) {
                if (ignore(x, a.h - 1 - y)) continue;
                for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(a.At(x, y)[c]) - int(e.At(x, y)[c])));
            }
        return worst;
    }

    // An ImageMagick rectangle of pixel columns x0..x1 and rows y0..y1 counted
    // from the bottom.
    static std::string Rect(const char* colour, int x0, int y0, int x1, int y1) {
        return std::string("-fill '") + colour + "' -draw 'rectangle " + std::to_string(x0) + "," +
               std::to_string(kH - 1 - y1) + " " + std::to_string(x1) + "," + std::to_string(kH - 1 - y0) + "' ";
    }

    fs::path dir;
};

TEST_F(TileRenderTest, SoilObjectsCoverTheirTilesWithTheirAtlasCell) {
    // Six soil objects fill the playable 3 x 2 logical tiles: world 32..127
    // across and 32..95 up; every variant of soil shows the red cell.
    const int worst = Worst("soil", R"(
local x;
local y;
for (y = 2; y <= 4; y += 2) { for (x = 2; x <= 6; x += 2) { world.SpawnTileObject(vector3(x, y, 0), g_TILE_TYPE_SOIL); } }
drawer.SetTexture(K.NewTexture(null, "atlas.tga"), 2, 1);
local v;
for (v = 0; v < 15; v += 1) { drawer.SetTextureFrame(g_TILE_TYPE_SOIL, v, 0, 0); }
local tiles = Programs("tile", {});
tiles.fp.RegisterTexture("Tex");
tiles.fp.Init();
tiles.fp.SetParamTexture(0, K.NewTexture(null, "atlas.tga"));
local program = K.NewShaderProgram(tiles.vp, tiles.fp);
drawer.GenerateVerticesInCamera(view);
program.Begin();
tiles.vp.SetModelViewAtIndex(0);
drawer.DrawTiles(0);
program.End();
)",
                            Rect("#ff0000", 32, 32, 127, 95));
    EXPECT_LE(worst, 2) << "images in " << dir;
}

TEST_F(TileRenderTest, WaterOfSeveralLevelsWithFoamOnItsSurface) {
    // On the margin's wall (row 1): tile 3 at level 15 (surface at 48, foam
    // from 43.2), tile 7 at level 4 (k = 0.4: surface at 38.4, foam from
    // 33.6), and a full column on tile 9 rows 2-3, whose upper tile stands on
    // water without collision bits: no surface, no foam. Rows are filled
    // where their centres lie inside.
    const int worst = Worst("water", R"(
world.AddWater(vector3(3, 2, 0), 15);
world.AddWater(vector3(7, 2, 0), 4);
world.SetWaterFull(vector3(9, 2, 0));
world.SetWaterFull(vector3(9, 3, 0));
local water = Programs("water", { "Time", "ViewportMapping" });
drawer.SetWaterVertexProgram(water.vp);
drawer.SetWaterFragmentProgram(water.fp);
local foam = Programs("foam", {});
drawer.SetWaterFoamVertexProgram(foam.vp);
drawer.SetWaterFoamFragmentProgram(foam.fp);
drawer.GenerateVerticesInCamera(view);
drawer.DrawWaters();
drawer.DrawWatersFoam();
)",
                            Rect("#2659d9", 48, 32, 63, 42) + Rect("#d9f2ff", 48, 43, 63, 47) +
                                Rect("#2659d9", 112, 32, 127, 33) + Rect("#d9f2ff", 112, 34, 127, 37) +
                                Rect("#2659d9", 144, 32, 159, 63));
    EXPECT_LE(worst, 2) << "images in " << dir;
}

// The wave table's entry of a tile: the tile world's integer hash of the
// counter, as a value in (0, 1].
float Hash(int32_t n) {
    const uint32_t u = uint32_t(n), m = u ^ (u << 13);
    const uint32_t v = (m * (m * m * 15731u + 789221u) - 771171059u) & 0x7FFFFFFFu;
    return ((1.0f - float(int32_t(v)) / 1073741824.0f) + 1.0f) * 0.5f;
}

TEST_F(TileRenderTest, FullPoisonGasIsHalfTransparent) {
    // Tile (5, 5) of a 10-tile-wide grid: wave entry 55, quad of one tile from
    // its nudged point, palette colour by its phase, alpha 0.5 over black.
    const int entry = 5 * 10 + 5;
    const float px = 80 + 32 * Hash(2 * entry + 2), py = 80 + 32 * Hash(2 * entry + 1);
    const double phase = 0.5 * std::sin(double(px + py)) + 0.5;
    static const int kPalette[5][3] = {{255, 255, 255}, {79, 235, 226}, {69, 204, 196}, {55, 230, 220}, {255, 255, 255}};
    const int* c = kPalette[int(float(phase) * 5) % 5];
    char colour[16];
    std::snprintf(colour, sizeof colour, "#%02x%02x%02x", (c[0] + 1) / 2, (c[1] + 1) / 2, (c[2] + 1) / 2);
    const int x0 = int(std::ceil(px - 0.5f)), y0 = int(std::ceil(py - 0.5f));
    const int x1 = int(std::ceil(px + 16 - 0.5f)) - 1, y1 = int(std::ceil(py + 16 - 0.5f)) - 1;
    const int worst = Worst("gas", R"(
world.SetPoisonGasFull(vector3(5, 5, 0));
local gas = Programs("gas", { "TimeTile" });
drawer.SetPoisonGasVertexProgram(gas.vp);
drawer.SetPoisonGasFragmentProgram(gas.fp);
drawer.GenerateVerticesInCamera(view);
drawer.DrawPoisonGases();
)",
                            Rect(colour, x0, y0, x1, y1));
    EXPECT_LE(worst, 3) << "images in " << dir;
}

}  // namespace
