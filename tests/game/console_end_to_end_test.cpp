// The console as a new player meets it: the shipped game started under a real
// X server as ./build.sh run starts it, PAUSE pressed, "help" typed and
// entered with xdotool; screenshots of the screen must show the boot line in
// the console and then help's list of command categories.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/game/game_folder.h"

namespace {

TEST(ConsoleEndToEnd, PauseOpensTheConsoleAndHelpListsTheCommands) {
    using gamefolder::HaveTool;
    using gamefolder::Quote;
    using gamefolder::ShowsTexts;
    if (!HaveTool("convert") || !HaveTool("import") || !HaveTool("xvfb-run") || !HaveTool("xdotool") ||
        !std::filesystem::exists("/usr/share/fonts/X11/misc/7x13-ISO8859-1.pcf.gz"))
        GTEST_SKIP() << "ImageMagick, xvfb-run, xdotool or xfonts-base missing";
    const std::string dir = gamefolder::MakeGameFolder("");
    const std::string boot =
        ShowsTexts("shot.png", {"Marrow Bright: press PAUSE for this console; type help for its commands."});
    const std::string help = ShowsTexts("shot.png", {"# help", "Commands by categories:", "- system"});
    // Keys are held until the game shows or reports what they did, so that a
    // slow frame cannot take both edges of a key at once. Return first waits
    // for the game's frames (its input report names MENU_SELECT).
    const std::vector<std::string> steps = {
        "until 120 Marrow Bright: scripts running",
        "keydown Return", "until 120 MENU_SELECT", "keyup Return",
        "keydown Pause", "shot 120 shot.png " + boot, "keyup Pause",
        "type --delay 50 help", "keydown Return", "shot 120 shot.png " + help, "keyup Return",
    };
    const std::string cmd = gamefolder::GameUnderXCommand(dir, steps, 600);
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "see " << dir << "/out.txt";
    EXPECT_EQ(std::system(("cd " + Quote(dir) + " && " + help).c_str()), 0) << "see " << dir << "/shot.png";
}

}  // namespace
