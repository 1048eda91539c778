// The screen side of the device: the back-buffer frame buffer the render layer
// draws into when no other target is bound, presenting with a vertical-sync
// interval, the list of display modes, and windowed, fullscreen and borderless
// presentation.
#pragma once
#include <vector>

#include "engine/gfx/surface.h"

namespace orm {

struct DisplayMode_s {
    u32 width = 0;
    u32 height = 0;
    u32 refresh = 0;  // whole hertz, rounded up
    u32 scaling = 0;  // 0 unspecified or merged, 1 centred, 2 stretched
    u32 nativeIndex = 0;
    bool operator==(const DisplayMode_s&) const = default;
};

struct GfxDisplayDesc_s {
    u32 colourFormat = 22;
    u32 depthFormat = 37;  // 0: no depth buffer
    u32 reserved0 = 0;
    u32 reserved1 = 1;
    u32 glContextCount = 1;
    u32 backBufferCount = 3;
    u32 vsyncInterval = 1;
    u32 reserved2 = 0;
    u32 reserved3 = 0;
};

class GfxDisplay_c {
public:
    virtual ~GfxDisplay_c() = default;
    virtual bool Init(const GfxDisplayDesc_s& desc) = 0;
    virtual void Shutdown() = 0;
    virtual int Present() = 0;
    virtual void SetVsync(u32 interval) { m_vsync = interval; }
    virtual void RecreateBackBuffer() {}
    virtual void AcquireContext() {}
    virtual void ReleaseContext() {}
    virtual void* Reserved8() { return nullptr; }
    virtual void UpdateDisplayModeList() {}
    virtual u32 GetMonitor() { return 0; }
    // When the size differs: store it and make a new back buffer.
    virtual void Resize(u32 width, u32 height);
    virtual bool IsFullscreen() { return true; }
    virtual bool IsBorderless() { return false; }
    virtual void RequestWindowMode(bool fullscreen, bool borderless) { (void)fullscreen, (void)borderless; }
    virtual void RequestDisplayMode(const DisplayMode_s& mode, bool apply, void* unused);
    virtual u32 GetWidth() const { return m_width; }
    virtual u32 GetHeight() const { return m_height; }
    virtual u32 GetColourFormat() const { return m_colourFormat; }
    virtual u32 GetDepthFormat() const { return m_depthFormat; }
    virtual u32 Reserved20() const { return m_word; }
    // Called at the start of each frame; no display needs it.
    virtual void FrameBeginHook() {}
    virtual void Reserved22(void*, void*, void*) {}
    virtual void Reserved23(void*) {}
    virtual void Reserved24(void*, void*) {}
    virtual float GetScale() { return 1.0f; }
    // Removes adjacent entries equal in every field.
    virtual void CompactModeList();

    // A new reference to the back-buffer frame buffer.
    GfxRef<FrameBuffer_c> GetBackBuffer() const { return m_backBuffer; }
    u32 GetVsync() const { return m_vsync; }

    // The best mode for a request: an exact match, else the best that fits
    // (highest refresh, then widest, then tallest), else the smallest larger one.
    u32 FindDisplayMode(u32 width, u32 height, u32 refresh, u32 scaling) const;
    // Drops modes of another aspect (unless all are kept), sorts, compacts and
    // finds the remembered current entry again. `desktopAspect` is width/height.
    void RefreshModeList(double desktopAspect);
    u32 SelectMode(u32 width, u32 height, u32 refresh);

    std::vector<DisplayMode_s>& GetModes() { return m_modes; }
    u32 GetCurrentMode() const { return m_currentMode; }
    void SetKeepAllModes(bool keep) { m_keepAllModes = keep; }

protected:
    GfxRef<FrameBuffer_c> m_backBuffer;
    u32 m_width = 0;
    u32 m_height = 0;
    u32 m_vsync = 0;
    u32 m_colourFormat = 23;
    u32 m_depthFormat = 37;
    u32 m_word = 0;
    bool m_firstByte = true;
    bool m_keepAllModes = false;
    u32 m_currentMode = 0;
    std::vector<DisplayMode_s> m_modes;
};

}  // namespace orm
