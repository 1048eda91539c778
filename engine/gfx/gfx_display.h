// The screen side of the device: the back-buffer frame buffer the render layer
// draws into when no other target is bound, and presenting finished frames.
#pragma once
#include "engine/gfx/surface.h"

namespace orm {

class GfxDisplay_c {
public:
    virtual ~GfxDisplay_c() = default;
    // Called at the start of each frame; no display needs it.
    virtual void FrameBeginHook() {}
    virtual int Present() = 0;
    virtual u32 GetWidth() const = 0;
    virtual u32 GetHeight() const = 0;
    // A new reference to the back-buffer frame buffer.
    GfxRef<FrameBuffer_c> GetBackBuffer() const { return m_backBuffer; }

protected:
    GfxRef<FrameBuffer_c> m_backBuffer;
};

}  // namespace orm
