// The shipped tile-world demo, run as the game from a scratch folder holding
// the game's data: headless with demo=1 it stops by itself and writes its
// screenshot and the world's snapshot; under Xvfb a click digs a soil tile and
// Escape quits. tiles/demo_frame.py checks the snapshot against the map picture
// and a frame against the one it draws of the snapshot. render_probe runs the
// game's start-up and frames (demo=1 keeps the boot script's moving pictures
// away, leaving the world, a picture and the title line) and reads its last
// presented frame back, at 16:9 and between bars; under Xvfb the game's window
// shows the same.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/game/game_folder.h"
#include "tests/gfx/gfx_test_util.h"

namespace {

namespace fs = std::filesystem;
using gamefolder::HaveTool;
using gamefolder::MakeGameFolder;

std::string Screenshot(const std::string& dir) {
    for (const auto& entry : fs::directory_iterator(fs::path(dir) / "data-win32"))
        if (entry.path().filename().string().rfind("pc_demo_", 0) == 0) return entry.path().string();
    return "";
}

// What the boot script draws over the world, at its place in the 1920x1080
// drawing space: the shipped picture stretched over a quad with
// K.DrawTexturedQuadTexture, and a line in the debug font with
// K.AudioDebugText. The engine draws the line when the frame is presented;
// the demo's own screenshot, asked for during the script pass, is read at that
// present and holds it too.
const char kPictureArgs[] = "--picture data-win32/Textures/boot_panel.tga 1600 40 1856 168";
const char kTitleArgs[] = "--title 'Fonts/Courier New_10.fnt' 40 40 "
                          "'Marrow Bright: a tile world. Click to dig, Escape quits.'";

// demo_frame.py's verdict on the frame `shot` (the demo's screenshot when
// empty), with or without the title line; its report goes to the test's
// output.
int CheckFrame(const std::string& dir, const std::string& dug = "", std::string shot = "", bool title = true) {
    const std::string overlay = std::string(kPictureArgs) + (title ? std::string(" ") + kTitleArgs : "");
    if (shot.empty()) shot = Screenshot(dir);
    const std::string cmd = "cd '" + dir + "' && python3 '" + TEST_SOURCE_DIR +
                            "/tests/game/tiles/demo_frame.py' demo_snapshot.bin data-common/maps/demo.png '" + shot +
                            "' expected.png " + dug + " " + overlay;
    return std::system(cmd.c_str());
}

// The game's frame as render_probe reads it back in a w x h window run in
// `dir`, kept as dir/frame.png.
bool ProbeGameFrame(const std::string& dir, int w, int h, gfxtest::Image* out) {
    const std::string cmd = "cd '" + dir + "' && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME='" +
                            dir + "' XDG_DATA_HOME='" + dir + "' timeout 240 '" + TEST_BIN_DIR +
                            "/render_probe' game frame.png " + std::to_string(w) + " " + std::to_string(h) +
                            " > probe.txt 2>&1";
    return std::system(cmd.c_str()) == 0 && gfxtest::Load(dir + "/frame.png", out);
}

// The largest colour difference of the rows [y0, y1) of two images.
int RowsDiffer(const gfxtest::Image& a, const gfxtest::Image& b, int y0, int y1) {
    int worst = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < a.w; ++x)
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(a.At(x, y)[c]) - int(b.At(x, y)[c])));
    return worst;
}

TEST(TileDemo, HeadlessDemoStopsAndWritesItsFrameAndSnapshot) {
    if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
    const std::string dir = MakeGameFolder("demo=1 demoTimeout=60");
    // A 1920x1080 window: the title line's glyphs at their own size.
    gfxtest::WriteWindowSettings(dir, 1920, 1080);
    const std::string cmd = "cd '" + dir + "' && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME='" +
                            dir + "' XDG_DATA_HOME='" + dir + "' timeout 240 ./run.sh > out.txt 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "see " << dir << "/out.txt";
    ASSERT_TRUE(fs::exists(fs::path(dir) / "demo_snapshot.bin"));
    ASSERT_NE(Screenshot(dir), "");
    EXPECT_EQ(CheckFrame(dir), 0) << "files in " << dir;
}

TEST(TileDemo, AClickDigsTheLakeWallAndEscapeQuits) {
    REQUIRE_GAME_UNDER_X(testtools::Convert());
    // The 800x450 window shows 1.6 world units a pixel: (430, 200) is world
    // (688, 400), inside the soil object at physical tile (42, 24), the top of
    // the lake's right wall. Each step waits for the game's line that shows the
    // one before it took effect; Escape is tapped (pressed and let go at once,
    // between two frames), and the game is given the time to end by itself.
    const std::string dir = MakeGameFolder("demo=1 demoTimeout=100000");
    const std::string cmd = "cd '" + dir + "' && XDG_CONFIG_HOME='" + dir + "' XDG_DATA_HOME='" + dir +
                            "' SDL_AUDIODRIVER=dummy timeout 200 " + testtools::XvfbRun() +
                            "-s '-screen 0 1280x720x24' env -u SDL_VIDEODRIVER sh '" + TEST_SOURCE_DIR +
                            "/tests/game/run_game_under_x.sh' '" + dir + "/run.sh' '" + dir +
                            "' 'until 120 tile demo: running' 'mousemove --window WINDOW 430 200' 'click 1' "
                            "'until 60 tile demo: dug tile' 'key Escape' 'exit 120'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "see " << dir << "/out.txt";
    // Only Escape makes the demo write its snapshot before the frame limit.
    ASSERT_TRUE(fs::exists(fs::path(dir) / "demo_snapshot.bin")) << "see " << dir << "/out.txt";
    // The 800x450 window shrinks the title line's glyphs, which the other
    // cases compare at their own size: its rows are painted over in the sky's
    // colour here, and the rest of the frame compared.
    const std::string untitled = dir + "/untitled.png";
    ASSERT_EQ(std::system(("convert '" + Screenshot(dir) + "' -fill 'rgb(115,179,242)' -draw 'rectangle 0,12 420,28' '" +
                           untitled + "'")
                              .c_str()),
              0);
    EXPECT_EQ(CheckFrame(dir, "42 24", untitled, false), 0) << "files in " << dir;
}

// The game's start-up and frames through render_probe: at 1920x1080 the
// frame is the demo's picture of its world with the shipped picture scaled
// into its rectangle by ImageMagick and the title line drawn over them from
// the font file; at 1920x1200 the same frame, 1088 rows high (the picture and
// the glyphs stretched with it), lies between black bars of 56 rows.
TEST(TileDemo, ProbeReadsTheGamesFrameBackWithAndWithoutBars) {
    if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick convert is not installed";
    const struct {
        int h, bar;
    } cases[] = {{1080, 0}, {1200, 56}};
    for (const auto& c : cases) {
        const std::string dir = MakeGameFolder("");
        gfxtest::Image frame;
        ASSERT_TRUE(ProbeGameFrame(dir, 1920, c.h, &frame)) << "see " << dir << "/probe.txt";
        ASSERT_EQ(frame.w, 1920);
        ASSERT_EQ(frame.h, c.h);
        gfxtest::Image black;
        black.w = frame.w;
        black.h = frame.h;
        black.rgba.assign(frame.rgba.size(), 0);
        EXPECT_EQ(RowsDiffer(frame, black, 0, c.bar), 0) << c.h;
        EXPECT_EQ(RowsDiffer(frame, black, c.h - c.bar, c.h), 0) << c.h;
        const std::string crop = "cd '" + dir + "' && convert frame.png -crop 1920x" +
                                 std::to_string(c.h - 2 * c.bar) + "+0+" + std::to_string(c.bar) +
                                 " +repage content.png";
        ASSERT_EQ(std::system(crop.c_str()), 0);
        EXPECT_EQ(CheckFrame(dir, "", dir + "/content.png"), 0) << c.h << ": files in " << dir;
    }
}

// Under Xvfb the game's 1920x1200 window (its size from the settings file)
// shows what render_probe read back at that size.
TEST(TileDemo, TheGameWindowUnderXvfbShowsTheProbedFrame) {
    REQUIRE_GAME_UNDER_X(testtools::Convert(), testtools::Import());
    const std::string dir = MakeGameFolder("");
    gfxtest::Image probed, shown;
    ASSERT_TRUE(ProbeGameFrame(dir, 1920, 1200, &probed)) << "see " << dir << "/probe.txt";
    gfxtest::WriteWindowSettings(dir, 1920, 1200);
    const std::string shot = dir + "/window.png";
    ASSERT_TRUE(gfxtest::ScreenshotGameUnderXvfb(dir, "demo=1 demoTimeout=100000", "2048x1280", shot, 960, 600))
        << "see " << dir << "/xvfb.log";
    ASSERT_TRUE(gfxtest::Load(shot, &shown));
    ASSERT_EQ(shown.w, 1920);
    ASSERT_EQ(shown.h, 1200);
    EXPECT_LE(RowsDiffer(shown, probed, 0, 1200), 3) << "files in " << dir;
}

}  // namespace
