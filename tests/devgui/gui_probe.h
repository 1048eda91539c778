// Runs debug GUI frames as the game does, on the null device: each frame the
// events listed for it (mouse, wheel, keys, typed text) are pushed into SDL's
// real queue, the window pumps them into the input system, the run loop's
// readers update, the application feeds the GUI the mouse, the script pass
// runs (when a test gives one), the layouts draw and the frame ends. A
// recorder keeps the texts each layout drew.
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/main/frame_input.h"
#include "engine/core/engine.h"
#include "engine/core/event_system.h"
#include "engine/framework/render_hooks.h"
#include "engine/gfx/gfx_context.h"
#include "engine/gfx/null/null_device.h"
#include "engine/input/input_system.h"
#include "engine/input/keyboard_reader.h"
#include "engine/input/mouse_reader.h"
#include "engine/window/gfx_window.h"
#include "engine/window/sdl/sdl_window.h"
#include "lib/devgui/gui_state.h"
#include "lib/devgui/layout.h"
#include "lib/tyx/default_shaders.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/render_startup.h"
#include "lib/tyx/vertex_array_spec.h"

namespace guitest {

// One input event of a frame.
struct Ev {
    enum Kind { kMove, kDown, kUp, kRightDown, kRightUp, kWheel, kKeyDown, kKeyUp, kText } kind;
    i32 x = 0, y = 0;       // kMove: position; kWheel: x = notches
    std::string key;        // SDL key name ("Left Ctrl", "Home") or typed text
};
inline Ev Move(i32 x, i32 y) { return {Ev::kMove, x, y, ""}; }
inline Ev Down() { return {Ev::kDown, 0, 0, ""}; }
inline Ev Up() { return {Ev::kUp, 0, 0, ""}; }
inline Ev Wheel(i32 notches) { return {Ev::kWheel, notches, 0, ""}; }
inline Ev KeyDown(const char* name) { return {Ev::kKeyDown, 0, 0, name}; }
inline Ev KeyUp(const char* name) { return {Ev::kKeyUp, 0, 0, name}; }
inline Ev Typed(const char* text) { return {Ev::kText, 0, 0, text}; }

struct RecordedText {
    const MOTTLE::Layout* layout;
    i32 x, y;
    std::string text;
    f32 colour[4];
};

// A native window whose content is a function of the test.
struct FnLayout : MOTTLE::Layout {
    FnLayout(i32 x, i32 y, i32 w, i32 h, std::function<void()> draw) : Layout(x, y, w, h), fn(std::move(draw)) {}
    void Draw() override {
        if (fn) fn();
    }
    std::function<void()> fn;
};

class GuiProbe : public ::testing::Test {
protected:
    struct Hooks final : framework::RenderHooks_i {
        void CreateThreadRenderState() override {}
        bool CreateDevice(bool) override { return true; }
        void InitOutputWindow() override {}
        bool BeginFrame() override { return false; }
        void ResetThreadRenderState() override {}
        void Present() override {}
        void ReleaseThreadRenderState() override {}
        i32 GetScreenWidth() override { return width; }
        i32 GetScreenHeight() override { return height; }
        i32 GetWindowOffsetX() override { return 0; }
        i32 GetWindowOffsetY() override { return 0; }
        i32 width = kW, height = kH;
    };
    // The screen's size, unless a fixture sets hooks.width and hooks.height
    // before SetUp.
    static constexpr i32 kW = 320, kH = 180;

    void SetUp() override {
        previousDir = std::filesystem::current_path();
        std::filesystem::current_path(std::string(TEST_SOURCE_DIR) + "/game");
        // Tests re-run under Xvfb keep SDL's X11 driver.
        if (!getenv("WINDOW_TEST_IN_XVFB")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
        if (!orm::GetEngine()) orm::LinuxEngine_c::Create();
        orm::ChangeWindowsDeviceEventManager_c::Create();
        window = static_cast<orm::SdlWindow_c*>(orm::CreatePlatformWindow(false));
        ASSERT_NE(window, nullptr);
        input = orm::CreatePlatformInputSystem();
        ASSERT_NE(input, nullptr);
        framework::SetRenderHooks(&hooks);
        framework::RegisterMouseInputReader(&framework::GetFrameworkMouseReader());
        device = orm::NullGfxDevice_c::Create();
        wrap = tyx::CreateThreadGlWrap();
        tyx::StartRenderLayer(*wrap);
        MOTTLE::gui::State() = MOTTLE::gui::GuiState();
        MOTTLE::InitialiseRenderer();
        MOTTLE::Initialise();
        MOTTLE::SetTextRecorder([this](const MOTTLE::Layout* layout, const MOTTLE::TextEntry& e) {
            texts.push_back({layout, i32(e.x), i32(e.y), e.text, {e.colour[0], e.colour[1], e.colour[2], e.colour[3]}});
        });
        orm::ColourSurfaceDesc_s cd{u32(hooks.width), u32(hooks.height), 22, 0};
        colour = device->CreateColourSurface(cd);
        frameBuffer = device->CreateFrameBuffer(orm::FrameBufferDesc_s(nullptr, colour.Get()));
    }

    void TearDown() override {
        MOTTLE::SetTextRecorder(nullptr);
        MOTTLE::Shutdown();
        framework::KeyboardReader.SetLocked(false);
        frameBuffer = nullptr;
        colour = nullptr;
        tyx::ReleaseThreadGlWrap();
        tyx::ReleaseStandardVertexArraySpecs();
        delete device;
        framework::UnregisterMouseInputReader(&framework::GetFrameworkMouseReader());
        framework::SetRenderHooks(nullptr);
        delete input;
        delete window;
        std::filesystem::current_path(previousDir);
    }

    void Push(const Ev& ev) {
        SDL_Event e;
        SDL_zero(e);
        switch (ev.kind) {
            case Ev::kMove:
                e.type = SDL_MOUSEMOTION;
                e.motion.x = mouseX = ev.x;
                e.motion.y = mouseY = ev.y;
                break;
            case Ev::kDown:
            case Ev::kUp:
            case Ev::kRightDown:
            case Ev::kRightUp: {
                const bool down = ev.kind == Ev::kDown || ev.kind == Ev::kRightDown;
                e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
                e.button.button = (ev.kind == Ev::kDown || ev.kind == Ev::kUp) ? SDL_BUTTON_LEFT : SDL_BUTTON_RIGHT;
                e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
                e.button.x = mouseX;  // buttons carry the cursor's place
                e.button.y = mouseY;
                break;
            }
            case Ev::kWheel:
                e.type = SDL_MOUSEWHEEL;
                e.wheel.y = ev.x;
                e.wheel.preciseY = f32(ev.x);
                e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
                break;
            case Ev::kKeyDown:
            case Ev::kKeyUp: {
                const bool down = ev.kind == Ev::kKeyDown;
                e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
                e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
                e.key.keysym.scancode = SDL_GetScancodeFromName(ev.key.c_str());
                e.key.keysym.sym = SDL_GetKeyFromScancode(e.key.keysym.scancode);
                break;
            }
            case Ev::kText:
                e.type = SDL_TEXTINPUT;
                SDL_strlcpy(e.text.text, ev.key.c_str(), sizeof e.text.text);
                break;
        }
        SDL_PushEvent(&e);
    }

    // One frame: the events are pumped, the readers update, the script pass
    // (when the test has one) runs, then the GUI's frame.
    void Frame(const std::vector<Ev>& events = {}) {
        for (const Ev& e : events) Push(e);
        window->PumpMessages();
        input->Update(1.0f / 60.0f);
        framework::KeyboardReader.Update();
        framework::MouseReaderRegistry::Get().Update();
        framework::GetFrameworkMouseReader().Update();
        FeedDebugGuiMouse();
        if (scriptPass) scriptPass();
        orm::GfxContext_c* ctx = device->GetImmediateContext();
        ctx->BeginCommandList(nullptr, nullptr);
        ctx->SetFrameBuffer(frameBuffer.Get());
        wrap->Viewport(0, 0, hooks.width, hooks.height);
        wrap->Scissor(0, 0, hooks.width, hooks.height);
        math::matrix ortho;
        MakeOrthoMatrix(ortho.m, 0.0f, f32(hooks.width), f32(hooks.height), 0.0f, -9999.0f, 9999.0f);
        wrap->SelectProjection();
        wrap->LoadMatrix(ortho);
        wrap->SelectModelview();
        wrap->LoadIdentity();
        texts.clear();
        DrawDebugGui(true);
        EndApplicationFrameInput();
        ++frame;
    }
    // `n` frames with the same (usually no) events.
    void Frames(i32 n) {
        for (i32 i = 0; i < n; ++i) Frame();
    }

    FnLayout* AddWindow(i32 x, i32 y, i32 w, i32 h, std::function<void()> draw, const char* name = "win",
                        bool modal = false) {
        auto* layout = new FnLayout(x, y, w, h, std::move(draw));
        layout->name = name;
        MOTTLE::GetPaneManager().AddLayout(common::StrongHandle<MOTTLE::Layout>(layout), modal);
        return layout;
    }
    // The texts drawn this frame by one layout, in order.
    std::vector<std::string> TextsOf(const MOTTLE::Layout* layout) const {
        std::vector<std::string> out;
        for (const RecordedText& t : texts)
            if (t.layout == layout) out.push_back(t.text);
        return out;
    }
    const RecordedText* FindText(const std::string& text) const {
        for (const RecordedText& t : texts)
            if (t.text == text) return &t;
        return nullptr;
    }
    std::vector<std::string>& Log() { return device->GetNullContext()->Log(); }
    size_t CountOf(const std::string& prefix) { return device->GetNullContext()->CountOf(prefix); }
    // Opens a frame on the target without drawing the GUI, and clears the log.
    void BeginNullFrame() {
        orm::GfxContext_c* ctx = device->GetImmediateContext();
        ctx->BeginCommandList(nullptr, nullptr);
        ctx->SetFrameBuffer(frameBuffer.Get());
        Log().clear();
    }

    Hooks hooks;
    orm::SdlWindow_c* window = nullptr;
    orm::InputSystem_c* input = nullptr;
    orm::NullGfxDevice_c* device = nullptr;
    tyx::GlWrap* wrap = nullptr;
    orm::GfxRef<orm::ColourSurface_c> colour;
    orm::GfxRef<orm::FrameBuffer_c> frameBuffer;
    std::vector<RecordedText> texts;
    std::filesystem::path previousDir;
    i32 frame = 0;
    i32 mouseX = 0, mouseY = 0;
    // The game's script pass, run between the input and the GUI when set.
    std::function<void()> scriptPass;
};

}  // namespace guitest
