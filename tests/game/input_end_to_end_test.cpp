// The game under a real X server (Xvfb), driven by xdotool: keys and
// mouse reach the scripts' input functions as a player's would.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/test_tools.h"

namespace {

std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs the game in a folder whose scripts/modules.gm is `boot` under a fresh X
// server, with the xdotool steps of run_game_under_x.sh; returns the lines the
// game wrote.
std::vector<std::string> RunGameUnderX(const std::string& boot, const std::vector<std::string>& steps) {
    std::string t = (std::filesystem::temp_directory_path() / "input_e2e_XXXXXX").string();
    const std::string dir = mkdtemp(t.data());
    std::system(("mkdir -p " + dir + "/scripts").c_str());
    std::ofstream(dir + "/scripts/modules.gm") << boot;
    std::string cmd = "cd " + dir + " && XDG_CONFIG_HOME=" + dir + " XDG_DATA_HOME=" + dir +
                      " SDL_AUDIODRIVER=dummy timeout 400 " + testtools::XvfbRun() +
                      "-s '-screen 0 1280x720x24' env -u SDL_VIDEODRIVER sh " +
                      Quote(std::string(TEST_SOURCE_DIR) + "/tests/game/run_game_under_x.sh") + " " +
                      Quote(std::string(TEST_BIN_DIR) + "/marrowbright") + " " + Quote(dir);
    for (const std::string& step : steps) cmd += " " + Quote(step);
    const int status = std::system(cmd.c_str());
    std::string reason;
    std::getline(std::ifstream(dir + "/harness.txt"), reason);
    // Without the keyboard focus no step can reach the game: that is the
    // failure, not whatever the steps then missed.
    if (!reason.empty()) ADD_FAILURE() << reason;
    EXPECT_EQ(status, 0) << cmd;
    std::ifstream in(dir + "/out.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::system(("rm -rf " + dir).c_str());
    return lines;
}

// Every case runs the game under X: the harness's tools come first.
class InputEndToEnd : public ::testing::Test {
protected:
    void SetUp() override { REQUIRE_GAME_UNDER_X(); }
};

std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

TEST_F(InputEndToEnd, TypedKeysReachTheUnmappedKeyboardFunctions) {
    const std::string boot = R"(
thread(function() {
  print("ready");
  while (true) {
    local p = KInput.UnmappedKeyboardPressed(g_UNMAPPED_KEYBOARD_W);
    local d = KInput.UnmappedKeyboardDown(g_UNMAPPED_KEYBOARD_W);
    local t = KInput.UnmappedKeyboardPressedPrintableAscii();
    if (p || d || t != "") { print("W pressed " + p + " down " + d + " text [" + t + "]"); }
    yield();
  }
});
)";
    // Each key is held until the game has reported it (w for two frames), so
    // that a slow frame cannot miss a key nor take both of its edges at once.
    // Shift+1 is tapped: the layout's "!", not "1".
    const auto lines = RunGameUnderX(boot, {"until 120 ready", "keydown w", "count 60 2 down 1", "keyup w",
                                            "keydown shift", "sleep 0.1", "keydown a", "until 60 [A]", "keyup a",
                                            "keyup shift", "key shift+1", "until 60 [!]"});
    int pressed = 0, down = 0;
    std::vector<std::string> texts;
    for (const std::string& l : lines) {
        if (l.rfind("W pressed ", 0) != 0) continue;
        pressed += l.find("pressed 1") != std::string::npos;
        down += l.find("down 1") != std::string::npos;
        const size_t open = l.find('['), close = l.rfind(']');
        if (close > open + 1) texts.push_back(l.substr(open + 1, close - open - 1));
    }
    EXPECT_EQ(pressed, 1) << Joined(lines);
    EXPECT_GT(down, 1) << Joined(lines);
    EXPECT_EQ(texts, (std::vector<std::string>{"w", "A", "!"})) << Joined(lines);
}

// Taps quicker than the frame (20 frames a second here) are each a press: the
// device reports them one after another over the following frames.
TEST_F(InputEndToEnd, EveryTapCountsWhileTheFrameTakes50Ms) {
    const std::string boot = R"(
K.SetMaxFPS(20);
thread(function() {
  local taps = 0;
  print("ready");
  while (true) {
    if (KInput.UnmappedKeyboardPressed(g_UNMAPPED_KEYBOARD_E)) { taps += 1; print("taps " + taps); }
    if (KInput.UnmappedKeyboardPressed(g_UNMAPPED_KEYBOARD_Q)) { print("then Q after " + taps); }
    yield();
  }
});
)";
    // Q comes after every tap of E, so its line shows that all of them were
    // read.
    std::string fifty = "key --delay 20";
    for (int i = 0; i < 50; ++i) fifty += " e";
    const auto lines = RunGameUnderX(boot, {"until 120 ready", fifty, fifty, "key q", "until 180 then Q after"});
    std::vector<std::string> taps;
    std::string after;
    for (const std::string& l : lines) {
        if (l.rfind("taps ", 0) == 0) taps.push_back(l);
        if (l.rfind("then Q after ", 0) == 0) after = l;
    }
    EXPECT_EQ(taps.size(), 100u) << Joined(lines);
    EXPECT_EQ(after, "then Q after 100") << Joined(lines);
}

TEST_F(InputEndToEnd, TypedKeyReachesAControllerAction) {
    const std::string boot = R"(
K.ConfigureCouchCoopControls("KEYBOARDMOUSE", 1);
thread(function() {
  local c = K.NewController(0);
  print("ready");
  while (true) {
    local p = c.Pressed("MOVE_UD_NEG");
    local d = c.Down("MOVE_UD_NEG");
    local r = c.Release("MOVE_UD_NEG");
    if (p || d || r) { print("MOVE_UD_NEG pressed " + p + " down " + d + " released " + r); }
    yield();
  }
});
)";
    const auto lines = RunGameUnderX(boot, {"until 120 ready", "keydown w", "count 60 2 down 1", "keyup w",
                                            "until 60 released 1"});
    int pressed = 0, down = 0, released = 0;
    for (const std::string& l : lines) {
        if (l.rfind("MOVE_UD_NEG ", 0) != 0) continue;
        pressed += l.find("pressed 1") != std::string::npos;
        down += l.find("down 1") != std::string::npos;
        released += l.find("released 1") != std::string::npos;
    }
    EXPECT_EQ(pressed, 1) << Joined(lines);
    EXPECT_GT(down, 1) << Joined(lines);
    EXPECT_EQ(released, 1) << Joined(lines);
}

// The overall-screen family takes g_MOUSE_BUTTON_* numbers and the plain one
// names; each takes the other's kind without a word and never reads it pressed.
TEST_F(InputEndToEnd, MouseReachesTheOverallScreenFunctions) {
    const std::string boot = R"(
thread(function() {
  while (true) {
    local p = KInput.OverallScreenMouseButtonPressed(g_MOUSE_BUTTON_LEFT);
    local s = KInput.OverallScreenMouseRawScroll();
    local named = KInput.OverallScreenMouseButtonPressed("LEFT") + KInput.OverallScreenMouseButtonDown("LEFT");
    local numbered = KInput.MouseButtonPressed(g_MOUSE_BUTTON_LEFT) + KInput.MouseButtonDown(g_MOUSE_BUTTON_LEFT);
    print("mouse " + KInput.OverallScreenMousePosX() + " " + KInput.OverallScreenMousePosY() + " pressed " + p
          + " scroll " + s + " wrong kinds " + named + numbered + " plain " + KInput.MouseButtonPressed("LEFT"));
    yield();
  }
});
)";
    // The window is 800 x 450: its middle is the middle of the virtual screen.
    const auto lines = RunGameUnderX(boot, {"until 120 mouse ", "mousemove --window WINDOW 400 225",
                                            "until 60 mouse 960.000000 540.000000 ", "click 1", "until 60 pressed 1",
                                            "click 4", "until 60 scroll 120"});
    int pressed = 0, scrolled = 0, centred = 0, wrongKinds = 0, plain = 0;
    for (const std::string& l : lines) {
        if (l.rfind("mouse ", 0) != 0) continue;
        pressed += l.find("pressed 1") != std::string::npos;
        scrolled += l.find("scroll 120") != std::string::npos;
        centred += l.rfind("mouse 960.000000 540.000000 ", 0) == 0;
        wrongKinds += l.find("wrong kinds 00 ") == std::string::npos;
        plain += l.find("plain 1") != std::string::npos;
    }
    EXPECT_EQ(pressed, 1) << Joined(lines);
    EXPECT_EQ(plain, 1) << Joined(lines);
    EXPECT_EQ(wrongKinds, 0) << Joined(lines);
    EXPECT_EQ(scrolled, 1) << Joined(lines);
    EXPECT_GT(centred, 0) << Joined(lines);
}

}  // namespace

namespace {

// The display and window functions against a real X server: the mode list
// ends in null, a borderless request is reported back, the frame cap is kept
// and the time rises from frame to frame.
class WindowDisplayEndToEnd : public InputEndToEnd {};

TEST_F(WindowDisplayEndToEnd, ScriptsQueryAndChangeTheWindow) {
    const std::vector<std::string> lines = RunGameUnderX(
        "local n = 0;\n"
        "while (K.GetDisplaySettings(n) != null) { n = n + 1; }\n"
        "print(\"modes \" + (n > 0) + \" past the end \" + K.GetDisplaySettings(n));\n"
        "K.RequestChangeWindowMode(2);\n"
        "local t0 = K.GetTime();\n"
        "yield(); yield(); yield();\n"
        // The window manager's answer is an event: wait for it (a loaded
        // machine may take many frames), at most 6,000 frames.
        "local waited = 0;\n"
        "while (K.GetWindowMode() != 2 && waited < 6000) { yield(); waited = waited + 1; }\n"
        "print(\"window mode \" + K.GetWindowMode());\n"
        "K.SetMaxFPS(30);\n"
        "print(\"max fps \" + K.GetMaxFPS());\n"
        "yield();\n"
        "print(\"time rises \" + (K.GetTime() > t0));\n",
        {"until 120 time rises"});
    const std::string all = Joined(lines);
    EXPECT_NE(all.find("modes 1 past the end null"), std::string::npos) << all;
    EXPECT_NE(all.find("window mode 2"), std::string::npos) << all;
    EXPECT_NE(all.find("max fps 30"), std::string::npos) << all;
    EXPECT_NE(all.find("time rises 1"), std::string::npos) << all;
}

}  // namespace
