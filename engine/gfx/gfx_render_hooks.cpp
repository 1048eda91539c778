/*
 * Connects the graphics device to the framework's render hooks: it creates the device, begins and
 * presents frames, and answers size, mode and vsync queries. Every query goes through Display()
 * and returns a fixed default when there is no device or display. InstallGfxRenderHooks registers
 * one static instance.
 */
#include "engine/gfx/gfx_render_hooks.h"

#include <cstdio>

#include "engine/gfx/gfx_context.h"
#include "engine/gfx/gl/gl_device.h"
#include "engine/gfx/null/null_device.h"
#include "engine/window/gfx_window.h"
#include "engine/window/gl_surface.h"

namespace orm {

GfxDisplay_c* GfxRenderHooks_c::Display() const {
    GfxDevice_c* device = GetGfxDevice();
    return device ? device->GetDisplay() : nullptr;
}

// An existing device counts as success, so repeated calls never create a second one.
bool GfxRenderHooks_c::CreateDevice(bool headless) {
    if (GetGfxDevice()) return true;
    // A headless run (the tools) never draws: the null device keeps its
    // resources in memory and never begins a frame.
    if (headless) return NullGfxDevice_c::Create() != nullptr;
    // A run that draws needs OpenGL on its window. Without a window, a context
    // or a usable device it could never begin a frame: the user is told, and
    // the run ends.
    GfxWindow_c* window = GfxWindow_c::Get();
    void* handle = window ? window->GetHandle() : nullptr;
    GlSurface_i* surface = handle ? CreateGlSurfaceForWindow(handle) : nullptr;
    if (surface) {
        // These sizes are handed to the OpenGL device as they stand.
        GfxDeviceDesc_s desc;
        desc.blendPoolSize = 1024;
        desc.depthStencilPoolSize = 1024;
        desc.further[0] = 16384;
        if (GlDevice_c::Create(desc, surface)) {
            // Only the OpenGL path registers this object as the framework display; a headless run
            // does not.
            framework::SetDisplay(this);
            return true;
        }
    }
    ShowOpenGlFailure();
    return false;
}

bool GfxRenderHooks_c::BeginFrame() {
    GfxDevice_c* device = GetGfxDevice();
    GfxContext_c* ctx = device ? device->GetImmediateContext() : nullptr;
    if (!ctx || !ctx->BeginFrame()) return false;
    // A null frame buffer selects the display's back buffer; viewport and scissor then cover the
    // whole display.
    ctx->SetFrameBuffer(nullptr);
    if (GfxDisplay_c* display = Display()) {
        const i32 w = static_cast<i32>(display->GetWidth());
        const i32 h = static_cast<i32>(display->GetHeight());
        ctx->SetViewport({0, w, 0, h, 0.0f, 1.0f});
        ctx->SetScissorRect({0, w, 0, h});
    }
    // Colour is cleared to m_clear, depth to 1 and stencil to 0.
    ctx->GetDeviceContext()->Clear(m_clear, 1.0f, 0, kClearColour | kClearDepth | kClearStencil);
    return true;
}

// Only an OpenGL device follows the drawable size. A zero width or height is skipped, and Resize
// itself does nothing when the size is unchanged.
void GfxRenderHooks_c::Present() {
    GfxDevice_c* device = GetGfxDevice();
    if (GfxContext_c* ctx = device ? device->GetImmediateContext() : nullptr) ctx->EndFrame();
    // Follow the window's size: the back buffer is remade when it changes.
    if (auto* gl = dynamic_cast<GlDevice_c*>(device)) {
        if (GlDisplay_c* display = gl->GetGlDisplay()) {
            i32 w = 0, h = 0;
            gl->GetSurface()->GetDrawableSize(&w, &h);
            if (w > 0 && h > 0) display->Resize(static_cast<u32>(w), static_cast<u32>(h));
        }
    }
}

i32 GfxRenderHooks_c::GetScreenWidth() {
    GfxDisplay_c* d = Display();
    // Without a display the size is reported as 1920x1080.
    return d ? static_cast<i32>(d->GetWidth()) : 1920;
}

i32 GfxRenderHooks_c::GetScreenHeight() {
    GfxDisplay_c* d = Display();
    return d ? static_cast<i32>(d->GetHeight()) : 1080;
}

bool GfxRenderHooks_c::IsFullscreen() {
    GfxDisplay_c* d = Display();
    return d && d->IsFullscreen();
}

bool GfxRenderHooks_c::IsBorderless() {
    GfxDisplay_c* d = Display();
    return d && d->IsBorderless();
}

void GfxRenderHooks_c::GetCurrentSettings(int* width, int* height, int* refresh) {
    GfxDisplay_c* d = Display();
    *width = *height = *refresh = 0;
    // Outputs are zeroed first, so callers get zeros when there is no display or no mode; the
    // current index is clamped as in RefreshModeList.
    if (!d || d->GetModes().empty()) return;
    const DisplayMode_s& m = d->GetModes()[std::min<size_t>(d->GetCurrentMode(), d->GetModes().size() - 1)];
    *width = static_cast<int>(m.width);
    *height = static_cast<int>(m.height);
    *refresh = static_cast<int>(m.refresh);
}

int GfxRenderHooks_c::GetModeCount() {
    GfxDisplay_c* d = Display();
    return d ? static_cast<int>(d->GetModes().size()) : 0;
}

void GfxRenderHooks_c::GetMode(int index, int* width, int* height, int* refresh) {
    GfxDisplay_c* d = Display();
    *width = *height = *refresh = 0;
    // An index out of range leaves all three outputs at zero.
    if (!d || index < 0 || static_cast<size_t>(index) >= d->GetModes().size()) return;
    const DisplayMode_s& m = d->GetModes()[static_cast<size_t>(index)];
    *width = static_cast<int>(m.width);
    *height = static_cast<int>(m.height);
    *refresh = static_cast<int>(m.refresh);
}

int GfxRenderHooks_c::GetMonitor() {
    GfxDisplay_c* d = Display();
    return d ? static_cast<int>(d->GetMonitor()) : 0;
}

void GfxRenderHooks_c::RequestMode(int width, int height, int refresh) {
    if (GfxDisplay_c* d = Display()) {
        DisplayMode_s mode;
        // Non-positive values become 0, and scaling stays 0; the base display ignores the mode
        // apart from switching to fullscreen.
        mode.width = width > 0 ? static_cast<u32>(width) : 0;
        mode.height = height > 0 ? static_cast<u32>(height) : 0;
        mode.refresh = refresh > 0 ? static_cast<u32>(refresh) : 0;
        d->RequestDisplayMode(mode, true, nullptr);
    }
}

void GfxRenderHooks_c::RequestWindowMode(bool fullscreen, bool borderless) {
    if (GfxDisplay_c* d = Display()) d->RequestWindowMode(fullscreen, borderless);
}

void GfxRenderHooks_c::SetVsync(int vsync) {
    // A negative interval is stored as 0.
    if (GfxDisplay_c* d = Display()) d->SetVsync(vsync > 0 ? static_cast<u32>(vsync) : 0);
}

int GfxRenderHooks_c::GetVsync() {
    GfxDisplay_c* d = Display();
    return d ? static_cast<int>(d->GetVsync()) : 0;
}

void GfxRenderHooks_c::UpdateModeList() {
    if (GfxDisplay_c* d = Display()) d->UpdateDisplayModeList();
}

void InstallGfxRenderHooks() {
    // A function-local static, so every call registers the same object, which lives until the
    // program exits.
    static GfxRenderHooks_c hooks;
    framework::SetRenderHooks(&hooks);
}

}  // namespace orm
