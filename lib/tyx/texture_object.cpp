/*
 * Implements texture objects over the engine's device textures. TexImage2D allocates storage as a
 * depth-stencil surface, a colour render-target surface or a plain texture, while LoadFromFile and
 * WrapTexture adopt an existing device texture; each first clears the old storage. Sampling
 * settings live in m_sampling, and the device sampler is built lazily in Bind and cached; the
 * setters, TexImage2D, LoadFromFile and level changes drop that cache. A mask of written levels
 * tracks the run of filled levels from level 0, and maxLod follows it. BuildMipmaps box-filters
 * level 0 downwards on the CPU for the formats it knows.
 */
#include "lib/tyx/texture_object.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "engine/file/virtual_path.h"
#include "engine/gfx/gfx_context.h"
#include "engine/gfx/gfx_device.h"
#include "engine/gfx/texture.h"
#include "lib/tyx/vram_buffer.h"

namespace tyx {
namespace {

// Serials start at 0 and rise by one for each constructed TextureObject.
u32 g_nextSerial = 0;

// One level box-filtered into the next: each texel the mean of the 2x2 texels
// above it (edges clamped), `channels` components of type T per texel.
template <typename T>
void BoxFilter(const T* from, u32 w, u32 h, T* to, u32 channels) {
    // Halves each side, rounding down but never below 1: 5x1 becomes 2x1.
    const u32 nw = std::max(1u, w / 2), nh = std::max(1u, h / 2);
    for (u32 y = 0; y < nh; ++y)
        for (u32 x = 0; x < nw; ++x) {
            // Clamping covers levels one texel wide or high: for w = 1, x0 = x1 = 0 and the same
            // texel counts twice.
            const u32 x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
            const u32 y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
            for (u32 c = 0; c < channels; ++c) {
                auto at = [&](u32 px, u32 py) { return from[(size_t(py) * w + px) * channels + c]; };
                // Integers are summed as u32 (up to 4 x 255 = 1020 for u8) and rounded to nearest
                // by adding 2: 1, 2, 2, 2 gives (7 + 2) / 4 = 2. Floats take the plain mean.
                if constexpr (std::is_floating_point_v<T>)
                    to[(size_t(y) * nw + x) * channels + c] = (at(x0, y0) + at(x1, y0) + at(x0, y1) + at(x1, y1)) / 4;
                else
                    to[(size_t(y) * nw + x) * channels + c] =
                        static_cast<T>((u32(at(x0, y0)) + at(x1, y0) + at(x0, y1) + at(x1, y1) + 2) / 4);
            }
        }
}

}  // namespace

TextureObject::TextureObject(u32 target) : m_serial(g_nextSerial++), m_target(target) {
    m_sampling.addressU = m_sampling.addressV = m_sampling.addressW = 1;
    m_sampling.magFilter = 2;
    m_sampling.minFilter = 2;
    m_sampling.mipFilter = 1;
}

TextureObject::~TextureObject() = default;

void TextureObject::SetParameter(u32 code, u32 value) {
    // Every setter drops the cached sampler, even for an unknown code, so the next Bind builds a
    // new one from m_sampling.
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
    // Reads exactly four values; a null pointer changes nothing but still drops the sampler.
    if (code == 11 && values)
        for (int i = 0; i < 4; ++i) m_sampling.borderColour[i] = values[i];
}

u32 TextureObject::DevicePixelFormat(u32 internalFormat, u32 pixelType) {
    switch (internalFormat) {
        // Only internal formats 1 and 2 depend on the pixel type. For format 1, type 0 gives 35,
        // type 1 gives 31 and any other type gives 21; unknown internal formats also give 21.
        case 1: return pixelType == 0 ? 35 : pixelType == 1 ? 31 : 21;
        case 2: return pixelType == 0 ? 34 : pixelType == 1 ? 30 : 13;
        case 5:
        case 6: return 9;
        case 37: return 37;
        default: return 21;
    }
}

void TextureObject::ResetStorage() {
    m_sampling.texture = nullptr;
    m_colourSurface = nullptr;
    m_depthSurface = nullptr;
    m_surfaceDesc.surface = nullptr;
    m_writtenLevels = 0;
    // maxLod 0 limits sampling to level 0 until more levels are marked written; clearing the
    // cached sampler is left to callers.
    m_sampling.maxLod = 0;
}

// Counts the consecutive written levels from level 0: mask 0b1011 gives 2, because level 2 is
// missing.
u32 TextureObject::GetLevelsWritten() const { return static_cast<u32>(std::countr_one(m_writtenLevels)); }

void TextureObject::MarkLevelWritten(u32 level) {
    // Levels from 32 up do not fit the mask and are ignored.
    if (level >= 32) return;
    const u32 before = GetLevelsWritten();
    m_writtenLevels |= 1u << level;
    const u32 after = GetLevelsWritten();
    // maxLod moves only when the run from level 0 grows. With level 0 written, writing level 2
    // leaves maxLod at 0; writing level 1 next makes the run 3 and maxLod 2.
    if (after != before) {
        m_sampling.maxLod = static_cast<f32>(after - 1);
        m_sampler = nullptr;
    }
}

bool TextureObject::TexImage2D(i32 width, i32 height, u32 internalFormat, u32 pixelFormat, u32 pixelType, u32 levels,
                               u32 flags) {
    m_sampler = nullptr;
    orm::GfxDevice_c* device = orm::GetGfxDevice();
    // These checks fail before ResetStorage and so keep the old storage; a failed creation below
    // leaves the object with none.
    if (!device || width <= 0 || height <= 0) return false;
    const u32 format = DevicePixelFormat(internalFormat, pixelType);
    const u32 usage = ((flags & kAllocReadBack) ? 0x10u : 0u) | ((flags & kAllocReadBack2) ? 0x100u : 0u);
    const u32 w = static_cast<u32>(width), h = static_cast<u32>(height);
    ResetStorage();
    // Depth-stencil wins when both flags are set. Only the depth path takes the multisample flag,
    // and only the plain texture path uses levels.
    if (flags & kAllocDepthStencil) {
        orm::DepthSurfaceDesc_s desc;
        desc.format = format;
        desc.width = w;
        desc.height = h;
        desc.sampleMode = (flags & kAllocMultisample) ? 2 : 0;
        m_depthSurface = device->CreateDepthStencilSurface(desc);
        if (!m_depthSurface) return false;
        m_sampling.texture = m_depthSurface->GetTexture();
        m_surfaceDesc.surface = m_depthSurface.Get();
    } else if (flags & kAllocRenderTarget) {
        m_colourSurface = device->CreateColourSurface({w, h, format, usage});
        if (!m_colourSurface) return false;
        m_sampling.texture = m_colourSurface->GetTexture();
        m_surfaceDesc.surface = m_colourSurface.Get();
    } else {
        orm::GfxRef<orm::Texture_c> texture = device->CreateTexture();
        if (!texture || !texture->Create(w, h, levels, format, 1, usage)) return false;
        m_sampling.texture = texture;
        m_surfaceDesc.surface = texture.Get();
    }
    // Render targets are drawn into (level 0); image levels count once uploaded.
    if (flags & (kAllocDepthStencil | kAllocRenderTarget)) MarkLevelWritten(0);
    m_renderTarget = (flags & kAllocRenderTarget) ? 1 : 0;
    m_depthTarget = (flags & kAllocDepthStencil) ? 1 : 0;
    m_internalFormat = internalFormat;
    m_pixelFormat = pixelFormat;
    m_pixelType = pixelType;
    m_width = width;
    m_height = height;
    m_depth = 1;
    m_surfaceDesc.flags = (flags & kAllocSurfaceFlag) ? 1 : 0;
    return true;
}

bool TextureObject::TexSubImage2D(u32 level, i32 width, i32 height, u32 pixelFormat, u32 pixelType,
                                  const void* pixels) {
    (void)pixelFormat, (void)pixelType;
    orm::Texture_c* texture = m_sampling.texture.Get();
    // Refuses when there is no internal format or storage (as after a failed LoadFromFile), no
    // pixels, or a level beyond the texture's count.
    if (!m_internalFormat || !texture || !pixels || level >= texture->GetLevelCount()) return false;
    // The device reads a whole level: pixels of another size are refused
    // rather than read past their end.
    const u32 levelWidth = std::max(1u, texture->width >> level), levelHeight = std::max(1u, texture->height >> level);
    if (width != static_cast<i32>(levelWidth) || height != static_cast<i32>(levelHeight)) return false;
    if (!texture->UpdateLevel(level, pixels)) return false;
    MarkLevelWritten(level);
    return true;
}

bool TextureObject::BuildMipmaps(GlWrap* wrap, u32 internalFormat, i32 width, i32 height, u32 pixelFormat,
                                 u32 pixelType, const void* pixels, u32 flags) {
    (void)wrap;
    // Levels 0 goes to the allocation; the loop below uses whatever level count the texture then
    // reports.
    if (!TexImage2D(width, height, internalFormat, pixelFormat, pixelType, 0, flags)) return false;
    // Null pixels still succeed, with storage only; pixels that fail to upload give false.
    if (!pixels || !TexSubImage2D(0, width, height, pixelFormat, pixelType, pixels)) return pixels == nullptr;
    orm::Texture_c* texture = m_sampling.texture.Get();
    // Channels and component type of the formats that filter per component;
    // the others keep level 0 only (and sample only it).
    u32 channels = 0;
    bool floats = false;
    switch (texture->format) {
        case 21: channels = 4; break;
        case 13: channels = 2; break;
        case 9: channels = 1; break;
        case 35: channels = 4, floats = true; break;
        case 34: channels = 2, floats = true; break;
        // Other formats keep level 0 alone, and maxLod stays 0 so only that level is sampled.
        default: return true;
    }
    const size_t component = floats ? 4 : 1;
    u32 w = static_cast<u32>(width), h = static_cast<u32>(height);
    // Copies level 0, taken to be tightly packed: w x h x channels x component bytes.
    std::vector<u8> above(static_cast<const u8*>(pixels), static_cast<const u8*>(pixels) + size_t(w) * h * channels * component);
    std::vector<u8> level;
    for (u32 l = 1; l < texture->GetLevelCount(); ++l) {
        const u32 nw = std::max(1u, w / 2), nh = std::max(1u, h / 2);
        level.assign(size_t(nw) * nh * channels * component, 0);
        if (floats)
            BoxFilter(reinterpret_cast<const f32*>(above.data()), w, h, reinterpret_cast<f32*>(level.data()), channels);
        else
            BoxFilter(above.data(), w, h, level.data(), channels);
        // A failed upload ends the chain but not the call: earlier levels stay marked written and
        // true is still returned.
        if (!texture->UpdateLevel(l, level.data())) break;
        MarkLevelWritten(l);
        // The new level becomes the source of the next; swapping reuses both buffers.
        above.swap(level);
        w = nw;
        h = nh;
    }
    return true;
}

bool TextureObject::LoadFromFile(const char* path, u32 internalFormat, u32 pixelFormat, u32 pixelType) {
    orm::GfxDevice_c* device = orm::GetGfxDevice();
    if (!device || !path) return false;
    orm::GfxRef<orm::Texture_c> texture = device->LoadTexture(framework::MapPathString(path).c_str());
    m_sampler = nullptr;
    // Failure clears the storage and zeroes the internal format, so TexSubImage2D refuses until
    // storage is made again.
    if (!texture) {
        ResetStorage();
        m_internalFormat = 0;
        return false;
    }
    WrapTexture(texture.Get());
    m_internalFormat = internalFormat;
    m_pixelFormat = pixelFormat;
    m_pixelType = pixelType;
    m_depth = 1;
    return true;
}

void TextureObject::WrapTexture(orm::Texture_c* texture) {
    ResetStorage();
    m_sampling.texture = texture;
    m_width = texture ? static_cast<i32>(texture->width) : 0;
    m_height = texture ? static_cast<i32>(texture->height) : 0;
    m_surfaceDesc.surface = texture;
    // A texture made elsewhere comes with its levels filled.
    m_writtenLevels = texture ? ~0u : 0;
    m_sampling.maxLod = 3.402823e38f;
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
    // A null pixel buffer clears the copy target, as ClearCopyTarget does.
    if (orm::GfxContext_c* ctx = orm::GetCurrentGfxContext())
        ctx->SetCopyTarget(pixelBuffer ? pixelBuffer->GetBuffer() : nullptr);
}

void ClearCopyTarget() {
    if (orm::GfxContext_c* ctx = orm::GetCurrentGfxContext()) ctx->SetCopyTarget(nullptr);
}

}  // namespace tyx
