// The console as a new player meets it: the shipped game started under a real
// X server as ./build.sh run starts it, PAUSE pressed, "help" typed and
// entered with xdotool; screenshots of the screen must show the boot line in
// the console and then help's list of command categories.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/game/game_folder.h"

namespace {

std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The shell command that finds the texts on the screenshot shot.png.
std::string ShowsTexts(std::initializer_list<const char*> texts) {
    std::string cmd = "python3 " + Quote(std::string(TEST_SOURCE_DIR) + "/tests/game/console/screen_text.py") +
                      " shot.png";
    for (const char* t : texts) cmd += " " + Quote(t);
    return cmd;
}

TEST(ConsoleEndToEnd, PauseOpensTheConsoleAndHelpListsTheCommands) {
    using gamefolder::HaveTool;
    if (!HaveTool("convert") || !HaveTool("import") || !HaveTool("xvfb-run") || !HaveTool("xdotool") ||
        !std::filesystem::exists("/usr/share/fonts/X11/misc/7x13-ISO8859-1.pcf.gz"))
        GTEST_SKIP() << "ImageMagick, xvfb-run, xdotool or xfonts-base missing";
    const std::string dir = gamefolder::MakeGameFolder("");
    const std::string boot = ShowsTexts({"Marrow Bright: press PAUSE for this console; type help for its commands."});
    const std::string help = ShowsTexts({"# help", "Commands by categories:", "- system"});
    // Keys are held until the game shows or reports what they did, so that a
    // slow frame cannot take both edges of a key at once. Return first waits
    // for the game's frames (its input report names MENU_SELECT).
    const std::string steps[] = {
        "until 120 Marrow Bright: scripts running",
        "keydown Return", "until 120 MENU_SELECT", "keyup Return",
        "keydown Pause", "shot 120 shot.png " + boot, "keyup Pause",
        "type --delay 50 help", "keydown Return", "shot 120 shot.png " + help, "keyup Return",
    };
    std::string cmd = "cd " + Quote(dir) + " && XDG_CONFIG_HOME=" + Quote(dir) + " XDG_DATA_HOME=" + Quote(dir) +
                      " SDL_AUDIODRIVER=dummy timeout 600 xvfb-run -a -n " + std::to_string(400 + getpid() % 20000) +
                      " -s '-screen 0 1280x720x24' env -u SDL_VIDEODRIVER sh " +
                      Quote(std::string(TEST_SOURCE_DIR) + "/tests/game/run_game_under_x.sh") + " " +
                      Quote(dir + "/run.sh") + " " + Quote(dir);
    for (const std::string& step : steps) cmd += " " + Quote(step);
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "see " << dir << "/out.txt";
    EXPECT_EQ(std::system(("cd " + Quote(dir) + " && " + help).c_str()), 0) << "see " << dir << "/shot.png";
}

}  // namespace
