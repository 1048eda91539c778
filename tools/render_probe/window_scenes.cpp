/*
 * Drives the render layer's Window singleton directly to draw its window scenes. Each scene begins
 * device frames, clears or draws into the window's back buffer and presents. The result is then
 * read back in a separate frame, through a pixel buffer used as the copy target.
 */
#include "window_scenes.h"

#include <algorithm>

#include "engine/file/mount_manager.h"
#include "engine/gfx/gfx_context.h"
#include "engine/gfx/gfx_device.h"
#include "engine/gfx/gfx_display.h"
#include "engine/render2d/font.h"
#include "engine/render2d/graphics_2d.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/render_startup.h"
#include "lib/tyx/texture_object.h"
#include "lib/tyx/vram_buffer.h"
#include "lib/tyx/window.h"

namespace tyx {

// Returns false, leaving rgba untouched, when the frame cannot begin or the buffer cannot be
// locked; the copy target is cleared before the lock.
bool ReadBackBuffer(orm::GfxContext_c* ctx, i32 w, i32 h, std::vector<u8>* rgba) {
    if (!ctx->BeginFrame()) return false;
    ctx->SetFrameBuffer(nullptr);
    common::StrongHandle<VramBufferRef3> copy(new VramBufferRef3());
    copy->CreateDeviceBuffer(0, nullptr, 1);
    SetCopyTargetFromPixelBuffer(copy);
    CopyColourTargetRegion(0, 0, w, h, 1);
    ClearCopyTarget();
    orm::GfxBuffer_c* buffer = copy->GetBuffer();
    const u8* p = buffer ? static_cast<const u8*>(buffer->Lock(orm::kLockRead, 0, 0)) : nullptr;
    if (p) {
        // A w-by-h region gives w*h*4 bytes, such as 16384 for 64x64.
        rgba->assign(p, p + size_t(w) * h * 4);
        buffer->Unlock();
    }
    ctx->EndFrame();
    return p != nullptr;
}

namespace {

// The frame's target cleared to red.
void ClearRed(GlWrap& wrap) {
    Window::Get().BindBackBuffer();
    wrap.SetClearColor(1, 0, 0, 1);
    wrap.Clear(orm::kClearColour);
}

}  // namespace

const std::vector<std::string>& WindowSceneNames() {
    static const std::vector<std::string> names = {"window_red", "window_red_then_empty", "window_text"};
    return names;
}

bool IsWindowScene(const std::string& name) {
    const auto& names = WindowSceneNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool RenderWindowScene(orm::GfxDevice_c* device, const std::string& name, u32* width, u32* height,
                       std::vector<u8>* rgba) {
    orm::GfxDisplay_c* display = device ? device->GetDisplay() : nullptr;
    if (!display || !IsWindowScene(name)) return false;
    // Mounts are created only when none exist yet, so a later scene in the same process reuses
    // them.
    if (!orm::GetMountManager()) orm::CreateMounts();
    GlWrap& wrap = *CreateThreadGlWrap();
    StartRenderLayer(wrap);
    Window& window = Window::Get();
    window.Init();
    orm::GfxContext_c* ctx = device->GetImmediateContext();
    bool ok = true;
    // The two-frame scene clears red on frame 0 and presents an empty frame 1, so the read-back
    // shows what that empty frame leaves.
    const int frames = name == "window_red_then_empty" ? 2 : 1;
    for (int frame = 0; frame < frames && ok; ++frame) {
        if (!ctx->BeginFrame()) {
            ok = false;
            break;
        }
        wrap.ResetForFrame();
        if (name == "window_red" || frame == 0) {
            if (name != "window_text") ClearRed(wrap);
        }
        if (name == "window_text") {
            orm::FontSystem_c* fonts = orm::GetFontSystem();
            orm::Font_c* font = window.GetDebugFont();
            ok = fonts && font;
            // Fails the scene when the font system or the window's debug font is missing.
            if (ok) fonts->DrawText(100, 40, 1.0f, 0xFFFFFFFFu, font, 0, "Marrowbright 0123 {x}\nline two");
        }
        window.Present();
    }
    const i32 w = static_cast<i32>(display->GetWidth()), h = static_cast<i32>(display->GetHeight());
    // Width and height are set to the display size even when the scene fails.
    ok = ok && ReadBackBuffer(ctx, w, h, rgba);
    *width = static_cast<u32>(w);
    *height = static_cast<u32>(h);
    ReleaseThreadGlWrap();
    return ok;
}

}  // namespace tyx
