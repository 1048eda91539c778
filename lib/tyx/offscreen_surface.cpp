/*
 * Manages an off-screen render target: a frame buffer object with an optional colour texture, a
 * depth render buffer or depth texture, and an optional pixel buffer for read-back. Create records
 * the options and builds the attachments. Begin binds the frame buffer between device sections and
 * pushes the GlWrap's capabilities, and End closes the section and pops them, so the two calls
 * must be paired. Resize rebuilds whichever attachments exist at the new size, and the copy
 * methods read the colour target into a pixel buffer whose size comes from the colour format. The
 * Create functions near the top differ only in the format triple they pass.
 */
#include "lib/tyx/offscreen_surface.h"

#include "engine/gfx/gfx_context.h"
#include "engine/gfx/gfx_device.h"

namespace tyx {
namespace {

common::StrongHandle<Texture2DObject> MakeTexture(VramManagerHandle vram, i32 width, i32 height, u32 internalFormat,
                                                  u32 pixelFormat, u32 pixelType, const void* pixels, u32 flags,
                                                  u32 levels) {
    // Storage is allocated whether or not pixels are given; only level 0 is uploaded, and only
    // when pixels is non-null.
    common::StrongHandle<Texture2DObject> texture(new Texture2DObject(std::move(vram)));
    texture->TexImage2D(width, height, internalFormat, pixelFormat, pixelType, levels, flags);
    if (pixels) texture->TexSubImage2D(0, width, height, pixelFormat, pixelType, pixels);
    return texture;
}

// Passed as the internal format by the two Default variants.
constexpr u32 kDefaultFormat = static_cast<u32>(-1);

}  // namespace

common::StrongHandle<Texture2DObject> CreateTexture2DSingleChannel(VramManagerHandle vram, i32 width, i32 height,
                                                                   const void* pixels, u32 flags, u32 levels) {
    return MakeTexture(std::move(vram), width, height, 6, 3, 3, pixels, flags, levels);
}
common::StrongHandle<Texture2DObject> CreateTexture2D(VramManagerHandle vram, i32 width, i32 height,
                                                      const void* pixels, u32 flags, u32 levels) {
    return MakeTexture(std::move(vram), width, height, 1, 1, 3, pixels, flags, levels);
}
common::StrongHandle<Texture2DObject> CreateTexture2DDefaultA(VramManagerHandle vram, i32 width, i32 height,
                                                              const void* pixels, u32 flags, u32 levels) {
    return MakeTexture(std::move(vram), width, height, kDefaultFormat, 1, 1, pixels, flags, levels);
}
common::StrongHandle<Texture2DObject> CreateTexture2DDefaultB(VramManagerHandle vram, i32 width, i32 height,
                                                              const void* pixels, u32 flags, u32 levels) {
    return MakeTexture(std::move(vram), width, height, kDefaultFormat, 1, 0, pixels, flags, levels);
}

OffscreenSurface::~OffscreenSurface() = default;

common::StrongHandle<Texture2DObject> OffscreenSurface::MakeColourTexture() const {
    // Bit 0x8 is added whenever m_colourOption is set.
    const u32 flags = m_textureFlags | (m_colourOption ? 0x8u : 0u);
    // The texture is chosen by type and format. Worked example: type 4 with format 1 gives
    // CreateTexture2DDefaultA, and any other type with format 3 gives the single-channel texture.
    // Any other combination returns null, and callers then attach nothing.
    if (m_colourType == 4) {
        if (m_colourFormat == 0) return CreateTexture2DDefaultB(m_vram, m_width, m_height, nullptr, flags, 1);
        if (m_colourFormat == 1) return CreateTexture2DDefaultA(m_vram, m_width, m_height, nullptr, flags, 1);
        if (m_colourFormat == 3) return CreateTexture2D(m_vram, m_width, m_height, nullptr, flags, 1);
    } else if (m_colourFormat == 3) {
        return CreateTexture2DSingleChannel(m_vram, m_width, m_height, nullptr, flags, 1);
    }
    return nullptr;
}

void OffscreenSurface::Create(VramManagerHandle vram, i32 width, i32 height, const OffscreenOptions& options) {
    m_colourFormat = options.colourFormat;
    m_colourType = options.colourType;
    m_colourOption = options.colourOption;
    m_textureFlags = options.textureFlags;
    m_renderBufferFlags = options.renderBufferFlags;
    m_created = 1;
    m_vram = std::move(vram);
    m_width = width;
    m_height = height;
    // A zero height gives an aspect of 0 instead of dividing by zero.
    m_aspect = height ? static_cast<f32>(width) / static_cast<f32>(height) : 0.0f;
    m_frameBuffer = new FrameBufferObject();
    m_colourCount = 1;
    if (options.depth) {
        // The stencil slot is chosen when stencil is requested. Only the render-buffer branch
        // below uses m_depthSlot.
        m_depthSlot = options.stencil ? FrameBufferAttachmentDefs::kStencil : FrameBufferAttachmentDefs::kDepth;
        if (options.depthTexture) {
            m_depthTexture = new Texture2DObject(m_vram);
            m_depthTexture->TexImage2D(width, height, 37, 37, 3, 1, kAllocDepthStencil);
            m_frameBuffer->AttachColourTexture(FrameBufferAttachmentDefs::kDepth, m_depthTexture.Get());
        } else {
            m_depthRenderBuffer = new RenderBufferObject(m_vram, 37, width, height, m_renderBufferFlags);
            m_frameBuffer->AttachRenderBuffer(m_depthSlot, m_depthRenderBuffer.Get());
        }
    }
    if (m_colourOption) {
        // Runs after every option field is stored, because MakeColourTexture reads those members.
        m_colour[0] = MakeColourTexture();
        if (m_colour[0]) m_frameBuffer->AttachColourTexture(FrameBufferAttachmentDefs::kColour0, m_colour[0].Get());
    }
    if (options.pixelBuffer) m_pixelBuffer = NewVramBufferRef(1);
}

void OffscreenSurface::Begin(TextureObject* target, i32 width, i32 height, bool saveViewport) {
    GlWrap* wrap = GetGlWrap();
    orm::GfxContext_c* ctx = orm::GetCurrentGfxContext();
    if (!wrap || !ctx || !m_frameBuffer) return;
    // Pushed here so that End's pop undoes any capability change made while the surface is bound.
    wrap->PushCapabilities();
    orm::GfxRef<orm::FrameBuffer_c> frameBuffer = m_frameBuffer->GetFrameBuffer();
    orm::GfxDeviceContext_c* dc = ctx->GetDeviceContext();
    // An open section is ended before the frame buffer is switched; a new section is then opened
    // under kSectionName.
    if (ctx->IsSectionOpen() && dc) dc->EndSection(0);
    ctx->SetFrameBuffer(frameBuffer.Get());
    ctx->SetSectionOpen(true);
    if (dc) dc->BeginSection(kSectionName);
    m_active = 1;
    m_saveViewport = saveViewport ? 1 : 0;
    if (saveViewport) {
        m_savedViewport = wrap->GetViewport();
        // Worked example: a width of 0 uses the surface size, such as 512x256. Negative sizes use
        // the target's size, but only when a target is given; otherwise the negative values go to
        // Viewport and Scissor.
        if (width == 0 || height == 0) {
            width = m_width;
            height = m_height;
        } else if ((width < 0 || height < 0) && target) {
            width = target->GetWidth();
            height = target->GetHeight();
        }
        wrap->Viewport(0, 0, width, height);
        wrap->Scissor(0, 0, width, height);
    }
}

void OffscreenSurface::End() {
    m_active = 0;
    GlWrap* wrap = GetGlWrap();
    orm::GfxContext_c* ctx = orm::GetCurrentGfxContext();
    if (ctx) {
        if (orm::GfxDeviceContext_c* dc = ctx->GetDeviceContext()) dc->EndSection(0);
        ctx->SetSectionOpen(false);
    }
    if (!wrap) return;
    // Pops the level pushed in Begin, so capability changes made since Begin are undone at the
    // device.
    wrap->PopCapabilities();
    if (m_saveViewport) {
        const GlRect& r = m_savedViewport;
        wrap->Viewport(r.x, r.y, r.width, r.height);
        // The scissor is restored to the saved viewport rectangle, not to the scissor that was in
        // force before Begin.
        wrap->Scissor(r.x, r.y, r.width, r.height);
    }
}

void OffscreenSurface::Resize(i32 width, i32 height) {
    if (width == m_width && height == m_height) return;
    m_width = width;
    m_height = height;
    m_aspect = height ? static_cast<f32>(width) / static_cast<f32>(height) : 0.0f;
    if (!m_frameBuffer) return;
    // A colour texture is rebuilt only when one exists, and it replaces the old one, including a
    // texture given through AttachTexture.
    if (m_colour[0]) {
        m_colour[0] = MakeColourTexture();
        m_frameBuffer->AttachColourTexture(FrameBufferAttachmentDefs::kColour0, m_colour[0].Get());
    }
    if (m_depthRenderBuffer) {
        const orm::Surface_c* s = m_depthRenderBuffer->GetSurfacePart();
        // The buffer is replaced only when its surface is missing or its size differs; a matching
        // buffer is kept.
        if (!s || s->width != static_cast<u32>(width) || s->height != static_cast<u32>(height)) {
            // The new buffer keeps the flags the surface was made with, so its
            // sample count still matches the colour texture's.
            m_depthRenderBuffer = new RenderBufferObject(m_vram, 37, width, height, m_renderBufferFlags);
            m_frameBuffer->AttachRenderBuffer(m_depthSlot, m_depthRenderBuffer.Get());
        }
    } else if (m_depthTexture && (m_depthTexture->GetWidth() != width || m_depthTexture->GetHeight() != height)) {
        // The depth texture is reallocated in place and attached again.
        m_depthTexture->TexImage2D(width, height, 37, 37, 3, 1, kAllocDepthStencil);
        m_frameBuffer->AttachColourTexture(FrameBufferAttachmentDefs::kDepth, m_depthTexture.Get());
    }
}

void OffscreenSurface::AttachTexture(TextureObject* texture) {
    m_colour[0] = texture;
    if (m_frameBuffer) m_frameBuffer->AttachColourTexture(FrameBufferAttachmentDefs::kColour0, texture);
}

void OffscreenSurface::AttachDepthTexture(TextureObject* texture) {
    m_depthTexture = texture;
    if (m_frameBuffer) m_frameBuffer->AttachColourTexture(FrameBufferAttachmentDefs::kDepth, texture);
}

void OffscreenSurface::CopyToPixelBuffer(VramBufferRef3* pixelBuffer) {
    CopyRegionToPixelBuffer(0, 0, m_width, m_height, pixelBuffer);
}

void OffscreenSurface::CopyRegionToPixelBuffer(i32 x, i32 y, i32 width, i32 height, VramBufferRef3* pixelBuffer) {
    // A null argument falls back to the surface's own pixel buffer made by Create.
    VramBufferRef3* target = pixelBuffer ? pixelBuffer : m_pixelBuffer.Get();
    SetCopyTargetFromPixelBuffer(target);
    // Formats 3, 1 and 0 copy with kind 1, and -7 with kind 3. Any other format copies nothing,
    // but the copy target is still set and cleared.
    if (m_colourFormat == 3 || m_colourFormat == 1 || m_colourFormat == 0)
        CopyColourTargetRegion(x, y, width, height, 1);
    else if (m_colourFormat == -7)
        CopyColourTargetRegion(x, y, width, height, 3);
    ClearCopyTarget();
}

common::StrongHandle<VramBufferRef3> OffscreenSurface::NewVramBufferRef(i32 usage) const {
    // Worked example: format 1 at 256x256 gives 256 * 256 * 8 = 524288 bytes.
    const u32 bytesPerPixel = m_colourFormat == 3 ? 4 : m_colourFormat == 1 ? 8 : m_colourFormat == 0 ? 16 : 0;
    common::StrongHandle<VramBufferRef3> buffer(new VramBufferRef3());
    const u64 size = u64(m_width > 0 ? m_width : 0) * u64(m_height > 0 ? m_height : 0) * bytesPerPixel;
    // Negative dimensions count as 0 and the product is taken in u64. A size above kMaxDrawBytes
    // asks for a buffer of size 0.
    buffer->CreateDeviceBuffer(size <= kMaxDrawBytes ? static_cast<u32>(size) : 0, nullptr, usage);
    return buffer;
}

}  // namespace tyx
