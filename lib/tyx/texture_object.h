// The render layer's texture handle: a device texture (or, for render
// targets, a colour or depth-stencil surface) with the OpenGL-like description
// of its image, its sampling parameters and the device sampler state built
// from them.
#pragma once
#include "engine/common/handle.h"
#include "engine/gfx/gfx_states.h"
#include "engine/gfx/surface.h"
#include "lib/tyx/surface_desc.h"
#include "lib/tyx/vram_manager.h"

namespace tyx {

class GlWrap;
template <int N>
class VramBufferRef;

// Allocation flags of TexImage2D.
enum TextureAllocFlags_e : u32 {
    kAllocRenderTarget = 0x4,     // storage is a colour surface
    kAllocMultisample = 0x10,     // depth surfaces: four samples
    kAllocSurfaceFlag = 0x200,    // bit 0 of the surface description's flags
    kAllocReadBack = 0x400,       // device usage 0x10
    kAllocReadBack2 = 0x800,      // device usage 0x100
    kAllocDepthStencil = 0x1000,  // storage is a depth-stencil surface
};

class TextureObject : public common::StrongHandledObject<TextureObject> {
public:
    // Parameter codes of SetParameter.
    enum Parameter_e : u32 { kAddressU = 0, kAddressV = 1, kAddressW = 2, kMinFilter = 3, kMagFilter = 4 };
    static constexpr u32 kTarget2D = 771;

    explicit TextureObject(u32 target);
    ~TextureObject() override;

    void SetParameter(u32 code, u32 value);
    // Code 10: the mip LOD bias; other codes only drop the sampler state.
    void SetParameterFloat(u32 code, f32 value);
    // Code 11: the border colour.
    void SetParameterVector(u32 code, const f32* values);

    // Storage of the given size: internal format 1 (four channels), 2 (two),
    // 5 and 6 (one) or 37 (depth with stencil), of 32-bit floats (type 0),
    // halves (1) or bytes; `levels` 0 asks for the whole chain.
    bool TexImage2D(i32 width, i32 height, u32 internalFormat, u32 pixelFormat, u32 pixelType, u32 levels, u32 flags);
    // Uploads one level (rows of its size, tightly packed). False without
    // storage or when the device cannot take it.
    bool TexSubImage2D(u32 level, i32 width, i32 height, u32 pixelFormat, u32 pixelType, const void* pixels);
    // Storage with the whole chain, level 0 from `pixels`, and every further
    // level box-filtered from the one above.
    bool BuildMipmaps(GlWrap* wrap, u32 internalFormat, i32 width, i32 height, u32 pixelFormat, u32 pixelType,
                      const void* pixels, u32 flags);
    // A texture file through the device (crunch first, then DDS).
    bool LoadFromFile(const char* path, u32 internalFormat, u32 pixelFormat, u32 pixelType);
    // Uses an existing device texture (its size, one reference held).
    void WrapTexture(orm::Texture_c* texture);

    // Sets the texture with its sampling at pixel unit `unit` of the thread's
    // context (the sampler state is built when none is cached).
    void Bind(u32 unit);
    static void Unbind(u32 unit);

    SurfaceDesc& GetSurfaceDesc() { return m_surfaceDesc; }
    orm::Texture_c* GetTexture() const { return m_sampling.texture.Get(); }
    orm::ColourSurface_c* GetColourSurface() const { return m_colourSurface.Get(); }
    orm::DepthStencilSurface_c* GetDepthSurface() const { return m_depthSurface.Get(); }
    const orm::TextureBinding_s& GetSampling() const { return m_sampling; }
    orm::SamplerState_c* GetCachedSampler() const { return m_sampler.Get(); }
    u32 GetSerial() const { return m_serial; }
    u32 GetTarget() const { return m_target; }
    u32 GetInternalFormat() const { return m_internalFormat; }
    u32 GetPixelFormat() const { return m_pixelFormat; }
    u32 GetPixelType() const { return m_pixelType; }
    i32 GetWidth() const { return m_width; }
    i32 GetHeight() const { return m_height; }
    i32 GetDepth() const { return m_depth; }
    // Levels written so far, counted from level 0 without a gap.
    u32 GetLevelsWritten() const;

    // The device pixel format of an internal format and pixel type.
    static u32 DevicePixelFormat(u32 internalFormat, u32 pixelType);

protected:
    void ResetStorage();
    // Records a written level; only levels written from 0 on are sampled.
    void MarkLevelWritten(u32 level);

    u32 m_serial;
    u32 m_target;
    u32 m_internalFormat = 0;
    u32 m_pixelFormat = 0;
    u32 m_pixelType = 0;
    i32 m_width = 0, m_height = 0, m_depth = 0;
    SurfaceDesc m_surfaceDesc;
    orm::GfxRef<orm::ColourSurface_c> m_colourSurface;
    orm::GfxRef<orm::DepthStencilSurface_c> m_depthSurface;
    u8 m_renderTarget = 0;  // allocated with flag 0x4
    u8 m_depthTarget = 0;   // allocated with flag 0x1000
    u32 m_writtenLevels = 0;  // bit n: level n written
    orm::TextureBinding_s m_sampling;
    orm::GfxRef<orm::SamplerState_c> m_sampler;
};

class Texture2DObject : public TextureObject {
public:
    explicit Texture2DObject(VramManagerHandle vram = nullptr);
    ~Texture2DObject() override;

private:
    orm::GfxRef<orm::GfxResource_c> m_unused[3];
};

// The handle's device pixel buffer becomes the copy target of the thread's
// context; ClearCopyTarget sets none.
void SetCopyTargetFromPixelBuffer(common::StrongHandle<VramBufferRef<3>> pixelBuffer);
void ClearCopyTarget();

}  // namespace tyx
