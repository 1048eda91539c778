// The debug GUI in the running game: the game application (offscreen, a
// 1280 x 720 window) with the debug GUI flag set by its boot script and a
// native window holding a button; SDL events from a per-frame list are pushed
// into the real queue before each pump. The game runs in a child process (a
// disabled test started by the real one), which writes what it saw.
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

    // Events pushed here are pumped at the end of this frame and read at the
    // start of the next.
    void Update() override {
        VarrowMain::Update();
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
    int frame = 0, mx = 0, my = 0;
    int inside = -1, outside = -1, width = 0, height = 0;
};

// Counts the frames in which the scripts' mouse reader saw the left button go down.
const char* kBoot = R"(
K.SetGMConsole(1);
global g_presses = 0;
thread(function() {
  while (true) {
    if (KInput.OverallScreenMouseButtonPressed(g_MOUSE_BUTTON_LEFT)) { global g_presses = g_presses + 1; }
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

TEST(DevGuiGame, WindowTakesTheMouseAndItsButtonIsPressedAtItsScreenPlace) {
    const fs::path dir = testscratch::MakeFolder("devgui_game_");
    fs::create_directories(dir / "scripts");
    // The game's data (programs, fonts, textures) from the source tree.
    for (const char* data : {"data-win32", "Shaders", "Fonts", "Textures"})
        fs::create_directory_symlink(fs::path(TEST_SOURCE_DIR) / "game" / data, dir / data);
    std::ofstream(dir / "scripts" / "modules.gm") << kBoot
                                                  << "thread(function() { while (true) { print(\"presses \" + "
                                                     "g_presses); yield(); } });\n";
    std::ofstream(dir / "Config.xml") << "<namespace Name=\"Graphics\">\n  <int WindowWidth=\"1280\"/>\n"
                                         "  <int WindowHeight=\"720\"/>\n</namespace>\n";
    const std::string out = (dir / "result.txt").string();
    const std::string log = (dir / "log.txt").string();
    const std::string cmd = "cd '" + dir.string() + "' && SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME='" +
                            dir.string() + "' XDG_DATA_HOME='" + dir.string() + "' DEVGUI_GAME_OUT='" + out +
                            "' timeout 120 '" + std::string(TEST_BIN_DIR) + "/game_tests' --gtest_also_run_disabled_tests"
                            " --gtest_filter=DevGuiGame.DISABLED_RunGame > '" + log + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::map<std::string, std::string> result;
    std::ifstream in(out);
    for (std::string key, value; in >> key && std::getline(in, value);) result[key] = value.substr(1);
    std::stringstream logText;
    logText << std::ifstream(log).rdbuf();
    EXPECT_EQ(result["size"], "1280 720");
    // The window's background (LAYOUT_BACKGROUND at 0.6 over black) shows in the frame.
    EXPECT_NEAR(std::stoi(result["inside"]), 15, 2);
    EXPECT_EQ(result["outside"], "0");
    // One click on the button; the scripts saw only the press outside the window.
    EXPECT_EQ(result["clicks"], "1");
    const std::string text = logText.str();
    const size_t last = text.rfind("presses ");
    ASSERT_NE(last, std::string::npos) << text;
    EXPECT_EQ(text.substr(last, 9), "presses 1") << text;
}

}  // namespace
