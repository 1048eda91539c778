// An OpenGL 4.5 core context bound to a platform window, as the OpenGL device
// and display need it: make it current, present, pace presents, read the
// drawable size, switch fullscreen and list the display modes.
#pragma once
#include <vector>

#include "engine/core/types.h"

namespace orm {

struct PlatformDisplayMode_s {
    i32 width = 0;
    i32 height = 0;
    i32 refresh = 0;  // whole hertz; 0 when unknown
};

class GlSurface_i {
public:
    virtual ~GlSurface_i() = default;
    virtual bool MakeCurrent() = 0;
    virtual void Release() = 0;  // no context current on this thread
    virtual void Swap() = 0;
    virtual void SetSwapInterval(int interval) = 0;
    virtual void GetDrawableSize(i32* width, i32* height) = 0;
    // Exclusive fullscreen at the given mode; false when the platform refuses.
    // (Borderless and windowed presentation are the game window's business.)
    virtual bool SetFullscreen(const PlatformDisplayMode_s& mode) = 0;
    virtual bool IsPlatformFullscreen() = 0;
    // The modes of the display that holds the window, and the desktop mode.
    virtual bool GetDisplayModes(std::vector<PlatformDisplayMode_s>* modes, PlatformDisplayMode_s* desktop) = 0;
    virtual void* GetWindowHandle() = 0;
    // Whether the context draws into a window on a screen, whose own frame
    // buffer follows its size (not an offscreen surface of a fixed size).
    virtual bool IsOnScreen() { return true; }
    // Whether the window system blends the window with what lies behind it by
    // the frame's alpha (a window of a visual with an alpha channel): a frame
    // that leaves alpha below one would then show through.
    virtual bool ShowsAlpha() { return false; }
    // Whether the window's depth and stencil buffers keep what they hold over
    // a swap (a swap exchanging the colour buffers alone); when not, they are
    // taken to be undefined after every swap.
    virtual bool KeepsDepthOverSwap() { return false; }
};

// A core 4.5 context on an existing platform window; null (with the reason on
// standard error) when the driver cannot give one.
GlSurface_i* CreateGlSurfaceForWindow(void* windowHandle);
// A hidden window of the given size with its own context, for offscreen work
// (tools and tests); uses whatever video driver SDL picks (offscreen when set).
GlSurface_i* CreateOffscreenGlSurface(i32 width, i32 height);

// Keeps the screen saver and display sleep away while the game runs.
void InhibitScreenSaver();

}  // namespace orm
