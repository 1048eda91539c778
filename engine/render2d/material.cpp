/*
 * Holds a material's texture bindings, shader references and blend, raster and depth-stencil
 * descriptions, and turns each description into a device state object only when it is asked for.
 * Every setter that changes a description drops the matching cached object, so the next getter
 * rebuilds it from the current description through the graphics device. Apply pushes everything to
 * a context through those getters, so the lazy building happens at draw time.
 */
#include "engine/render2d/material.h"

#include "engine/gfx/gfx_context.h"
#include "engine/gfx/gfx_device.h"

namespace orm {

Material_c::Material_c() {
    // Each of the nine bindings starts with the same address and filter codes; its texture starts
    // empty and its mask bit clear.
    for (TextureBinding_s& b : m_bindings) {
        b.addressU = b.addressV = b.addressW = 1;
        b.magFilter = b.minFilter = b.mipFilter = 2;
    }
    m_depthDesc.depthCompare = 3;
}

void Material_c::Unload() {
    for (GfxRef<ShaderProgram_c>& s : m_shaders) s = nullptr;
    for (u32 i = 0; i < kTextureSlots; ++i) {
        m_samplers[i] = nullptr;
        m_bindings[i].texture = nullptr;
    }
    m_textureMask = 0;
}

void Material_c::SetTexture(u32 slot, Texture_c* texture) {
    // An out-of-range slot is ignored, and setting the texture already there keeps the cached
    // sampler instead of rebuilding it.
    if (slot >= kTextureSlots || m_bindings[slot].texture.Get() == texture) return;
    m_samplers[slot] = nullptr;
    m_bindings[slot].texture = texture;
    if (texture)
        m_textureMask |= 1u << slot;
    else
        m_textureMask &= ~(1u << slot);
}

SamplerState_c* Material_c::GetSamplerState(u32 slot) {
    if (slot >= kTextureSlots) return nullptr;
    // Without a device nothing is cached and null comes back; a later call tries again.
    if (!m_samplers[slot])
        if (GfxDevice_c* device = GetGfxDevice()) m_samplers[slot] = device->CreateSamplerState(m_bindings[slot]);
    return m_samplers[slot].Get();
}

void Material_c::SetFilters(u32 slot, u32 magnification, u32 minification, u32 mip) {
    if (slot >= kTextureSlots) return;
    TextureBinding_s& b = m_bindings[slot];
    b.magFilter = magnification;
    b.minFilter = minification;
    b.mipFilter = mip;
    m_samplers[slot] = nullptr;
}

void Material_c::SetBlendFunc(u32 srcColour, u32 dstColour, u32 srcAlpha, u32 dstAlpha) {
    BlendTargetDesc_s& t = m_blendDesc.targets[0];
    t.srcColour = srcColour;
    t.dstColour = dstColour;
    t.srcAlpha = srcAlpha;
    t.dstAlpha = dstAlpha;
    m_blendState = nullptr;
    // blendEnable is read from the description as it stands, since this call does not change it;
    // factors 1, 0 for both colour and alpha count as not blending even when enabled.
    m_blending = t.blendEnable && !(srcColour == 1 && dstColour == 0 && srcAlpha == 1 && dstAlpha == 0);
}

void Material_c::SetShader(ShaderProgram_c* program, u32 slot) {
    if (slot < kShaderSlots && m_shaders[slot].Get() != program) m_shaders[slot] = program;
}

void Material_c::SetDepthTest(bool on) {
    m_depthDesc.depthTest = on ? 1 : 0;
    m_depthState = nullptr;
}

void Material_c::SetDepthWrite(bool on) {
    m_depthDesc.depthWrite = on ? 1 : 0;
    m_depthState = nullptr;
}

void Material_c::SetDepthFunc(u32 function) {
    m_depthDesc.depthCompare = function;
    m_depthState = nullptr;
}

void Material_c::SetCullMode(u32 mode) {
    m_rasterDesc.cullMode = mode;
    m_rasterState = nullptr;
}

BlendState_c* Material_c::GetBlendState() {
    if (!m_blendState)
        if (GfxDevice_c* device = GetGfxDevice()) m_blendState = device->CreateBlendState(m_blendDesc);
    return m_blendState.Get();
}

RasterState_c* Material_c::GetRasterState() {
    if (!m_rasterState)
        if (GfxDevice_c* device = GetGfxDevice()) m_rasterState = device->CreateRasterState(m_rasterDesc);
    return m_rasterState.Get();
}

DepthStencilState_c* Material_c::GetDepthStencilState() {
    if (!m_depthState)
        if (GfxDevice_c* device = GetGfxDevice()) m_depthState = device->CreateDepthStencilState(m_depthDesc);
    return m_depthState.Get();
}

void Material_c::Apply(GfxContext_c* ctx) {
    ctx->SetShaderProgram(m_shaders[0].Get());
    // Slots with a clear mask bit get null, so a unit bound by an earlier material does not stay
    // set.
    for (u32 slot = 0; slot < kTextureSlots; ++slot)
        ctx->SetPixelTexture(slot, (m_textureMask >> slot) & 1u ? GetSamplerState(slot) : nullptr);
    ctx->SetBlendState(GetBlendState());
    ctx->SetRasterState(GetRasterState());
    ctx->SetDepthStencilState(GetDepthStencilState());
}

}  // namespace orm
