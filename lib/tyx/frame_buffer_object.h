// Render targets the OpenGL way: frame buffer objects collect colour and depth
// attachments by slot (weakly: a destroyed attachment drops out) and build the
// device frame buffer from them when it is next needed after a change.
#pragma once
#include "engine/common/handle.h"
#include "engine/gfx/surface.h"
#include "lib/tyx/surface_desc.h"
#include "lib/tyx/vram_manager.h"

namespace tyx {

class TextureObject;

struct FrameBufferAttachmentDefs {
    enum Slot_e : i32 { kColour0 = 0, kColour1, kColour2, kColour3, kDepth = 4, kStencil = 5 };
    static constexpr i32 kSlots = 6;
    static constexpr i32 kColourSlots = 4;
};

// A depth-stencil buffer that is not a texture.
class RenderBufferObject : public common::StrongHandledObject<RenderBufferObject> {
public:
    // Always 24-bit depth with stencil (`format` is not used); flag bit 0 asks
    // for four samples.
    RenderBufferObject(VramManagerHandle vram, u32 format, i32 width, i32 height, u32 flags);
    ~RenderBufferObject() override;

    orm::GfxRef<orm::DepthStencilSurface_c> GetSurface() const { return m_surface; }
    SurfaceDesc& GetSurfaceDesc() { return m_surfaceDesc; }
    u32 GetFlags() const { return m_flags; }
    // The surface's size and format; null when it could not be made.
    const orm::Surface_c* GetSurfacePart() const { return m_surfacePart; }

private:
    orm::GfxRef<orm::DepthStencilSurface_c> m_surface;
    SurfaceDesc m_surfaceDesc;
    u32 m_flags = 0;
    const orm::Surface_c* m_surfacePart = nullptr;
};

// Marks video memory owned through a manager; holds nothing.
class VramBufferObject : public common::StrongHandledObject<VramBufferObject> {};

struct FrameBufferAttachments {
    common::WeakHandle<SurfaceDesc> surfaces[FrameBufferAttachmentDefs::kSlots];
    common::WeakHandle<TextureObject> textures[FrameBufferAttachmentDefs::kSlots];
    common::WeakHandle<RenderBufferObject> renderBuffers[FrameBufferAttachmentDefs::kSlots];
    const char* name = "";
    u8 hasColour = 0;
    u8 dirty = 1;
    u8 multisample = 0;
    u8 flags[2] = {0, 0};
    u8 stencilSharesDepth = 0;
};

class FrameBufferObject : public common::StrongHandledObject<FrameBufferObject>, public FrameBufferAttachmentDefs {
public:
    FrameBufferObject() = default;
    ~FrameBufferObject() override;

    // Slots outside 0-5 are refused (false).
    bool AttachColourTexture(i32 slot, const common::WeakHandle<TextureObject>& texture);
    bool AttachRenderBuffer(i32 slot, const common::WeakHandle<RenderBufferObject>& renderBuffer);
    bool SetSurface(i32 slot, SurfaceDesc* surface);
    // The device frame buffer, rebuilt first when an attachment changed.
    orm::GfxRef<orm::FrameBuffer_c> GetFrameBuffer();

    const FrameBufferAttachments& GetAttachments() const { return m_attachments; }
    FrameBufferAttachments& EditAttachments() {
        m_attachments.dirty = 1;
        return m_attachments;
    }
    bool IsDirty() const { return m_attachments.dirty != 0; }
    // A new reference to the texture attached at a slot, or null.
    common::StrongHandle<TextureObject> GetTexture(i32 slot) const;

private:
    void Build();

    FrameBufferAttachments m_attachments;
    orm::GfxRef<orm::FrameBuffer_c> m_frameBuffer;
};

namespace glwrap_internal {

// The GlWrap's frame buffer objects: the current one (none: the window's back
// buffer) and a stack of 8 bindings.
class FrameBufferBindState {
public:
    static constexpr i32 kBindDepth = 8;

    virtual ~FrameBufferBindState();

    // Makes it current and records it in the top entry (null: the back buffer).
    void BindFrameBufferObject(FrameBufferObject* frameBuffer);
    // Refused (false) when the stack is full.
    bool PushFrameBufferObject();
    // Refused (false) below level 0.
    bool PopFrameBufferObject();
    void BindDefaultFrameBuffer() { BindFrameBufferObject(nullptr); }
    void ResetFrameBufferBindings();
    // A new reference to the texture at a slot of the current frame buffer object.
    common::StrongHandle<TextureObject> GetBoundColourAttachment(i32 slot) const;

    FrameBufferObject* GetCurrentFrameBufferObject() const { return m_current.Get(); }
    i32 GetFrameBufferBindLevel() const { return m_bindLevel; }

private:
    // Weak: a frame buffer object let go elsewhere is never used after it is gone.
    common::WeakHandle<FrameBufferObject> m_current;
    common::StrongHandle<FrameBufferObject> m_bindStack[kBindDepth];
    i32 m_bindLevel = 1;
};

}  // namespace glwrap_internal

}  // namespace tyx
