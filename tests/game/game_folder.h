// The shipped game in a scratch folder: its data linked in from game/ and a
// starter script, for tests that run the game as a player starts it.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/common/scratch.h"
#include "tests/common/test_tools.h"
#include "tests/gfx/gfx_test_util.h"

namespace gamefolder {

using gfxtest::HaveTool;

// A folder with the game's data linked in (data-win32 a folder of its own, for
// screenshots) and a starter script run.sh that runs the game with `args`.
inline std::string MakeGameFolder(const std::string& args) {
    namespace fs = std::filesystem;
    const fs::path dir = testscratch::MakeFolder("game_folder_");
    gfxtest::LinkGameData(dir.string());
    std::ofstream(dir / "run.sh") << "#!/bin/sh\nexec '" << TEST_BIN_DIR << "/marrowbright' " << args << "\n";
    fs::permissions(dir / "run.sh", fs::perms::owner_all);
    return dir.string();
}

// One word for the shell.
inline std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The shell command that finds every text on the screenshot `shot` as the
// debug GUI draws it (white misc-fixed 7x13 glyphs).
inline std::string ShowsTexts(const std::string& shot, std::initializer_list<const char*> texts) {
    std::string cmd = "python3 " + Quote(std::string(TEST_SOURCE_DIR) + "/tests/game/console/screen_text.py") + " " +
                      Quote(shot);
    for (const char* t : texts) cmd += " " + Quote(t);
    return cmd;
}

// The shell command that runs the folder's run.sh under a fresh X server with
// a 1280x720 screen and plays `steps` on it with run_game_under_x.sh (its
// output goes to dir/out.txt); `timeout` seconds bound the whole run.
inline std::string GameUnderXCommand(const std::string& dir, const std::vector<std::string>& steps, int timeout) {
    std::string cmd = "cd " + Quote(dir) + " && XDG_CONFIG_HOME=" + Quote(dir) + " XDG_DATA_HOME=" + Quote(dir) +
                      " SDL_AUDIODRIVER=dummy timeout " + std::to_string(timeout) + " " + testtools::XvfbRun() +
                      "-s '-screen 0 1280x720x24' env -u SDL_VIDEODRIVER sh " +
                      Quote(std::string(TEST_SOURCE_DIR) + "/tests/game/run_game_under_x.sh") + " " +
                      Quote(dir + "/run.sh") + " " + Quote(dir);
    for (const std::string& step : steps) cmd += " " + Quote(step);
    return cmd;
}

}  // namespace gamefolder
