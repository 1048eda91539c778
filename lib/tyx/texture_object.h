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

template <int N>
class VramBufferRef;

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
    // Uses an existing device texture (its size, one reference held).
    void WrapTexture(orm::Texture_c* texture);
    // Sets the texture with its sampling at pixel unit `unit` of the thread's
    // context (the sampler state is built when none is cached).
    void Bind(u32 unit);
    static void Unbind(u32 unit);

    SurfaceDesc& GetSurfaceDesc() { return m_surfaceDesc; }
    orm::Texture_c* GetTexture() const { return m_sampling.texture.Get(); }
    const orm::TextureBinding_s& GetSampling() const { return m_sampling; }
    orm::SamplerState_c* GetCachedSampler() const { return m_sampler.Get(); }
    u32 GetSerial() const { return m_serial; }
    u32 GetTarget() const { return m_target; }
    u32 GetInternalFormat() const { return m_internalFormat; }
    i32 GetWidth() const { return m_width; }
    i32 GetHeight() const { return m_height; }

protected:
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
