// Offscreen targets: a render layer surface with a colour texture (and an
// optional depth buffer) that scripts draw into between Begin and End and
// then use as a texture. The script type "Offscreen" (K.NewOffscreen).
#pragma once
#include "engine/common/handle.h"
#include "engine/gfx/gfx_resource.h"
#include "lib/tyx/offscreen_surface.h"

class gmMachine;

namespace orm {
class CommandList_c;
class FrameBuffer_c;
}  // namespace orm

namespace plexa2d {

class GmOffscreen : public common::StrongHandledObject<GmOffscreen> {
public:
    // depthMode: 0 none, 1 a depth buffer, 2 a depth buffer with z-cull.
    // The size must be positive and within the device's texture edge.
    GmOffscreen(i32 width, i32 height, i32 depthMode, bool stencil, tyx::VramManager* vram, bool tileMem,
                bool createTexture, bool luminance, bool msaaDisabled, const char* name = "gmOffscreen");
    ~GmOffscreen() override;

    // Draws go to the surface until End (its viewport and scissor meanwhile).
    // There is no deferred context: a deferred Begin takes the immediate path.
    void Begin(bool deferred);
    // Back to the frame buffer (with its device section), viewport and
    // scissor bound before Begin.
    void End();
    // Replays a recorded command list into the surface; nothing without one.
    void ExecuteCommandList();
    bool IsActive() const { return m_begun != 0; }

    common::StrongHandle<tyx::TextureObject> GetTexture() const { return surface.GetTexture(); }
    tyx::TextureObject* GetZBufferTexture() const { return surface.GetDepthTexture(); }
    void AttachTexture(tyx::TextureObject* texture) { surface.AttachTexture(texture); }
    void AttachZBuffer(tyx::TextureObject* texture) { surface.AttachDepthTexture(texture); }
    void Resize(i32 w, i32 h) { surface.Resize(w, h); }

    i32 width = 0, height = 0;
    u8 deferred = 0;
    u8 msaaDisabled = 0;
    orm::GfxRef<orm::CommandList_c> commandList;
    tyx::OffscreenSurface surface;

private:
    orm::GfxRef<orm::FrameBuffer_c> m_previous;
    u8 m_begun = 0;
    u8 m_previousSection = 0;
};

// The largest edge an offscreen target may have.
i32 MaxOffscreenEdge();

// The script type Offscreen and its constructor K.NewOffscreen.
void RegisterOffscreenBindings(gmMachine* machine);

}  // namespace plexa2d
