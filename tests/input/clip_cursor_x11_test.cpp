// The mouse's ClipCursor on a real X server (Xvfb), the pointer driven by
// xdotool: the cursor cannot be moved out of the rectangle, positions set
// from outside (warps) read as the nearest point inside it, and releasing the
// clip frees the cursor.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/event_system.h"
#include "engine/input/input_system.h"
#include "engine/window/gfx_window.h"
#include "engine/window/sdl/sdl_window.h"
#include "tests/gfx/gfx_test_util.h"
#include "tests/window/test_support.h"

namespace {

TEST(ClipCursorOnX, TheCursorStaysInTheRectangleUntilReleased) {
    if (!gfxtest::HaveXvfb() || !gfxtest::HaveTool("xdotool")) GTEST_SKIP() << "Xvfb, xauth or xdotool missing";
    if (!wtest::UnderXvfb()) return;
    wtest::MakeConfigHome();
    wtest::EnsureEngine();
    orm::ChangeWindowsDeviceEventManager_c::Create();
    orm::SetDefaultWindowSize(800, 450);
    auto* window = static_cast<orm::SdlWindow_c*>(orm::CreatePlatformWindow(true));
    ASSERT_NE(window, nullptr);
    orm::InputSystem_c* input = orm::CreatePlatformInputSystem();
    ASSERT_NE(input, nullptr);
    orm::Mouse_c* mouse = input->GetMouse();
    SDL_Window* native = window->GetSdlWindow();
    // Until the window is shown and has the focus.
    for (int i = 0; i < 500 && !window->IsActive(); ++i) {
        SDL_RaiseWindow(native);
        window->PumpMessages();
        usleep(20000);
    }
    ASSERT_TRUE(window->IsActive());
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(native, &wx, &wy);
    // Runs an xdotool command, then returns where the mouse says the cursor is
    // once that has changed (or after a generous wait), and where the X
    // server has it, both in the window's pixels.
    auto drive = [&](const std::string& xdotool) {
        const int was[2] = {mouse->x, mouse->y};
        if (std::system(("xdotool " + xdotool).c_str()) != 0) ADD_FAILURE() << xdotool;
        for (int i = 0; i < 250; ++i) {
            window->PumpMessages();
            input->Update(1.0f / 60.0f);
            if (mouse->x != was[0] || mouse->y != was[1]) break;
            usleep(20000);
        }
        int px = -1, py = -1;
        if (FILE* p = popen("xdotool getmouselocation", "r")) {
            if (std::fscanf(p, "x:%d y:%d", &px, &py) != 2) px = py = -1;
            pclose(p);
        }
        return std::to_string(mouse->x) + "," + std::to_string(mouse->y) + " at " + std::to_string(px - wx) + "," +
               std::to_string(py - wy);
    };
    auto moveTo = [&](int x, int y) {
        return drive("mousemove " + std::to_string(wx + x) + " " + std::to_string(wy + y));
    };
    EXPECT_EQ(moveTo(400, 220), "400,220 at 400,220");
    mouse->ClipCursor(100, 50, 300, 200);
    EXPECT_EQ(moveTo(200, 100), "200,100 at 200,100");
    EXPECT_EQ(drive("mousemove_relative 400 300"), "299,199 at 299,199") << "the cursor stops at the edge";
    EXPECT_EQ(moveTo(20, 10), "100,50 at 20,10") << "a warp past the edge reads as the nearest point";
    mouse->ClipCursor(0, 0, 0, 0);
    EXPECT_EQ(moveTo(200, 100), "200,100 at 200,100");
    EXPECT_EQ(drive("mousemove_relative 400 300"), "600,400 at 600,400");
    delete input;
    delete window;
}

}  // namespace
