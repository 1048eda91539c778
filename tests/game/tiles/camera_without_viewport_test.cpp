// The game headless on the offscreen OpenGL device, with a boot script that
// draws its tile world through a camera before giving the camera a viewport:
// a new view has no width (NaN left and right), and after SetViewX no height.
// The drawer draws nothing for such a view and the game goes on.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/game/game_folder.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(CameraWithoutViewport, TheGameDrawsNothingThroughItAndGoesOn) {
    const fs::path dir = testscratch::MakeFolder("camera_viewport_");
    ASSERT_FALSE(dir.empty());
    fs::create_directories(dir / "scripts");
    std::ofstream(dir / "scripts/modules.gm") << "local w = K.NewTileWorldPhysical(8, 8, 1);\n"
                                                 "w.SpawnTileObject(vector3(4, 4, 0), g_TILE_TYPE_STONE);\n"
                                                 "local d = K.NewTileDrawerPhysical();\n"
                                                 "d.SetTileWorld(w);\n"
                                                 "local v = K.NewOrthoView();\n"
                                                 "d.GenerateVerticesInCamera(v);\n"
                                                 "d.DrawTiles(0);\n"
                                                 "yield();\n"
                                                 "v.SetViewX(100.0, vector3(0, 0, 0));\n"
                                                 "d.GenerateVerticesInCamera(v);\n"
                                                 "d.GenerateGridVerticesInCamera(v);\n"
                                                 "d.DrawTiles(0);\n"
                                                 "d.DrawGrids();\n"
                                                 "yield();\n"
                                                 "print(\"drawn\");\n"
                                                 "K.Exit();\n";
    gfxtest::LinkGameData(dir.string());
    // A generous bound for a loaded machine; the game ends at once when the
    // script is done.
    const std::string quoted = gamefolder::Quote(dir.string());
    const std::string cmd = "cd " + quoted + " && XDG_CONFIG_HOME=" + quoted + " XDG_DATA_HOME=" + quoted +
                            " SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout 120 '" + TEST_BIN_DIR +
                            "/marrowbright' > out.txt 2> err.txt";
    const int status = std::system(cmd.c_str());
    const std::string err = ReadFile(dir / "err.txt");
    ASSERT_TRUE(WIFEXITED(status)) << err;
    EXPECT_EQ(WEXITSTATUS(status), 0) << err;
    EXPECT_NE(err.find("drawn"), std::string::npos) << err;
    EXPECT_NE(err.find("TileDrawerPhysical.GenerateVerticesInCamera draws nothing: the view's corners"),
              std::string::npos)
        << err;
}

}  // namespace
