// The debug GUI in the running game: the game application (offscreen, a
// 1280 x 720 window) with the debug GUI flag set by its boot script and a
// native window holding a button; SDL events from a per-frame list are pushed
// into the real queue before each pump. The game runs in a child process (a
// disabled test started by the real one, DEVGUI_GAME_CASE naming the list),
// which writes what it saw.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/main/screenshot.h"
#include "app/main/varrow_app.h"
#include "engine/core/debug_stream.h"
#include "engine/framework/render_hooks.h"
#include "lib/devgui/items.h"
#include "lib/devgui/layout.h"
#include "lib/tyx/render_startup.h"
#include "script/gmMachine.h"
#include "script/gmTableObject.h"
#include "tests/common/scratch.h"

namespace {

namespace fs = std::filesystem;

// The window: at (100, 100), 300 x 200; its button "Press" lies at
// (100, 121)..(139, 134) on screen.
struct ButtonWindow : MOTTLE::Layout {
    ButtonWindow() : Layout(100, 100, 300, 200) { name = "Game window"; }
    void Draw() override { clicks += MOTTLE::Button(MOTTLE::KeyedId("press"), "Press") ? 1 : 0; }
    int clicks = 0;
};

struct GuiGame final : VarrowMain {
    GuiGame() : VarrowMain(1, kArgv) {}
    static inline const char* kArgv[] = {"marrowbright"};

    void RegisterScriptBindings() override {
        VarrowMain::RegisterScriptBindings();
        window = new ButtonWindow();
        MOTTLE::GetPaneManager().AddLayout(window, false);
    }

    void Push(SDL_Event e) { SDL_PushEvent(&e); }
    void Motion(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = mx = x;
        e.motion.y = my = y;
        Push(e);
    }
    void Button(bool down) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = mx;
        e.button.y = my;
        Push(e);
    }

    void Key(SDL_Scancode code, bool down, const char* text = nullptr) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = code;
        e.key.keysym.sym = SDL_GetKeyFromScancode(code);
        Push(e);
        if (!text) return;
        SDL_Event t{};
        t.type = SDL_TEXTINPUT;
        std::snprintf(t.text.text, sizeof(t.text.text), "%s", text);
        Push(t);
    }

    // Events pushed here are pumped at the end of this frame and read at the
    // start of the next.
    void Update() override {
        VarrowMain::Update();
        if (gameCase == "field") {
            // F9 gives the script's field the keyboard (selecting its text);
            // "lvl3" is typed and entered, then "größe" on a German layout
            // (ö and ß are the keys right of L and of 0) in place of it.
            struct Step {
                int frame;
                SDL_Scancode key;
                const char* text;
            };
            static const Step kSteps[] = {
                {5, SDL_SCANCODE_F9, nullptr},       {13, SDL_SCANCODE_L, "l"},
                {17, SDL_SCANCODE_V, "v"},           {21, SDL_SCANCODE_L, "l"},
                {25, SDL_SCANCODE_3, "3"},           {29, SDL_SCANCODE_RETURN, nullptr},
                {37, SDL_SCANCODE_F9, nullptr},      {45, SDL_SCANCODE_G, "g"},
                {49, SDL_SCANCODE_R, "r"},           {53, SDL_SCANCODE_SEMICOLON, "\xC3\xB6"},
                {57, SDL_SCANCODE_MINUS, "\xC3\x9F"}, {61, SDL_SCANCODE_E, "e"},
                {65, SDL_SCANCODE_RETURN, nullptr},
            };
            for (const Step& step : kSteps) {
                if (frame == step.frame) Key(step.key, true, step.text);
                if (frame == step.frame + 2) Key(step.key, false);
            }
            if (frame++ == 75) RequestQuit();
            return;
        }
        if (gameCase == "keys") {
            // PAUSE opens the console (it slides in over 10 frames and its
            // field takes the keyboard); then " p" and Enter are typed into it.
            switch (frame++) {
                case 5: Key(SDL_SCANCODE_PAUSE, true); break;
                case 7: Key(SDL_SCANCODE_PAUSE, false); break;
                case 25: Key(SDL_SCANCODE_SPACE, true, " "); break;
                case 27: Key(SDL_SCANCODE_SPACE, false); break;
                case 29: Key(SDL_SCANCODE_P, true, "p"); break;
                case 31: Key(SDL_SCANCODE_P, false); break;
                case 33: Key(SDL_SCANCODE_RETURN, true); break;
                case 35: Key(SDL_SCANCODE_RETURN, false); break;
                case 40: RequestQuit(); break;
                default: break;
            }
            return;
        }
        switch (frame++) {
            case 5: Motion(110, 127); break;  // on the button
            case 8: Button(true); break;
            case 11: Button(false); break;
            case 14: Motion(900, 600); break;  // away from the window
            case 17: Button(true); break;
            case 20: Button(false); break;
            case 26: RequestQuit(); break;
            default: break;
        }
    }

    void Frame() override {
        VarrowMain::Frame();
        if (frame == 24) {
            std::vector<u8> pixels;
            i32 w = 0, h = 0;
            if (ReadBackColourTarget(&pixels, &w, &h) && w > 900 && h > 600) {
                auto at = [&](int x, int y) { return int(pixels[(size_t(y) * w + x) * 4]); };
                inside = at(300, 250);
                outside = at(900, 600);
            }
            width = w;
            height = h;
        }
    }

    common::StrongHandle<ButtonWindow> window;
    const std::string gameCase = getenv("DEVGUI_GAME_CASE") ? getenv("DEVGUI_GAME_CASE") : "";
    int frame = 0, mx = 0, my = 0;
    int inside = -1, outside = -1, width = 0, height = 0;
};

// Counts the frames in which the scripts' mouse reader saw the left button go
// down, and those in which player 0's controller (keyboard and mouse) saw MELEE
// (the left button) go down.
const char* kBoot = R"(
K.SetGMConsole(1);
K.ConfigureCouchCoopControls("KEYBOARDMOUSE", 1);
global g_presses = 0;
global g_melee = 0;
thread(function() {
  local pad = K.NewController(0);
  while (true) {
    if (KInput.OverallScreenMouseButtonPressed(g_MOUSE_BUTTON_LEFT)) { global g_presses = g_presses + 1; }
    if (pad.Pressed("MELEE")) { global g_melee = g_melee + 1; }
    yield();
  }
});
)";

// Counts what the game reads of the keys typed into the console: the unmapped
// key readers, JUMP (the space bar) of player 0's controller and the K
// keyboard reader's any-key; the console runs the typed line, the command "p",
// which the script registers.
const char* kTypingBoot = R"(
K.SetGMConsole(1);
K.ConfigureCouchCoopControls("KEYBOARDMOUSE", 1);
global g_space = 0;
global g_p = 0;
global g_jump = 0;
global g_any = 0;
global g_ran = 0;
KDebug.ConsoleAddCommand("test", "p", "", function(context, user) { global g_ran = g_ran + 1; return 1; });
thread(function() {
  local pad = K.NewController(0);
  while (true) {
    if (KInput.UnmappedKeyboardPressed(g_UNMAPPED_KEYBOARD_SPACE)) { global g_space = g_space + 1; }
    if (KInput.UnmappedKeyboardPressed(g_UNMAPPED_KEYBOARD_P)) { global g_p = g_p + 1; }
    if (pad.Pressed("JUMP")) { global g_jump = g_jump + 1; }
    if (K.KeyboardAnyPressed()) { global g_any = g_any + 1; }
    print("typed: space " + g_space + " p " + g_p + " jump " + g_jump + " any " + g_any + " ran " + g_ran);
    yield();
  }
});
)";

// A script's text field that F9 gives the keyboard, and what the game reads
// of the keys typed into it: the unmapped key readers and a controller's raw
// keys see them; the actions of player 0's keyboard layout (3 is UI_BP_L2, V
// CONSUME and EQUIP, Return MENU_SELECT, P2_DROPIN and UI_BP_X) and the K
// keyboard reader do not.
const char* kFieldBoot = R"(
K.SetGMConsole(1);
K.ConfigureCouchCoopControls("KEYBOARDMOUSE", 1);
global Field = { text = "" };
global FieldWindow = K.NewLayout(40, 120, 540, 80, Field, function() {
  local t = K.MOTTLEInputText(.text, "name", 0, 0, 400, 1, 0, "F9");
  if (t != .text) { .text = t; print("field [" + t + "]"); }
});
thread(function() {
  local pad = K.NewController(0);
  local actions = { "UI_BP_L2", "CONSUME", "EQUIP", "MENU_SELECT", "P2_DROPIN", "UI_BP_X" };
  local three = 0;
  local raw = 0;
  local acted = 0;
  local any = 0;
  local down = 0;
  local ascii = "";
  while (true) {
    three += KInput.UnmappedKeyboardPressed(g_UNMAPPED_KEYBOARD_3);
    if (pad.IsKeyPressed(g_UNMAPPED_KEYBOARD_3) && pad.AnyKeyPressed() && pad.GetKeyPressedRaw() == g_UNMAPPED_KEYBOARD_3) {
      raw += 1;
    }
    ascii = ascii + KInput.UnmappedKeyboardPressedPrintableAscii();
    foreach (name in actions) { acted += pad.Pressed(name); }
    any += K.KeyboardAnyPressed();
    if (K.DownAscii() != "") { down += 1; }
    print("typed: 3 " + three + " raw 3 " + raw + " ascii [" + ascii + "] actions " + acted + " any " + any
          + " down " + down);
    yield();
  }
});
)";

TEST(DevGuiGame, DISABLED_RunGame) {
    SetUpDebugOutputStreams();
    tyx::InstallRenderLayerHooks();
    auto* app = new GuiGame();
    app->Run();
    std::ofstream out(getenv("DEVGUI_GAME_OUT"));
    out << "clicks " << app->window->clicks << "\n";
    out << "size " << app->width << " " << app->height << "\n";
    out << "inside " << app->inside << "\n";
    out << "outside " << app->outside << "\n";
    delete app;
}

// Runs the game in a child process with the boot script and the event list
// named; the child's result file as key/value pairs, and its output.
std::map<std::string, std::string> RunGame(const char* gameCase, const std::string& boot, std::string& logText) {
    const fs::path dir = testscratch::MakeFolder("devgui_game_");
    fs::create_directories(dir / "scripts");
    // The game's data (programs, fonts, textures) from the source tree.
    for (const char* data : {"data-win32", "Shaders", "Fonts", "Textures"})
        fs::create_directory_symlink(fs::path(TEST_SOURCE_DIR) / "game" / data, dir / data);
    std::ofstream(dir / "scripts" / "modules.gm") << boot;
    std::ofstream(dir / "Config.xml") << "<namespace Name=\"Graphics\">\n  <int WindowWidth=\"1280\"/>\n"
                                         "  <int WindowHeight=\"720\"/>\n</namespace>\n";
    const std::string out = (dir / "result.txt").string();
    const std::string log = (dir / "log.txt").string();
    const std::string cmd = "cd '" + dir.string() + "' && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME='" +
                            dir.string() + "' XDG_DATA_HOME='" + dir.string() + "' DEVGUI_GAME_OUT='" + out +
                            "' DEVGUI_GAME_CASE=" + gameCase + " timeout 120 '" + std::string(TEST_BIN_DIR) +
                            "/game_tests' --gtest_also_run_disabled_tests"
                            " --gtest_filter=DevGuiGame.DISABLED_RunGame > '" + log + "' 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::map<std::string, std::string> result;
    std::ifstream in(out);
    for (std::string key, value; in >> key && std::getline(in, value);) result[key] = value.substr(1);
    std::stringstream text;
    text << std::ifstream(log).rdbuf();
    logText = text.str();
    return result;
}

// The last line of the output that begins with the prefix.
std::string LastLine(const std::string& text, const std::string& prefix) {
    const size_t at = text.rfind(prefix);
    if (at == std::string::npos) return "";
    return text.substr(at, text.find('\n', at) - at);
}

TEST(DevGuiGame, WindowTakesTheMouseAndItsButtonIsPressedAtItsScreenPlace) {
    std::string text;
    auto result = RunGame("mouse", std::string(kBoot) +
                                       "thread(function() { while (true) { print(\"presses \" + g_presses + \" melee \" "
                                       "+ g_melee); yield(); } });\n",
                          text);
    EXPECT_EQ(result["size"], "1280 720");
    // The window's background (LAYOUT_BACKGROUND at 0.6 over black) shows in the frame.
    EXPECT_NEAR(std::stoi(result["inside"]), 15, 2);
    EXPECT_EQ(result["outside"], "0");
    // One click on the button; the scripts' overall-screen mouse saw only the
    // press outside the window, while the controller's action map saw both.
    EXPECT_EQ(result["clicks"], "1");
    EXPECT_EQ(LastLine(text, "presses "), "presses 1 melee 2") << text;
}

// Keys typed into the console reach the unmapped key readers, which read the
// device with no lock, but not the controllers' actions.
TEST(DevGuiGame, KeysTypedInTheConsoleReachTheUnmappedReadersButNotTheActions) {
    std::string text;
    RunGame("keys", kTypingBoot, text);
    // The K reader's any-key saw PAUSE, before the console took the keyboard.
    EXPECT_EQ(LastLine(text, "typed: "), "typed: space 1 p 1 jump 0 any 1 ran 1") << text;
}

// Keys typed into a script's text field: the field keeps the printable ASCII
// of what is typed; the unmapped key readers and a controller's raw keys see
// every key (typing "lvl3" presses 3 for them), the actions and the K
// keyboard functions none (the K reader saw only the two F9s that gave the
// field the keyboard).
TEST(DevGuiGame, KeysTypedInATextFieldReachTheUnmappedReadersButNotTheActions) {
    std::string text;
    RunGame("field", kFieldBoot, text);
    std::vector<std::string> fields;
    for (size_t at = text.find("field ["); at != std::string::npos; at = text.find("field [", at + 1))
        fields.push_back(text.substr(at, text.find('\n', at) - at));
    EXPECT_EQ(fields, (std::vector<std::string>{"field [lvl3]", "field [gre]"})) << text;
    EXPECT_EQ(LastLine(text, "typed: "), "typed: 3 1 raw 3 1 ascii [lvl3gre] actions 0 any 2 down 0") << text;
}

}  // namespace
