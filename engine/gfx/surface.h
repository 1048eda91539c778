// Render targets: colour and depth-stencil surfaces over textures, and frame
// buffers that group them.
#pragma once
#include "engine/gfx/gfx_resource.h"

namespace orm {

class Texture_c;

// The size and format part shared by surfaces and textures.
struct Surface_c {
    u32 width = 0;
    u32 height = 0;
    u32 format = 0;
    u32 reserved = 0;
};

struct ColourSurfaceDesc_s {
    u32 width = 0;
    u32 height = 0;
    u32 format = 0;
    u32 usage = 0;
};

struct DepthSurfaceDesc_s {
    u32 format = 0;
    u32 width = 0;
    u32 height = 0;
    u32 reserved = 0;
    u32 sampleMode = 0;  // 0 one sample, 1 two, 2 four
    u8 shaderReadable = 0;
};

class ColourSurface_c : public GfxResource_c, public Surface_c {
public:
    ~ColourSurface_c() override;
    // An empty texture made a render target; false on any failure.
    virtual bool Create(const ColourSurfaceDesc_s& desc);
    // Holds the texture and copies its size and format (zeros for null).
    virtual bool SetTexture(Texture_c* texture);
    Texture_c* GetTexture() const { return m_texture; }

protected:
    Texture_c* m_texture = nullptr;  // counted
};

class DepthStencilSurface_c : public GfxResource_c, public Surface_c {
public:
    ~DepthStencilSurface_c() override;
    virtual bool Create(const DepthSurfaceDesc_s& desc);
    virtual bool SetTexture(Texture_c* texture) = 0;
    Texture_c* GetTexture() const { return m_texture; }

protected:
    // The holding step every form of SetTexture ends with.
    bool HoldTexture(Texture_c* texture);
    Texture_c* m_texture = nullptr;  // counted
};

struct FrameBufferDesc_s {
    GfxRef<DepthStencilSurface_c> depth;
    GfxRef<ColourSurface_c> colour[4];
    u32 sampleMode = 0;
    u8 resolve[4] = {1, 1, 1, 1};
    // Copied with the description, read by nobody.
    u32 reserved0 = 0;
    GfxRef<GfxResource_c> reservedRef;
    u32 reserved1[3] = {1, 1, 1};
    u8 reserved2[2] = {0, 0};

    FrameBufferDesc_s() = default;
    FrameBufferDesc_s(DepthStencilSurface_c* depthSurface, ColourSurface_c* colour0)
        : depth(depthSurface) {
        colour[0] = colour0;
    }
};

class FrameBuffer_c : public GfxResource_c {
public:
    explicit FrameBuffer_c(const FrameBufferDesc_s& desc) : m_desc(desc) {}
    virtual Texture_c* GetColourTexture(int target) { (void)target; return nullptr; }
    virtual Texture_c* GetColourTexture2(int target) { (void)target; return nullptr; }
    const FrameBufferDesc_s& GetDesc() const { return m_desc; }

protected:
    FrameBufferDesc_s m_desc;
};

}  // namespace orm
