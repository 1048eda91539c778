// The display of the OpenGL device: on a screen the back buffer is the
// window's own frame buffer, drawn into directly (the device context turns its
// rows, which run bottom first, to the device's top-first convention) and
// presenting swaps; on an offscreen surface it is a frame buffer object that
// presenting blits to the surface flipped before the swap.
// Window-mode changes wait for the start of the next frame.
#pragma once
#include "engine/gfx/gfx_display.h"
#include "engine/window/gl_surface.h"

namespace orm {

class GlDisplay_c final : public GfxDisplay_c {
public:
    explicit GlDisplay_c(GlSurface_i* surface) : m_surface(surface) {}
    ~GlDisplay_c() override;
    bool Init(const GfxDisplayDesc_s& desc) override;
    void Shutdown() override;
    int Present() override;
    void SetVsync(u32 interval) override;
    void RecreateBackBuffer() override;
    void UpdateDisplayModeList() override;
    bool IsFullscreen() override { return m_pendingChange ? m_pendingFullscreen : m_fullscreen; }
    bool IsBorderless() override { return m_pendingChange ? m_pendingBorderless : m_borderless; }
    void RequestWindowMode(bool fullscreen, bool borderless) override;
    void RequestDisplayMode(const DisplayMode_s& mode, bool apply, void* unused) override;
    void CompactModeList() override;
    // Called when a frame begins on the rendering thread.
    void ApplyPendingModeChange();

    GlSurface_i* GetSurface() const { return m_surface; }
    u32 GetRequestedMode() const { return m_requestedMode; }
    // What the last applied change did, for diagnostics and tests:
    // 0 none, 1 fullscreen, 2 borderless, 3 windowed.
    int GetLastApplied() const { return m_lastApplied; }

    // Sets the window's alpha to one, leaving every other state as it was.
    void MakeWindowOpaque();
    // Changes whenever the window's depth and stencil buffers may have lost
    // what they held: a new back buffer, a present whose swap does not keep
    // them, a change of the window's size (which the driver may have followed
    // before the display did).
    u64 GetWindowDepthKey();

private:
    GlSurface_i* m_surface;  // not owned
    bool m_pendingChange = false;
    bool m_pendingFullscreen = false;
    bool m_pendingBorderless = false;
    bool m_fullscreen = false;
    bool m_borderless = false;
    u32 m_requestedMode = 0;
    int m_lastApplied = 0;
    double m_desktopAspect = 16.0 / 9.0;
    u32 m_windowDepthGeneration = 0;
};

}  // namespace orm
