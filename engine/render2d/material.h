// What a draw needs besides its vertices: up to nine textures with their
// sampling descriptions and lazily built sampler states, up to four shader or
// program references, and blend, raster and depth-stencil descriptions with
// their cached state objects. Owners (the 2D system, every font) make their
// materials directly; the count comes from the resource base.
#pragma once
#include "engine/core/resource.h"
#include "engine/gfx/gfx_states.h"
#include "engine/gfx/shader_program.h"
#include "engine/gfx/texture.h"

namespace orm {

class GfxContext_c;

class Material_c : public Resource_c {
public:
    static constexpr u32 kTextureSlots = 9;
    static constexpr u32 kShaderSlots = 4;

    Material_c();
    i32 GetTypeIndex() const override { return -1; }
    void Unload() override;

    // Nothing when the slot already holds the texture.
    void SetTexture(u32 slot, Texture_c* texture);
    Texture_c* GetTexture(u32 slot) const { return slot < kTextureSlots ? m_bindings[slot].texture.Get() : nullptr; }
    // Built on first use from the slot's description.
    SamplerState_c* GetSamplerState(u32 slot);
    // Filter codes: 1 point, 2 linear (0 counts as point).
    void SetFilters(u32 slot, u32 magnification, u32 minification, u32 mip);
    void SetBlendFunc(u32 srcColour, u32 dstColour, u32 srcAlpha, u32 dstAlpha);
    // Nothing when the slot already holds the program.
    void SetShader(ShaderProgram_c* program, u32 slot);
    ShaderProgram_c* GetShader(u32 slot) const { return slot < kShaderSlots ? m_shaders[slot].Get() : nullptr; }

    void SetDepthTest(bool on);
    void SetDepthWrite(bool on);
    void SetDepthFunc(u32 function);
    void SetCullMode(u32 mode);
    void SetFontFlag(u8 flag) { m_fontFlag = flag; }

    BlendState_c* GetBlendState();
    RasterState_c* GetRasterState();
    DepthStencilState_c* GetDepthStencilState();

    // Binds program slot 0, the textures on pixel units 0..8 and the three
    // state objects on the context.
    void Apply(GfxContext_c* ctx);

    u32 GetTextureMask() const { return m_textureMask; }
    const TextureBinding_s& GetBinding(u32 slot) const { return m_bindings[slot]; }
    const BlendTargetDesc_s& GetBlendDesc() const { return m_blendDesc.targets[0]; }
    const RasterStateDesc_s& GetRasterDesc() const { return m_rasterDesc; }
    const DepthStencilStateDesc_s& GetDepthStencilDesc() const { return m_depthDesc; }
    u8 GetFontFlag() const { return m_fontFlag; }
    // Set while the blend description blends (it is enabled and not ONE, ZERO).
    u8 IsBlending() const { return m_blending; }

private:
    u32 m_textureMask = 0;
    GfxRef<SamplerState_c> m_samplers[kTextureSlots];
    TextureBinding_s m_bindings[kTextureSlots];
    GfxRef<ShaderProgram_c> m_shaders[kShaderSlots];
    BlendStateDesc_s m_blendDesc;
    GfxRef<BlendState_c> m_blendState;
    RasterStateDesc_s m_rasterDesc;
    GfxRef<RasterState_c> m_rasterState;
    DepthStencilStateDesc_s m_depthDesc;
    GfxRef<DepthStencilState_c> m_depthState;
    f32 m_constants[7] = {1, 1, 1, 1, 1, 1, 1};
    u32 m_words[5] = {};
    f32 m_constants2[3] = {1, 1, 1};
    u32 m_word = 0;
    f32 m_power = 20.0f;
    u8 m_fontFlag = 0;
    u8 m_blending = 0;
};

}  // namespace orm
