// Render start-up, per-frame reset and shutdown on a thread's GlWrap, and the
// run loop's hooks that call them.
#pragma once
#include "engine/gfx/gfx_render_hooks.h"

namespace tyx {

class GlWrap;

// After the device exists: the default shader set, the shared drawing resources, the display library's
// preset states, then the start-up state (depth test off at the device with its
// capability bit kept, no culling, multisampling on, no line antialiasing).
void StartRenderLayer(GlWrap& wrap);
// Releases what StartRenderLayer made (the GlWrap that ran it does this when it
// goes).
void ShutdownRenderLayer();
// A function ShutdownRenderLayer calls (once, then forgets it) to drop device
// objects a layer above keeps; adding one twice keeps one. Whatever keeps
// device objects beyond a frame in a static or global adds its release here
// when it makes them, so that none outlives the device it was made on.
void AddRenderLayerShutdownHook(void (*hook)());

// The graphics hooks of the run loop with the render layer on top: the main
// thread's GlWrap is made before the device and released at shutdown.
class RenderLayerHooks final : public orm::GfxRenderHooks_c {
public:
    void CreateThreadRenderState() override;
    void StartRendering() override;
    // The window object: content rectangle, targets, debug font.
    void InitOutputWindow() override;
    bool BeginFrame() override;
    void Present() override;
    // The content rectangle inside the window.
    i32 GetScreenWidth() override;
    i32 GetScreenHeight() override;
    i32 GetWindowOffsetX() override;
    i32 GetWindowOffsetY() override;
    void ResetThreadRenderState() override;
    void ReleaseThreadRenderState() override;
};

void InstallRenderLayerHooks();

}  // namespace tyx
