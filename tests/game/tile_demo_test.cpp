// The shipped tile-world demo, run as the game from a scratch folder holding
// the game's data: headless with demo=1 it stops by itself and writes its
// screenshot and the world's snapshot; under Xvfb a click digs a soil tile and
// Escape quits. tiles/demo_frame.py checks the snapshot against the map picture
// and the screenshot against the frame it draws of the snapshot.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/game/game_folder.h"

namespace {

namespace fs = std::filesystem;

using gamefolder::HaveTool;
using gamefolder::MakeGameFolder;

std::string Screenshot(const std::string& dir) {
    for (const auto& entry : fs::directory_iterator(fs::path(dir) / "data-win32"))
        if (entry.path().filename().string().rfind("pc_demo_", 0) == 0) return entry.path().string();
    return "";
}

// demo_frame.py's verdict (its report goes to the test's output).
int CheckFrame(const std::string& dir, const std::string& dug = "") {
    const std::string cmd = "cd '" + dir + "' && python3 '" + TEST_SOURCE_DIR +
                            "/tests/game/tiles/demo_frame.py' demo_snapshot.bin data-common/maps/demo.png '" +
                            Screenshot(dir) + "' expected.png " + dug;
    return std::system(cmd.c_str());
}

TEST(TileDemo, HeadlessDemoStopsAndWritesItsFrameAndSnapshot) {
    if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
    const std::string dir = MakeGameFolder("demo=1 demoTimeout=60");
    const std::string cmd = "cd '" + dir + "' && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME='" +
                            dir + "' XDG_DATA_HOME='" + dir + "' timeout 240 ./run.sh > out.txt 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "see " << dir << "/out.txt";
    ASSERT_TRUE(fs::exists(fs::path(dir) / "demo_snapshot.bin"));
    ASSERT_NE(Screenshot(dir), "");
    EXPECT_EQ(CheckFrame(dir), 0) << "files in " << dir;
}

TEST(TileDemo, AClickDigsTheLakeWallAndEscapeQuits) {
    if (!HaveTool("convert") || !HaveTool("xvfb-run") || !HaveTool("xdotool"))
        GTEST_SKIP() << "ImageMagick, xvfb-run or xdotool missing";
    // The 800x450 window shows 1.6 world units a pixel: (430, 200) is world
    // (688, 400), inside the soil object at physical tile (42, 24), the top of
    // the lake's right wall.
    const std::string dir = MakeGameFolder("demo=1 demoTimeout=100000");
    const std::string cmd = "cd '" + dir + "' && XDG_CONFIG_HOME='" + dir + "' XDG_DATA_HOME='" + dir +
                            "' SDL_AUDIODRIVER=dummy timeout 200 xvfb-run -a -n " +
                            std::to_string(300 + getpid() % 20000) +
                            " -s '-screen 0 1280x720x24' env -u SDL_VIDEODRIVER sh '" + TEST_SOURCE_DIR +
                            "/tests/game/run_game_under_x.sh' '" + dir + "/run.sh' '" + dir +
                            "' 'sleep 1' 'mousemove --window WINDOW 430 200' 'sleep 0.5' 'click 1' 'sleep 1' "
                            "'keydown Escape' 'sleep 0.3' 'keyup Escape' 'sleep 3'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "see " << dir << "/out.txt";
    ASSERT_TRUE(fs::exists(fs::path(dir) / "demo_snapshot.bin")) << "see " << dir << "/out.txt";
    EXPECT_EQ(CheckFrame(dir, "42 24"), 0) << "files in " << dir;
}

}  // namespace
