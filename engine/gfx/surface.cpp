/*
 * Colour and depth-stencil surfaces each hold one counted texture and mirror its width, height and
 * format in their own Surface_c part. Create asks the current device for an empty texture, makes
 * it a one-level render target and passes it to SetTexture, which ends in the shared HoldTexture
 * step. The destructors release the held reference.
 */
#include "engine/gfx/surface.h"

#include "engine/gfx/gfx_device.h"
#include "engine/gfx/texture.h"

namespace orm {
namespace {

// Holds the texture in `slot` and copies its surface part (zeros for null).
bool HoldTexture(Texture_c*& slot, Surface_c& part, Texture_c* texture) {
    // The new reference is taken before the old one is released, so setting the texture a surface
    // already holds never lets its count reach zero in between.
    if (texture) texture->AddRef();
    if (slot) slot->Release();
    slot = texture;
    // The slice copies only the Surface_c base of the texture, so the surface's size and format
    // follow whatever texture it now holds.
    part = texture ? static_cast<const Surface_c&>(*texture) : Surface_c{};
    return true;
}

}  // namespace

ColourSurface_c::~ColourSurface_c() {
    if (m_texture) m_texture->Release();
}

bool ColourSurface_c::Create(const ColourSurfaceDesc_s& desc) {
    GfxDevice_c* device = GetGfxDevice();
    if (!device) return false;
    GfxRef<Texture_c> texture = device->CreateTexture();
    // The GfxRef drops its own reference when Create returns, so the texture then lives on only
    // through the reference SetTexture takes.
    if (!texture || !texture->CreateRenderTarget(desc.width, desc.height, desc.format, 1, desc.usage)) return false;
    return SetTexture(texture.Get());
}

bool ColourSurface_c::SetTexture(Texture_c* texture) { return HoldTexture(m_texture, *this, texture); }

DepthStencilSurface_c::~DepthStencilSurface_c() {
    if (m_texture) m_texture->Release();
}

bool DepthStencilSurface_c::Create(const DepthSurfaceDesc_s& desc) {
    GfxDevice_c* device = GetGfxDevice();
    if (!device) return false;
    GfxRef<Texture_c> texture = device->CreateTexture();
    // Depth surfaces pass no usage flags of their own; CreateRenderTarget still adds the
    // render-target usage. SetTexture is pure here, so the holding comes from the derived surface.
    if (!texture || !texture->CreateRenderTarget(desc.width, desc.height, desc.format, 1, 0)) return false;
    return SetTexture(texture.Get());
}

bool DepthStencilSurface_c::HoldTexture(Texture_c* texture) {
    return orm::HoldTexture(m_texture, *this, texture);
}

}  // namespace orm
