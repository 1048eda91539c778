/*
 * Runs a "gm:" scene script on the device. The file is read whole, the render layer, a per-thread
 * GL wrapper and the sprite managers' shared buffers are set up, and a script machine with the
 * game's scripting plus a print function runs the source once. Each frame then clears the default
 * target, loads a pixel-space orthographic projection and advances the script one step, until its
 * threads end or the frame cap is met. Set-up is undone in reverse order: scripting shut down, the
 * machine destroyed, then the shared buffers and the GL wrapper released.
 */
#include "script_scenes.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/main/screenshot.h"
#include "app/main/script_setup.h"
#include "engine/core/matrix.h"
#include "engine/framework/app_services.h"
#include "engine/gfx/gfx_context.h"
#include "engine/gfx/gfx_device.h"
#include "engine/gfx/gfx_display.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/render_startup.h"
#include "lib/varrow_display/sprite_mng.h"
#include "script/gmMachine.h"
#include "script/gmStandardLibraries.h"

namespace {

constexpr int kMaxFrames = 30;

// Writes its first argument, or a null variable when called with none, to stderr as one line.
int Print(gmThread* thread) {
    char buffer[256];
    const gmVariable value = thread->GetNumParams() > 0 ? *thread->Param(0) : gmVariable();
    std::fprintf(stderr, "%s\n", value.GetTextOrFormat(thread->GetMachine(), buffer, sizeof buffer));
    return GM_OK;
}

}  // namespace

// The rest of the name after "gm:" is the script path, taken with substr(3) below.
bool IsScriptScene(const std::string& name) { return name.rfind("gm:", 0) == 0; }

bool RenderScriptScene(orm::GfxDevice_c* device, const std::string& name, u32* width, u32* height,
                       std::vector<u8>* rgba) {
    orm::GfxDisplay_c* display = device ? device->GetDisplay() : nullptr;
    // A scene script is text of some kilobytes; a larger file is not read.
    constexpr std::uintmax_t kMaxScriptBytes = std::uintmax_t(64) << 20;
    std::error_code error;
    // A failed size query, such as for a missing file, skips the limit; opening the stream then
    // fails and the scene returns false.
    const std::uintmax_t size = std::filesystem::file_size(name.substr(3), error);
    if (!error && size > kMaxScriptBytes) {
        std::fprintf(stderr, "%s is not read: it is %ju bytes, more than the 64 MiB a script may be\n",
                     name.substr(3).c_str(), size);
        return false;
    }
    std::ifstream in(name.substr(3), std::ios::binary);
    // Both early returns come before any set-up, so there is nothing to release.
    if (!display || !in) return false;
    std::stringstream source;
    source << in.rdbuf();
    tyx::GlWrap& wrap = *tyx::CreateThreadGlWrap();
    tyx::StartRenderLayer(wrap);
    plexa2d::SpriteMng::InitSharedBuffers(1200, nullptr);
    orm::GfxContext_c* ctx = device->GetImmediateContext();
    const i32 w = i32(display->GetWidth()), h = i32(display->GetHeight());
    bool ok = false;
    {
        gmMachine machine;
        SetUpGameScripting(&machine);
        static const gmFunctionEntry kPrint[] = {{"print", &Print, nullptr}};
        machine.AddFunctionTable(kPrint, 1);
        // A non-zero result fails the scene and skips the frame loop, but the log is still
        // printed.
        ok = machine.RunSource(source.str().c_str(), nullptr, false, "scene.gm") == 0;
        machine.GetLog().PrintAllAndClear(stderr);
        for (int frame = 0; ok && frame < kMaxFrames; ++frame) {
            if (!ctx->BeginFrame()) {
                ok = false;
                break;
            }
            ctx->SetFrameBuffer(nullptr);
            wrap.Disable(tyx::kCapBlend);
            wrap.Viewport(0, 0, w, h);
            wrap.Scissor(0, 0, w, h);
            // As the game's frame has it: the scissor test on, over the frame.
            wrap.Enable(tyx::kCapScissorTest);
            wrap.SetClearColor(0, 0, 0, 1);
            wrap.Clear(orm::kClearColour | orm::kClearDepth);
            math::matrix ortho;
            // Left 0, right w, bottom 0, top h: y grows upward, so y 0 is the bottom pixel row.
            MakeOrthoMatrix(ortho.m, 0.0f, f32(w), 0.0f, f32(h), -9999.0f, 9999.0f);
            wrap.SelectProjection();
            wrap.LoadMatrix(ortho);
            wrap.SelectModelview();
            wrap.LoadIdentity();
            RunScriptFrame(&machine, 17);
            machine.GetLog().PrintAllAndClear(stderr);
            // Read back before EndFrame so this frame's drawing is seen; threads that all end on
            // frame 3 are read back there and the loop stops.
            const bool last = machine.ThreadCount() == 0 || frame + 1 == kMaxFrames;
            if (last) {
                ctx->SetFrameBuffer(nullptr);
                i32 rw = 0, rh = 0;
                ok = ReadBackColourTarget(rgba, &rw, &rh);
                *width = u32(rw);
                *height = u32(rh);
            }
            ctx->EndFrame();
            framework::IncrementFrameCounter();
            if (last) break;
        }
        ShutdownGameScripting(&machine);
    }
    plexa2d::SpriteMng::ReleaseSharedBuffers();
    tyx::ReleaseThreadGlWrap();
    return ok;
}
