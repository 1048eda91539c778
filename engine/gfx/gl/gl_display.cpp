#include "engine/gfx/gl/gl_display.h"

#include <epoxy/gl.h>

#include "engine/gfx/gfx_device.h"
#include "engine/gfx/gl/gl_objects.h"
#include "engine/window/gfx_window.h"

namespace orm {

GlDisplay_c::~GlDisplay_c() { m_backBuffer = nullptr; }

bool GlDisplay_c::Init(const GfxDisplayDesc_s& desc) {
    if (!m_surface) return false;
    SetVsync(desc.vsyncInterval);
    m_pendingChange = m_pendingFullscreen = m_fullscreen = false;
    m_colourFormat = desc.colourFormat;
    m_depthFormat = desc.depthFormat;
    m_firstByte = false;
    i32 w = 0, h = 0;
    m_surface->GetDrawableSize(&w, &h);
    if (w <= 0 || h <= 0) return false;
    UpdateDisplayModeList();
    Resize(static_cast<u32>(w), static_cast<u32>(h));
    return m_backBuffer != nullptr;
}

void GlDisplay_c::Shutdown() { m_backBuffer = nullptr; }

void GlDisplay_c::SetVsync(u32 interval) {
    GfxDisplay_c::SetVsync(interval);
    if (m_surface) m_surface->SetSwapInterval(static_cast<int>(interval));
}

// The window's frame buffer has an alpha channel (blending reads the
// destination's). When the window system blends the window by it (a window
// of a visual with alpha), a compositing desktop would show through wherever
// a frame left alpha below one: the bars, a clear of alpha 0, blended edges.
// Alpha alone is then set to one before the swap, a second pass over the
// whole window; every state it touches is put back as it was, so the state
// caches above stay true.
void GlDisplay_c::MakeWindowOpaque() {
    GLint drawFramebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
    GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    GLfloat clear[4] = {0, 0, 0, 0};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    const GLboolean discard = glIsEnabled(GL_RASTERIZER_DISCARD);

    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    if (scissor) glDisable(GL_SCISSOR_TEST);
    if (discard) glDisable(GL_RASTERIZER_DISCARD);
    glColorMaski(0, GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glColorMaski(0, mask[0], mask[1], mask[2], mask[3]);
    if (discard) glEnable(GL_RASTERIZER_DISCARD);
    if (scissor) glEnable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
}

u64 GlDisplay_c::GetWindowDepthKey() {
    i32 w = 0, h = 0;
    if (m_surface) m_surface->GetDrawableSize(&w, &h);
    return (u64(m_windowDepthGeneration) << 32) | (u64(u16(w)) << 16) | u64(u16(h));
}

int GlDisplay_c::Present() {
    if (!m_surface) return -1;
    auto* fb = static_cast<GlFrameBuffer_c*>(m_backBuffer.Get());
    i32 w = 0, h = 0;
    m_surface->GetDrawableSize(&w, &h);
    if (fb && !fb->IsWindow() && w > 0 && h > 0) {
        // The back buffer's row 0 is the top; the window's row 0 is the bottom.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitNamedFramebuffer(fb->Realize(), 0, 0, 0, static_cast<GLint>(m_width), static_cast<GLint>(m_height), 0, h,
                               w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    if (w > 0 && h > 0 && m_surface->ShowsAlpha()) MakeWindowOpaque();
    m_surface->Swap();
    if (!m_surface->KeepsDepthOverSwap()) ++m_windowDepthGeneration;
    return 0;
}

void GlDisplay_c::RecreateBackBuffer() {
    m_backBuffer = nullptr;
    ++m_windowDepthGeneration;
    if (m_width == 0 || m_height == 0) return;
    // A window on a screen is drawn into directly; an offscreen surface keeps
    // its creation size whatever the window's, so it gets a frame buffer
    // object of the display's size, copied at present.
    if (m_surface && m_surface->IsOnScreen()) {
        m_backBuffer = GlFrameBuffer_c::MakeWindow(m_width, m_height, m_colourFormat, m_depthFormat);
        return;
    }
    GfxDevice_c* device = GetGfxDevice();
    if (!device) return;
    GfxRef<Texture_c> colour = device->CreateTexture();
    if (!colour || !colour->CreateRenderTarget(m_width, m_height, m_colourFormat, 1, 0)) return;
    GfxRef<ColourSurface_c> colourSurface = device->CreateColourSurfaceFrom(colour.Get());
    GfxRef<DepthStencilSurface_c> depthSurface;
    if (m_depthFormat) {
        DepthSurfaceDesc_s d;
        d.format = m_depthFormat;
        d.width = m_width;
        d.height = m_height;
        depthSurface = device->CreateDepthStencilSurface(d);
    }
    FrameBufferDesc_s desc(depthSurface.Get(), colourSurface.Get());
    m_backBuffer = device->CreateFrameBuffer(desc);
}

void GlDisplay_c::UpdateDisplayModeList() {
    m_modes.clear();
    m_currentMode = 0;
    std::vector<PlatformDisplayMode_s> modes;
    PlatformDisplayMode_s desktop;
    if (!m_surface || !m_surface->GetDisplayModes(&modes, &desktop)) return;
    if (desktop.width > 0 && desktop.height > 0) m_desktopAspect = double(desktop.width) / double(desktop.height);
    for (size_t i = 0; i < modes.size(); ++i) {
        if (modes[i].width <= 0 || modes[i].height <= 0) continue;
        m_modes.push_back({static_cast<u32>(modes[i].width), static_cast<u32>(modes[i].height),
                           static_cast<u32>(modes[i].refresh > 1 ? modes[i].refresh : 0), 0, static_cast<u32>(i)});
    }
    RefreshModeList(m_desktopAspect);
    const u32 desktopRefresh = desktop.refresh > 1 ? static_cast<u32>(desktop.refresh) : 0;
    SelectMode(static_cast<u32>(desktop.width), static_cast<u32>(desktop.height), desktopRefresh);
    m_requestedMode = m_currentMode;
}

void GlDisplay_c::CompactModeList() {
    // Modes differ only in scaling on platforms that report it; the platform
    // layer here reports none, so equal entries simply merge.
    GfxDisplay_c::CompactModeList();
}

void GlDisplay_c::RequestWindowMode(bool fullscreen, bool borderless) {
    if (fullscreen && !borderless) {
        m_pendingFullscreen = true;
        m_pendingBorderless = false;
    } else {
        m_pendingFullscreen = false;
        m_pendingBorderless = borderless;
    }
    m_pendingChange = true;
}

void GlDisplay_c::RequestDisplayMode(const DisplayMode_s& mode, bool apply, void* unused) {
    (void)unused;
    const u32 previous = m_requestedMode;
    m_requestedMode = FindDisplayMode(mode.width, mode.height, mode.refresh, mode.scaling);
    if (apply && (!IsFullscreen() || m_requestedMode != previous)) RequestWindowMode(true, false);
}

void GlDisplay_c::ApplyPendingModeChange() {
    if (!m_surface) return;
    GfxWindow_c* window = GfxWindow_c::Get();
    if (!m_pendingChange) {
        const bool platform = m_surface->IsPlatformFullscreen();
        if (platform != m_fullscreen) {
            m_fullscreen = platform;
            // Fullscreen lost outside the program (switching away): minimise.
            if (!platform && window) window->LeaveFullscreen(true);
        }
        return;
    }
    m_pendingChange = false;
    if ((m_pendingFullscreen || m_pendingBorderless) && !m_modes.empty()) {
        if (m_pendingFullscreen) {
            const bool wasFullscreen = m_fullscreen;
            if (!wasFullscreen && window) window->EnterFullscreen();  // keeps the placement for the way back
            const DisplayMode_s& m = m_modes[std::min<size_t>(m_requestedMode, m_modes.size() - 1)];
            if (m_surface->SetFullscreen({static_cast<i32>(m.width), static_cast<i32>(m.height),
                                          static_cast<i32>(m.refresh)})) {
                m_fullscreen = true;
                m_borderless = false;
                m_lastApplied = 1;
            } else if (!wasFullscreen && window) {
                window->LeaveFullscreen(false);
            }
            return;
        }
        // Borderless and windowed presentation belong to the game window; without
        // one there is nothing to change.
        if (!window) return;
        window->LeaveFullscreen(false);
        window->SetBorderless(true);
        m_fullscreen = false;
        m_borderless = true;
        m_lastApplied = 2;
        return;
    }
    if ((m_fullscreen || m_borderless) && window) {
        window->LeaveFullscreen(false);
        window->SetBorderless(false);
        m_fullscreen = false;
        m_borderless = false;
        m_lastApplied = 3;
    }
}

}  // namespace orm
