// Complete offscreen targets: a frame buffer object with one colour texture and
// an optional depth buffer, switched into and out of, resized, and copied into
// pixel buffers for reading back. Also the texture factories of render targets.
#pragma once
#include <string>

#include "lib/tyx/frame_buffer_object.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/texture_object.h"
#include "lib/tyx/vram_buffer.h"

namespace tyx {

// Texture factories: a Texture2DObject allocated with a format triple, level 0
// uploaded from `pixels` when given. R8 (SingleChannel) or A8R8G8B8 (the others).
common::StrongHandle<Texture2DObject> CreateTexture2DSingleChannel(VramManagerHandle vram, i32 width, i32 height,
                                                                   const void* pixels, u32 flags, u32 levels);
common::StrongHandle<Texture2DObject> CreateTexture2D(VramManagerHandle vram, i32 width, i32 height,
                                                      const void* pixels, u32 flags, u32 levels);
common::StrongHandle<Texture2DObject> CreateTexture2DDefaultA(VramManagerHandle vram, i32 width, i32 height,
                                                              const void* pixels, u32 flags, u32 levels);
common::StrongHandle<Texture2DObject> CreateTexture2DDefaultB(VramManagerHandle vram, i32 width, i32 height,
                                                              const void* pixels, u32 flags, u32 levels);

// What OffscreenSurface::Create makes.
struct OffscreenOptions {
    bool depth = false;         // a depth buffer
    bool stencil = false;       // ... with stencil, at the stencil slot
    bool depthTexture = false;  // ... as a texture rather than a render buffer
    bool pixelBuffer = false;   // a pixel buffer of the surface's size for read-back
    i32 colourFormat = 3;       // 3 four bytes, 1 and 0 wider (A8R8G8B8 storage all), -7 one channel
    i32 colourType = 4;         // 4 RGBA; otherwise format 3 gives one channel
    i32 colourOption = 1;       // 0: no colour texture
    u32 textureFlags = kAllocRenderTarget;
    u32 renderBufferFlags = 0;
};

class OffscreenSurface {
public:
    static constexpr const char* kSectionName = "OffscreenBits";

    OffscreenSurface() = default;
    ~OffscreenSurface();
    OffscreenSurface(const OffscreenSurface&) = delete;
    OffscreenSurface& operator=(const OffscreenSurface&) = delete;

    void Create(VramManagerHandle vram, i32 width, i32 height, const OffscreenOptions& options);
    // Renders into the surface: pushes the capability masks and opens the
    // device section. With saveViewport the viewport and scissor become the
    // given size (0: the surface's, negative: the target texture's).
    void Begin(TextureObject* target, i32 width, i32 height, bool saveViewport);
    void End();
    void Resize(i32 width, i32 height);

    common::StrongHandle<TextureObject> GetTexture() const { return m_colour[0]; }
    // Replaces colour texture 0 (null: none) and attaches it at the colour slot.
    void AttachTexture(TextureObject* texture);
    // Replaces the depth texture (null: none) and attaches it at the depth slot.
    void AttachDepthTexture(TextureObject* texture);
    void SetName(const char* name) { m_name = name ? name : ""; }
    const std::string& GetName() const { return m_name; }
    // Copies the bound colour target into a pixel buffer (null: the surface's own).
    void CopyToPixelBuffer(VramBufferRef3* pixelBuffer);
    void CopyRegionToPixelBuffer(i32 x, i32 y, i32 width, i32 height, VramBufferRef3* pixelBuffer);
    // A pixel buffer of width x height x bytes per pixel of the colour format.
    common::StrongHandle<VramBufferRef3> NewVramBufferRef(i32 usage) const;

    i32 GetWidth() const { return m_width; }
    i32 GetHeight() const { return m_height; }
    f32 GetAspect() const { return m_aspect; }
    FrameBufferObject* GetFrameBufferObject() const { return m_frameBuffer.Get(); }
    RenderBufferObject* GetDepthRenderBuffer() const { return m_depthRenderBuffer.Get(); }
    TextureObject* GetDepthTexture() const { return m_depthTexture.Get(); }
    VramBufferRef3* GetPixelBuffer() const { return m_pixelBuffer.Get(); }
    bool IsCreated() const { return m_created != 0; }
    bool IsActive() const { return m_active != 0; }

private:
    // Colour texture 0 by the colour type and format; null for other pairs.
    common::StrongHandle<Texture2DObject> MakeColourTexture() const;

    i32 m_width = 0, m_height = 0;
    f32 m_aspect = 0;
    std::string m_name;
    VramManagerHandle m_vram;
    common::StrongHandle<FrameBufferObject> m_frameBuffer;
    common::StrongHandle<RenderBufferObject> m_depthRenderBuffer;
    common::StrongHandle<TextureObject> m_depthTexture;
    common::StrongHandle<TextureObject> m_colour[4];
    common::StrongHandle<VramBufferRef3> m_pixelBuffer;
    GlRect m_savedViewport{0, 0, 0, 0};
    u8 m_created = 0, m_active = 0, m_saveViewport = 0;
    i32 m_colourFormat = 3, m_colourType = 4, m_colourOption = 0;
    u32 m_textureFlags = 0;
    u32 m_renderBufferFlags = 0;
    i32 m_depthSlot = FrameBufferAttachmentDefs::kDepth;
    i32 m_colourCount = 1;
};

}  // namespace tyx
