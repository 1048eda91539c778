// Shared set-up of the input tests: an engine, the game window on SDL's
// offscreen driver and the platform input system; events are injected with
// SDL_PushEvent and reach the devices through the window's pump, as real
// ones do. Frame() runs one engine-update and run-loop pass of input.
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>


#include "engine/core/engine.h"
#include "engine/core/event_system.h"
#include "engine/input/input_system.h"
#include "engine/input/keyboard_reader.h"
#include "engine/input/mouse_reader.h"
#include "engine/window/gfx_window.h"
#include "engine/window/sdl/sdl_window.h"
#include "tests/common/virtual_pad.h"

namespace itest {

// A virtual SDL game controller (the test's pads).
struct VirtualPad : testpad::VirtualPad {
    void Attach() { ASSERT_TRUE(testpad::VirtualPad::Attach()) << SDL_GetError(); }
};

class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        if (!orm::GetEngine()) orm::LinuxEngine_c::Create();
        // Device events reach the input system through this manager.
        orm::ChangeWindowsDeviceEventManager_c::Create();
        window = static_cast<orm::SdlWindow_c*>(orm::CreatePlatformWindow(false));
        ASSERT_NE(window, nullptr);
        input = orm::CreatePlatformInputSystem();
        ASSERT_NE(input, nullptr);
        keyboard = input->GetKeyboard();
        mouse = input->GetMouse();
        Frame();
    }
    void TearDown() override {
        delete input;
        delete window;
    }

    // The window pumps its events, the input system updates, then the run
    // loop's snapshots of the next frame.
    void Frame() {
        window->PumpMessages();
        input->Update(1.0f / 60.0f);
        framework::KeyboardReader.Update();
        framework::MouseReaderRegistry::Get().Update();
    }

    void Key(SDL_Scancode code, bool down, u16 mods = 0) {
        SDL_Event e;
        SDL_zero(e);
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = code;
        e.key.keysym.sym = SDL_GetKeyFromScancode(code);
        e.key.keysym.mod = mods;
        SDL_PushEvent(&e);
    }
    // What the layout typed (SDL sends it right after the key's press).
    void Text(const char* utf8) {
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_TEXTINPUT;
        SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
        SDL_PushEvent(&e);
    }
    void Motion(i32 x, i32 y, i32 relX = 0, i32 relY = 0) {
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        e.motion.xrel = relX;
        e.motion.yrel = relY;
        SDL_PushEvent(&e);
    }
    void Button(u8 button, bool down, i32 x, i32 y) {
        SDL_Event e;
        SDL_zero(e);
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
    void Wheel(f32 notches) {
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = static_cast<i32>(notches);
        e.wheel.preciseY = notches;
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        SDL_PushEvent(&e);
    }
    void WindowEvent(u8 which) {
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_WINDOWEVENT;
        e.window.event = which;
        e.window.windowID = SDL_GetWindowID(window->GetSdlWindow());
        SDL_PushEvent(&e);
    }

    orm::SdlWindow_c* window = nullptr;
    orm::InputSystem_c* input = nullptr;
    orm::Keyboard_c* keyboard = nullptr;
    orm::Mouse_c* mouse = nullptr;
};

}  // namespace itest
