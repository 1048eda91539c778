// The console as a new player meets it: the shipped game started under a real
// X server as ./build.sh run starts it, PAUSE pressed, "help" typed and
// entered with xdotool; screenshots of the screen must show the boot line in
// the console and then help's list of command categories. A line with
// shifted symbols typed and entered comes back exactly as typed, and typing in
// the open console plays no part of the game: no action of the default
// layouts fires (the game reports each one) and INTERACT's picture (E) is not
// written. A debug GUI text field made by script takes the same line. A boot
// script that never binds or draws the frame still shows the console PAUSE
// opens, also after F5 has lifted the halt of a script error that ended it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/game/game_folder.h"

namespace {

using gamefolder::Quote;

constexpr char kLine[] = "Hello, World! 1+1=2 (ok)?";

// The lines of the game's output that hold `text`.
std::vector<std::string> LinesWith(const std::string& dir, const std::string& text) {
    std::ifstream in(dir + "/out.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (line.find(text) != std::string::npos) lines.push_back(line);
    return lines;
}


TEST(ConsoleEndToEnd, PauseOpensTheConsoleTypedLinesComeBackAndPlayNoGame) {
    using gamefolder::ShowsTexts;
    REQUIRE_GAME_UNDER_X(testtools::Convert(), testtools::Import(), testtools::XFonts());
    const std::string dir = gamefolder::MakeGameFolder("");
    const std::string boot =
        ShowsTexts("shot.png", {"Marrow Bright: press PAUSE for this console; type help for its commands."});
    const std::string help = ShowsTexts("shot.png", {"# help", "Commands by categories:", "- system"});
    const std::string echo = ShowsTexts("shot.png", {(std::string("# ") + kLine).c_str()});
    // Keys are held until the game shows or reports what they did, so that a
    // slow frame cannot take both edges of a key at once. Return first waits
    // for the game's frames (its input report names MENU_SELECT).
    const std::vector<std::string> steps = {
        "until 120 Marrow Bright: scripts running",
        "keydown Return", "until 120 MENU_SELECT", "keyup Return",
        "keydown Pause", "shot 120 shot.png " + boot, "keyup Pause",
        "type --delay 50 help", "keydown Return", "shot 120 shot.png " + help, "keyup Return",
        std::string("text ") + kLine, "key Return", "shot 120 shot.png " + echo,
    };
    const std::string cmd = gamefolder::GameUnderXCommand(dir, steps, 600);
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "see " << dir << "/out.txt";
    EXPECT_EQ(std::system(("cd " + Quote(dir) + " && " + echo).c_str()), 0) << "see " << dir << "/shot.png";
    // Only the Return before the console was opened reached the game.
    EXPECT_EQ(LinesWith(dir, "controller 0: "), std::vector<std::string>{"controller 0: MENU_SELECT"})
        << "see " << dir << "/out.txt";
    EXPECT_FALSE(std::filesystem::exists(dir + "/data-win32/screenshot.jpg"));
}

TEST(ConsoleEndToEnd, ADebugGuiTextFieldTakesTheTypedLine) {
    REQUIRE_GAME_UNDER_X(testtools::Convert(), testtools::Import(), testtools::XFonts());
    // The game's data with a boot script of the test's own: a window with a
    // text field that F9 gives the keyboard, and a report of the actions of
    // player 0's keyboard layout.
    namespace fs = std::filesystem;
    const fs::path dir = testscratch::MakeFolder("text_field_");
    fs::create_directories(dir / "scripts");
    std::ofstream(dir / "scripts/modules.gm") << R"(
K.SetGMConsole(1);
K.ConfigureCouchCoopControls("KEYBOARDMOUSE", 1);
global Field = { text = "" };
global FieldWindow = K.NewLayout(40, 120, 540, 80, Field, function() {
  local t = K.MOTTLEInputText(.text, "field", 0, 0, 400, 1, 0, "F9");
  if (t != .text) { .text = t; print("field [" + t + "]"); }
});
thread(function() {
  local names = { "MENU_UP", "MENU_DOWN", "MENU_LEFT", "MENU_RIGHT", "MENU_SELECT", "MENU_CANCEL", "JUMP",
                  "INTERACT", "SPRINT", "MELEE", "PAUSE_UNPAUSE", "MOVE_UD_NEG", "MOVE_UD_POS", "MOVE_LR_NEG",
                  "MOVE_LR_POS" };
  local c = K.NewController(0);
  local downs = 0;
  print("ready");
  while (true) {
    foreach (name in names) { if (c.Pressed(name)) { print("action " + name); } }
    if (K.KeyboardAnyPressed()) { downs += 1; print("key down " + downs); }
    yield();
  }
});
)";
    gfxtest::LinkGameData(dir.string());
    std::ofstream(dir / "run.sh") << "#!/bin/sh\nexec '" << TEST_BIN_DIR << "/marrowbright'\n";
    fs::permissions(dir / "run.sh", fs::perms::owner_all);
    const std::vector<std::string> steps = {
        "until 120 ready", "key Return", "until 120 action MENU_SELECT",
        // The field has the keyboard from the frame after F9's: the typing
        // waits for the frame that saw F9 (while the field has the keyboard,
        // no key counts as down for the game).
        "key F9", "until 120 key down 2", std::string("text ") + kLine, "key Return", "until 120 field [",
    };
    ASSERT_EQ(std::system(gamefolder::GameUnderXCommand(dir.string(), steps, 400).c_str()), 0)
        << "see " << dir << "/out.txt";
    EXPECT_EQ(LinesWith(dir.string(), "field ["), std::vector<std::string>{std::string("field [") + kLine + "]"})
        << "see " << dir << "/out.txt";
    EXPECT_EQ(LinesWith(dir.string(), "action "), std::vector<std::string>{"action MENU_SELECT"})
        << "see " << dir << "/out.txt";
}

TEST(ConsoleEndToEnd, TheConsoleShowsOverAFrameNoScriptBinds) {
    REQUIRE_GAME_UNDER_X(testtools::Convert(), testtools::Import(), testtools::XFonts());
    // The boot script draws nothing; Escape raises a script error, which ends
    // it (the only thread) and halts the debugger.
    namespace fs = std::filesystem;
    const fs::path dir = testscratch::MakeFolder("console_unbound_");
    fs::create_directories(dir / "scripts");
    std::ofstream(dir / "scripts/modules.gm") << R"(
K.SetGMConsole(1);
KDebug.ConsolePrint("boot", "nothing binds this frame");
print("ready");
while (true) {
  if (KInput.UnmappedKeyboardPressed(g_UNMAPPED_KEYBOARD_ESCAPE)) { print("got " + "escape"); local t = null; print(t.x); }
  yield();
}
)";
    gfxtest::LinkGameData(dir.string());
    std::ofstream(dir / "run.sh") << "#!/bin/sh\nexec '" << TEST_BIN_DIR << "/marrowbright'\n";
    fs::permissions(dir / "run.sh", fs::perms::owner_all);
    // The console's line, in the 800x450 window (the console's own input row
    // lies beyond its right edge).
    const std::string shown = gamefolder::ShowsTexts("shot.png", {"nothing binds this frame"});
    const std::string open = gamefolder::ShowsTexts("open.png", {"nothing binds this frame"});
    const std::vector<std::string> steps = {
        "until 120 ready",
        // PAUSE opens the console over a frame that nothing bound; PAUSE closes it.
        "keydown Pause", "shot 120 shot.png " + shown, "keyup Pause",
        "keydown Pause", "shot 120 shot.png ! " + shown, "keyup Pause",
        // The error halts; F5 lifts the halt and closes the console; PAUSE
        // opens it again over the frame the ended script no longer draws.
        "keydown Escape", "until 120 <NoExceptionText>", "keyup Escape",
        "keydown F5", "shot 120 shot.png ! " + shown, "keyup F5",
        "keydown Pause", "shot 120 open.png " + open, "keyup Pause",
    };
    ASSERT_EQ(std::system(gamefolder::GameUnderXCommand(dir.string(), steps, 600).c_str()), 0)
        << "see " << dir << "/out.txt";
    EXPECT_EQ(LinesWith(dir.string(), "got escape"), std::vector<std::string>{"got escape"})
        << "see " << dir << "/out.txt";
    EXPECT_EQ(std::system(("cd " + Quote(dir.string()) + " && " + open).c_str()), 0) << "see " << dir << "/open.png";
}

}  // namespace
