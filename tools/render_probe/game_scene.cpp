/*
 * Runs the game as a probe scene and hands back its last picture. RenderGameScene writes the
 * window size into the config, passes demo=1 and the frame count on the command line, seeds the
 * random source with 0, installs the render-layer hooks and runs a ProbedGame. After each base
 * frame, ProbedGame counts frames, forces a quit past frameLimit, and reads the back buffer on the
 * first frame that has a quit requested. The pixels are handed out only on a zero exit status with
 * a capture and no timeout; otherwise a reason goes to stderr.
 */
#include "game_scene.h"

#include <cstdio>

#include "app/main/varrow_app.h"
#include "engine/config/config_system.h"
#include "engine/core/debug_stream.h"
#include "engine/core/runtime_random.h"
#include "engine/gfx/gfx_context.h"
#include "engine/gfx/gfx_device.h"
#include "engine/gfx/gfx_display.h"
#include "lib/tyx/render_startup.h"
#include "window_scenes.h"

namespace {

// The game, reading its back buffer once the frame that asked to quit is
// presented.
class ProbedGame : public VarrowMain {
public:
    using VarrowMain::VarrowMain;

    // The base frame runs first, so the read below sees the frame that has just been presented.
    void EndFrame() override {
        VarrowMain::EndFrame();
        // A boot script that ignores g_DEMO never asks to quit: past the limit
        // the probe ends the game itself, and the scene fails.
        if (!IsQuitRequested() && ++frames > frameLimit) {
            timedOut = true;
            RequestQuit();
        }
        // captured makes the read happen once; a forced quit sets timedOut, so it never gets a
        // picture.
        if (!IsQuitRequested() || captured || timedOut) return;
        orm::GfxDevice_c* device = orm::GetGfxDevice();
        orm::GfxDisplay_c* display = device ? device->GetDisplay() : nullptr;
        if (!display) return;
        width = display->GetWidth();
        height = display->GetHeight();
        captured = tyx::ReadBackBuffer(device->GetImmediateContext(), i32(width), i32(height), &pixels);
    }

    bool captured = false;
    bool timedOut = false;
    // frameLimit must be set before Run: at 0 the first frame without a quit already counts past
    // the limit.
    i32 frames = 0, frameLimit = 0;
    u32 width = 0, height = 0;
    std::vector<u8> pixels;
};

}  // namespace

bool IsGameScene(const std::string& name) { return name == "game"; }

bool RenderGameScene(i32 width, i32 height, i32 frames, u32* outWidth, u32* outHeight, std::vector<u8>* rgba) {
    orm::ConfigSystem_c* config = orm::GetConfigSystem();
    if (!config) return false;
    config->CreateVar("WindowWidth", "Graphics")->SetInt(width);
    config->CreateVar("WindowHeight", "Graphics")->SetInt(height);
    const std::string timeout = "demoTimeout=" + std::to_string(frames);
    // Three arguments before the nullptr terminator, matching the argc of 3 passed below.
    const char* const argv[] = {"marrowbright", "demo=1", timeout.c_str(), nullptr};
    SetUpDebugOutputStreams();
    orm::SeedRuntimeRandom(0);
    tyx::InstallRenderLayerHooks();
    auto* game = new ProbedGame(3, argv);
    // The demo's own frames and ample room for its start-up and last frame.
    game->frameLimit = frames * 10 + 600;
    // For frames = 100, the limit is 100 * 10 + 600 = 1600 frames before the probe forces a quit.
    game->Run();
    const bool timedOut = game->timedOut;
    const bool noThreads = game->StoppedWithoutScriptThreads();
    const bool afterError = game->HadScriptErrors();
    const bool ok = game->GetExitStatus() == 0 && game->captured && !timedOut;
    if (ok) {
        *outWidth = game->width;
        *outHeight = game->height;
        *rgba = std::move(game->pixels);
    }
    delete game;
    // A stop with no script threads is reported in preference to a timeout.
    if (noThreads)
        std::fprintf(stderr, "render_probe: the game stopped: %s\n", NoScriptThreadLeftText(afterError));
    else if (timedOut)
        std::fprintf(stderr,
                     "render_probe: the game did not end within %d frames (a boot script ends its demo when g_DEMO "
                     "is set, after g_DEMO_TIMEOUT frames)\n",
                     frames * 10 + 600);
    else if (!ok) std::fprintf(stderr, "render_probe: the game ended without presenting its last frame\n");
    return ok;
}
