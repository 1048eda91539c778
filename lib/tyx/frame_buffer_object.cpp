/*
 * Collects frame buffer attachments by slot and builds the device frame buffer lazily. Each attach
 * or SetSurface records the slot and marks the attachments dirty, and GetFrameBuffer rebuilds only
 * when they are dirty. RenderBufferObject makes a device depth-stencil surface for slots that need
 * no texture. FrameBufferBindState tracks the current frame buffer object and a stack of strong
 * references, whose top entry mirrors the current one.
 */
#include "lib/tyx/frame_buffer_object.h"

#include "engine/gfx/gfx_device.h"
#include "lib/tyx/texture_object.h"

namespace tyx {
namespace {

bool ValidSlot(i32 slot) { return slot >= 0 && slot < FrameBufferAttachmentDefs::kSlots; }

}  // namespace

RenderBufferObject::RenderBufferObject(VramManagerHandle vram, u32 format, i32 width, i32 height, u32 flags) {
    (void)format;
    // The manager handle is dropped at once; the surface comes straight from the device.
    vram.Release();
    // Only flag bit 0x10 is kept, as 0 or 1.
    m_flags = (flags & 0x10) ? 1 : 0;
    orm::GfxDevice_c* device = orm::GetGfxDevice();
    if (!device || width <= 0 || height <= 0) return;
    orm::DepthSurfaceDesc_s desc;
    desc.format = 37;
    desc.width = static_cast<u32>(width);
    desc.height = static_cast<u32>(height);
    // Flag bit 0 selects sample mode 2. Without a device, or with a width or height of 0 or less,
    // the surface stays null.
    desc.sampleMode = (flags & 1) ? 2 : 0;
    m_surface = device->CreateDepthStencilSurface(desc);
    m_surfacePart = m_surface.Get();
    m_surfaceDesc.surface = m_surfacePart;
}

RenderBufferObject::~RenderBufferObject() = default;

FrameBufferObject::~FrameBufferObject() = default;

bool FrameBufferObject::AttachColourTexture(i32 slot, const common::WeakHandle<TextureObject>& texture) {
    if (!ValidSlot(slot)) return false;
    // A slot holds either a texture or a render buffer, so setting one clears the other. The
    // surface follows the attachment and is null when the handle is already dead.
    m_attachments.textures[slot] = texture;
    m_attachments.renderBuffers[slot] = nullptr;
    TextureObject* t = texture.Get();
    m_attachments.surfaces[slot] = t ? &t->GetSurfaceDesc() : nullptr;
    m_attachments.dirty = 1;
    return true;
}

bool FrameBufferObject::AttachRenderBuffer(i32 slot, const common::WeakHandle<RenderBufferObject>& renderBuffer) {
    if (!ValidSlot(slot)) return false;
    m_attachments.renderBuffers[slot] = renderBuffer;
    m_attachments.textures[slot] = nullptr;
    RenderBufferObject* r = renderBuffer.Get();
    m_attachments.surfaces[slot] = r ? &r->GetSurfaceDesc() : nullptr;
    m_attachments.dirty = 1;
    return true;
}

bool FrameBufferObject::SetSurface(i32 slot, SurfaceDesc* surface) {
    if (!ValidSlot(slot)) return false;
    // Only the surface entry changes; Build reads the texture and render buffer entries, not the
    // surfaces.
    m_attachments.surfaces[slot] = surface;
    m_attachments.dirty = 1;
    return true;
}

common::StrongHandle<TextureObject> FrameBufferObject::GetTexture(i32 slot) const {
    return ValidSlot(slot) ? m_attachments.textures[slot].Lock() : nullptr;
}

void FrameBufferObject::Build() {
    FrameBufferAttachments& a = m_attachments;
    a.hasColour = 0;
    // Dirty is cleared up front, so without a device the null frame buffer is kept until the next
    // change marks it dirty.
    a.dirty = 0;
    orm::FrameBufferDesc_s desc;
    for (i32 slot = 0; slot < kColourSlots; ++slot) {
        if (TextureObject* t = a.textures[slot].Get()) {
            desc.colour[slot] = t->GetColourSurface();
            a.hasColour = 1;
        } else if (a.renderBuffers[slot].Get()) {
            // A colour render buffer counts toward hasColour but adds no colour surface to the
            // description.
            a.hasColour = 1;
        }
    }
    // The depth slot; a depth-stencil buffer attached at the stencil slot holds
    // the depth too, so it serves when the depth slot is empty.
    for (i32 slot : {static_cast<i32>(kDepth), static_cast<i32>(kStencil)}) {
        if (TextureObject* t = a.textures[slot].Get())
            desc.depth = t->GetDepthSurface();
        else if (RenderBufferObject* r = a.renderBuffers[slot].Get())
            desc.depth = r->GetSurface();
        // Stops at the first slot that gave a depth surface, so kDepth wins over kStencil.
        if (desc.depth) break;
    }
    desc.sampleMode = a.multisample ? 2 : 0;
    desc.reserved2[0] = a.flags[0];
    desc.reserved2[1] = a.flags[1];
    orm::GfxDevice_c* device = orm::GetGfxDevice();
    m_frameBuffer = device ? device->CreateFrameBuffer(desc) : nullptr;
}

orm::GfxRef<orm::FrameBuffer_c> FrameBufferObject::GetFrameBuffer() {
    if (m_attachments.dirty) Build();
    return m_frameBuffer;
}

namespace glwrap_internal {

FrameBufferBindState::~FrameBufferBindState() = default;

void FrameBufferBindState::BindFrameBufferObject(FrameBufferObject* frameBuffer) {
    m_current = frameBuffer;
    // Level 0 has no stack entry, so there binding only changes the current object.
    if (m_bindLevel > 0) m_bindStack[m_bindLevel - 1] = frameBuffer;
}

bool FrameBufferBindState::PushFrameBufferObject() {
    if (m_bindLevel >= kBindDepth) return false;
    // From level 0 the new top starts empty, meaning the back buffer. Otherwise it copies the
    // entry below, so level 1 holding A becomes level 2 holding A, and a later Bind alters only
    // the new top.
    if (m_bindLevel == 0)
        m_bindStack[0].Release();
    else
        m_bindStack[m_bindLevel] = m_bindStack[m_bindLevel - 1];
    ++m_bindLevel;
    return true;
}

bool FrameBufferBindState::PopFrameBufferObject() {
    if (m_bindLevel <= 0) return false;
    // Drops the top's reference, then makes the entry below current, or the back buffer once level
    // 0 is reached.
    m_bindStack[m_bindLevel - 1].Release();
    --m_bindLevel;
    if (m_bindLevel > 0)
        BindFrameBufferObject(m_bindStack[m_bindLevel - 1].Get());
    else
        m_current = nullptr;
    return true;
}

void FrameBufferBindState::ResetFrameBufferBindings() {
    for (auto& entry : m_bindStack) entry.Release();
    // Returns to level 1 with an empty entry, the same state a new object starts in.
    m_bindLevel = 1;
    m_current = nullptr;
}

common::StrongHandle<TextureObject> FrameBufferBindState::GetBoundColourAttachment(i32 slot) const {
    FrameBufferObject* current = m_current.Get();
    // The weak current may already be gone, which gives null.
    return current ? current->GetTexture(slot) : nullptr;
}

}  // namespace glwrap_internal

}  // namespace tyx
