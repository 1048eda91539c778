#include "lib/tyx/texture_object.h"

#include "engine/gfx/gfx_context.h"
#include "engine/gfx/gfx_device.h"
#include "engine/gfx/texture.h"
#include "lib/tyx/vram_buffer.h"

namespace tyx {
namespace {

u32 g_nextSerial = 0;

}  // namespace

TextureObject::TextureObject(u32 target) : m_serial(g_nextSerial++), m_target(target) {
    m_sampling.addressU = m_sampling.addressV = m_sampling.addressW = 1;
    m_sampling.magFilter = 2;
    m_sampling.minFilter = 2;
    m_sampling.mipFilter = 1;
}

TextureObject::~TextureObject() = default;

void TextureObject::SetParameter(u32 code, u32 value) {
    m_sampler = nullptr;
    switch (code) {
        case kAddressU: m_sampling.addressU = value; break;
        case kAddressV: m_sampling.addressV = value; break;
        case kAddressW: m_sampling.addressW = value; break;
        case kMinFilter: m_sampling.minFilter = value; break;
        case kMagFilter: m_sampling.magFilter = value; break;
        default: break;
    }
}

void TextureObject::SetParameterFloat(u32 code, f32 value) {
    m_sampler = nullptr;
    if (code == 10) m_sampling.mipLodBias = value;
}

void TextureObject::SetParameterVector(u32 code, const f32* values) {
    m_sampler = nullptr;
    if (code == 11 && values)
        for (int i = 0; i < 4; ++i) m_sampling.borderColour[i] = values[i];
}

void TextureObject::WrapTexture(orm::Texture_c* texture) {
    m_sampling.texture = texture;
    m_sampler = nullptr;
    m_width = texture ? static_cast<i32>(texture->width) : 0;
    m_height = texture ? static_cast<i32>(texture->height) : 0;
    m_surfaceDesc.surface = texture;
}

void TextureObject::Bind(u32 unit) {
    orm::GfxContext_c* ctx = orm::GetCurrentGfxContext();
    if (!ctx) return;
    if (!m_sampler)
        if (orm::GfxDevice_c* device = orm::GetGfxDevice()) m_sampler = device->CreateSamplerState(m_sampling);
    ctx->SetPixelTexture(unit, m_sampler.Get());
}

void TextureObject::Unbind(u32 unit) {
    if (orm::GfxContext_c* ctx = orm::GetCurrentGfxContext()) ctx->SetPixelTexture(unit, nullptr);
}

Texture2DObject::Texture2DObject(VramManagerHandle vram) : TextureObject(kTarget2D) { vram.Release(); }

Texture2DObject::~Texture2DObject() = default;

void SetCopyTargetFromPixelBuffer(common::StrongHandle<VramBufferRef<3>> pixelBuffer) {
    if (orm::GfxContext_c* ctx = orm::GetCurrentGfxContext())
        ctx->SetCopyTarget(pixelBuffer ? pixelBuffer->GetBuffer() : nullptr);
}

void ClearCopyTarget() {
    if (orm::GfxContext_c* ctx = orm::GetCurrentGfxContext()) ctx->SetCopyTarget(nullptr);
}

}  // namespace tyx
