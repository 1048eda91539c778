/*
 * Draws one of three named scenes with the game's own drawing code on a graphics device and reads
 * the frame's colour target back as RGBA. RenderAppScene checks the name against AppSceneNames,
 * sets up a per-thread GlWrap and render layer, and clears the frame to opaque black. It then
 * draws the chosen scene and reads the pixels back before ending the frame. The scenes are the
 * frame overrun marker, textured quads drawn by a script, and a known rectangle saved as a TGA
 * screenshot under a fixed clock.
 */
#include "app_scenes.h"

#include <algorithm>
#include <filesystem>

#include "app/main/game_frame.h"
#include "app/main/script_setup.h"
#include "app/main/screenshot.h"
#include "engine/file/mount_manager.h"
#include "engine/gfx/gfx_context.h"
#include "engine/gfx/gfx_device.h"
#include "engine/gfx/gfx_display.h"
#include "lib/tyx/default_shaders.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/render_startup.h"
#include "lib/tyx/shared_drawing.h"
#include "script/gmMachine.h"
#include "script/gmStandardLibraries.h"

namespace {

// Passed to SetScreenshotClock so the screenshot sees the same time on every run.
bool FixedClock(std::tm* out) {
    *out = {};
    out->tm_year = 2014 - 1900;
    out->tm_mon = 4;
    out->tm_mday = 9;
    out->tm_hour = 13;
    out->tm_min = 7;
    out->tm_sec = 2;
    return true;
}

// A red rectangle 16 x 8 pixels whose top left corner is 8 across and 4 down.
void DrawKnownRectangle(tyx::GlWrap& wrap, i32 w, i32 h) {
    SetPixelSpace(wrap, w, h);
    wrap.Disable(tyx::kCapTexture2D);
    wrap.SetColor(1, 0, 0, 1);
    // The centre is (16, h - 8) and the half sizes are 8 and 4. So x runs 8 to 24 and, with y
    // counted up from the bottom, y runs h - 12 to h - 4, which matches the corner given above.
    wrap.Translate(16.0f, f32(h) - 8.0f, 0.0f);
    wrap.Scale(8.0f, 4.0f, 1.0f);
    tyx::DefaultShaderSet* set = wrap.GetDefaultShaderSet();
    set->Begin();
    tyx::DrawUnitQuad();
    set->End();
}

// Textured quads drawn by a script in pixels with y down: the working folder's
// red.tga at (4, 4)-(28, 28), its "pair" of "_alpha.jpg" and "_color.jpg" at
// (36, 4)-(60, 28), and a texture cleared green while bound as the frame
// buffer at (4, 36)-(28, 60).
const char* kQuadScript = R"(
global Quad = function(t, x, y) {
    local c = vector4(1, 1, 1, 1);
    K.DrawTexturedQuadTexture(t, vector3(x, y, 0), vector3(x + 24, y, 0), vector3(x + 24, y + 24, 0),
                              vector3(x, y + 24, 0), c, c, c, c, vector3(0, 0, 0), vector3(1, 0, 0),
                              vector3(1, 1, 0), vector3(0, 1, 0));
};
Quad(K.NewTexture(null, "red.tga"), 4, 4);
Quad(K.NewTexture(null, "pair"), 36, 4);
local s = K.NewShader(null, "none");
s.CreateTexture(0, 0, 16, 16);
local t = s.GetTexture(0);
t.BindAsFramebuffer();
t.Clear(vector4(0, 1, 0, 1));
t.UnbindAsFramebuffer();
Quad(t, 4, 36);
)";

bool DrawScriptQuads(tyx::GlWrap& wrap, i32 w, i32 h) {
    wrap.SelectProjection();
    math::matrix ortho;
    // A bottom of h and a top of 0 make y grow downward in pixels, as the script's coordinates
    // expect.
    MakeOrthoMatrix(ortho.m, 0, f32(w), f32(h), 0, -1, 1);
    wrap.LoadMatrix(ortho);
    wrap.SelectModelview();
    wrap.LoadIdentity();
    gmMachine machine;
    SetUpGameScripting(&machine);
    bool ok = machine.RunSource(kQuadScript, nullptr, false, "quads") == 0;
    RunScriptFrame(&machine, 16);
    machine.GetLog().PrintAllAndClear(stderr);
    // Success needs the source to run with result 0 and no script thread still alive after the 16
    // frame step.
    ok = ok && machine.ThreadCount() == 0;
    ShutdownGameScripting(&machine);
    return ok;
}

}  // namespace

// RenderAppScene accepts only these names, and any listed name without its own branch there falls
// to the screenshot scene.
const std::vector<std::string>& AppSceneNames() {
    static const std::vector<std::string> names = {"app_overrun_marker", "app_screenshot", "app_script_quads"};
    return names;
}

bool IsAppScene(const std::string& name) {
    const auto& names = AppSceneNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool RenderAppScene(orm::GfxDevice_c* device, const std::string& name, const std::string& outFolder, u32* width,
                    u32* height, std::vector<u8>* rgba) {
    orm::GfxDisplay_c* display = device ? device->GetDisplay() : nullptr;
    // Returns false with the outputs untouched when there is no display or the name is unknown,
    // and likewise when BeginFrame fails.
    if (!display || !IsAppScene(name)) return false;
    // Files are written through the mounts, as in the game.
    if (!orm::GetMountManager()) orm::CreateMounts();
    // Released again at the end, whichever way the frame went.
    tyx::GlWrap& wrap = *tyx::CreateThreadGlWrap();
    tyx::StartRenderLayer(wrap);
    orm::GfxContext_c* ctx = device->GetImmediateContext();
    bool ok = false;
    if (ctx->BeginFrame()) {
        ctx->SetFrameBuffer(nullptr);
        const i32 w = i32(display->GetWidth()), h = i32(display->GetHeight());
        wrap.Disable(tyx::kCapBlend);
        wrap.Viewport(0, 0, w, h);
        wrap.SetClearColor(0, 0, 0, 1);
        wrap.Clear(orm::kClearColour | orm::kClearDepth);
        ok = true;
        if (name == "app_overrun_marker") {
            // 25 ms of a 16.7 ms budget: half way from red to green.
            DrawFrameOverrunMarker(wrap, w, h, 0.025f);
        } else if (name == "app_script_quads") {
            ok = DrawScriptQuads(wrap, w, h);
        } else {
            DrawKnownRectangle(wrap, w, h);
            SetScreenshotClock(&FixedClock);
            std::error_code error;
            const std::filesystem::path here = std::filesystem::current_path(error);
            // A plain file name maps into the platform data folder.
            std::filesystem::create_directories(std::filesystem::path(outFolder) / "data-win32", error);
            // Working from outFolder makes the mounts place "shot" under outFolder/data-win32; the
            // old folder and the clock are restored right after.
            std::filesystem::current_path(outFolder, error);
            ok = !error && TakeTgaScreenshot("shot", false, false, false);
            std::filesystem::current_path(here, error);
            SetScreenshotClock(nullptr);
        }
        std::vector<u8> pixels;
        i32 rw = 0, rh = 0;
        // ReadBackColourTarget comes first so the pixels are read back even when the scene failed,
        // and both must succeed for ok.
        ok = ReadBackColourTarget(&pixels, &rw, &rh) && ok;
        rgba->swap(pixels);
        *width = u32(rw);
        *height = u32(rh);
        ctx->EndFrame();
    }
    tyx::ReleaseThreadGlWrap();
    return ok;
}
