/*
 * Keeps, per thread, the last object of each state kind sent to one device context and forwards a
 * setter call only when the cached id changes, so repeated binds of the same object cost no device
 * call. MakeCurrent publishes the context and its device context in the calling thread's record,
 * and GetCurrentGfxContext reads it back. BeginFrame starts the device context's frame, then
 * ResetState replays every cached object unconditionally so the device context begins the frame
 * matching this cache. Constant-buffer bindings live in per-stage arrays indexed by slot + 1,
 * filled by SetConstantBuffer or copied from the bound program by the Lock calls.
 */
#include "engine/gfx/gfx_context.h"

#include "engine/core/per_thread_record.h"
#include "engine/gfx/gfx_device.h"
#include "engine/gfx/gfx_display.h"

namespace orm {

// Reads the calling thread's record: whatever the last MakeCurrent on this thread stored, cleared
// when that context is destroyed on this thread.
GfxContext_c* GetCurrentGfxContext() { return GetPerThreadRecord().gfxContext; }

// Starts from the display-sized defaults but sends nothing to the device context; the first
// BeginFrame replays them through ResetState.
GfxContext_c::GfxContext_c(GfxDeviceContext_c* deviceContext) : m_deviceContext(deviceContext) { ApplyDefaults(); }

GfxContext_c::~GfxContext_c() {
    PerThreadRecord& record = GetPerThreadRecord();
    // Only the destroying thread's record is checked; a context current on another thread stays in
    // that thread's record.
    if (record.gfxContext == this) record.gfxContext = nullptr;
}

void GfxContext_c::ApplyDefaults() {
    GfxDevice_c* device = GetGfxDevice();
    GfxDisplay_c* display = device ? device->GetDisplay() : nullptr;
    // Without a device or a display both rectangles collapse to 0 by 0; with a 1280x720 display
    // the viewport becomes {0, 1280, 0, 720} with depth 0 to 1.
    const i32 width = display ? static_cast<i32>(display->GetWidth()) : 0;
    const i32 height = display ? static_cast<i32>(display->GetHeight()) : 0;
    m_viewport = {0, width, 0, height, 0.0f, 1.0f};
    m_scissor = {0, width, 0, height};
    // Each Drop resets the cached id to 0, so the next setter compares against 0 rather than
    // against a stale object.
    m_frameBuffer.Drop();
    m_blend.Drop();
    m_program.Drop();
    m_vertexState.Drop();
    m_vertexArray.Drop();
    m_indexBuffer.Drop();
    m_copyTarget.Drop();
    m_pixelState.Drop();
    m_raster.Drop();
    m_depthStencil.Drop();
    for (auto& u : m_vertexUnits) u.Drop();
    for (auto& u : m_pixelUnits) u.Drop();
    for (auto& b : m_vertexBindings) b.Clear();
    for (auto& b : m_pixelBindings) b.Clear();
}

void GfxContext_c::MakeCurrent() {
    PerThreadRecord& record = GetPerThreadRecord();
    // Both pointers are published for the calling thread only; other threads keep their own
    // current context.
    record.gfxContext = this;
    record.gfxDeviceContext = m_deviceContext.Get();
}

bool GfxContext_c::BeginFrame() {
    // A refused device-context frame leaves m_frameActive unchanged and replays nothing.
    if (!m_deviceContext || !m_deviceContext->BeginFrame()) return false;
    m_frameActive = true;
    ResetState();
    return true;
}

int GfxContext_c::EndFrame() {
    // Dropping the cached frame buffer and unbinding it on the device context means the next
    // frame's SetFrameBuffer compares against an empty cache.
    m_frameBuffer.Drop();
    int result = 0;
    if (m_deviceContext) {
        m_deviceContext->SetFrameBuffer(nullptr);
        result = m_deviceContext->EndFrame();
    }
    // The frame ends in this cache even without a device context, in which case 0 is returned.
    m_frameActive = false;
    return result;
}

void GfxContext_c::BeginCommandList(void* a, void* b) {
    // The frame and section flags open without consulting the device context; a and b are passed
    // through unread.
    m_frameActive = true;
    m_sectionOpen = true;
    if (m_deviceContext) m_deviceContext->BeginCommandList(a, b);
}

GfxRef<CommandList_c> GfxContext_c::EndCommandList() {
    GfxDevice_c* device = GetGfxDevice();
    // The list may be null when there is no device or it creates none; FinishCommandList gets it
    // either way and the caller receives the same reference.
    GfxRef<CommandList_c> list = device ? device->CreateCommandList() : nullptr;
    m_frameActive = false;
    m_sectionOpen = false;
    if (m_deviceContext) m_deviceContext->FinishCommandList(list.Get());
    return list;
}

bool GfxContext_c::SetFrameBuffer(FrameBuffer_c* frameBuffer) {
    // target holds a reference so the back buffer fetched below stays held until the cache has
    // taken it.
    GfxRef<FrameBuffer_c> target(frameBuffer);
    if (!frameBuffer) {
        // Null stands for the back buffer: the cache holds and forwards it.
        GfxDevice_c* device = GetGfxDevice();
        if (GfxDisplay_c* display = device ? device->GetDisplay() : nullptr) target = display->GetBackBuffer();
    }
    // An unchanged target reports success without a device call; only a changed target can return
    // false, when there is no device context or the device context refuses it.
    if (!m_frameBuffer.Change(target.Get())) return true;
    return m_deviceContext ? m_deviceContext->SetFrameBuffer(target.Get()) : false;
}

void GfxContext_c::SetBlendState(BlendState_c* state) {
    // These setters update the cache even without a device context, so ResetState later sends the
    // new object.
    if (m_blend.Change(state) && m_deviceContext) m_deviceContext->SetBlendState(state);
}
void GfxContext_c::SetDepthStencilState(DepthStencilState_c* state) {
    if (m_depthStencil.Change(state) && m_deviceContext) m_deviceContext->SetDepthStencilState(state);
}
void GfxContext_c::SetRasterState(RasterState_c* state) {
    if (m_raster.Change(state) && m_deviceContext) m_deviceContext->SetRasterState(state);
}
void GfxContext_c::SetShaderProgram(ShaderProgram_c* program) {
    if (m_program.Change(program) && m_deviceContext) m_deviceContext->SetShaderProgram(program);
}
void GfxContext_c::SetVertexArray(VertexArray_c* array) {
    if (m_vertexArray.Change(array) && m_deviceContext) m_deviceContext->SetVertexArray(array);
}
void GfxContext_c::SetIndexBuffer(GfxBuffer_c* buffer) {
    if (m_indexBuffer.Change(buffer) && m_deviceContext) m_deviceContext->SetIndexBuffer(buffer);
}
void GfxContext_c::SetCopyTarget(GfxBuffer_c* pixelBuffer) {
    if (m_copyTarget.Change(pixelBuffer) && m_deviceContext) m_deviceContext->SetCopyTarget(pixelBuffer);
}
void GfxContext_c::SetVertexState(VertexState_c* state) {
    if (m_vertexState.Change(state) && m_deviceContext) m_deviceContext->SetVertexState(state);
}
void GfxContext_c::SetPixelState(PixelState_c* state) {
    if (m_pixelState.Change(state) && m_deviceContext) m_deviceContext->SetPixelState(state);
}

void GfxContext_c::SetPixelTexture(u32 unit, SamplerState_c* sampler) {
    // Units at or past kUnits are ignored.
    if (unit >= kUnits) return;
    if (m_pixelUnits[unit].Change(sampler) && m_deviceContext) m_deviceContext->SetPixelTexture(unit, sampler);
}

void GfxContext_c::SetPixelTextures(u32 first, u32 count, SamplerState_c* const* samplers) {
    // samplers is indexed by the absolute unit, not by u - first: with first 2 and count 3 it
    // reads samplers[2], [3] and [4], so the array must cover first + count entries.
    for (u32 u = first; u < first + count && u < kUnits; ++u) SetPixelTexture(u, samplers[u]);
}

void GfxContext_c::SetVertexTextures(u32 first, u32 count, SamplerState_c* const* samplers) {
    // Same indexing as SetPixelTextures; vertex units are compared and forwarded inline here.
    for (u32 u = first; u < first + count && u < kUnits; ++u)
        if (m_vertexUnits[u].Change(samplers[u]) && m_deviceContext) m_deviceContext->SetVertexTexture(u, samplers[u]);
}

void GfxContext_c::SetViewport(const Viewport_s& viewport) {
    // Viewport and scissor are not compared: every call is stored and forwarded.
    m_viewport = viewport;
    if (m_deviceContext) m_deviceContext->SetViewport(viewport);
}

void GfxContext_c::SetScissorRect(const ScissorRect_s& rect) {
    m_scissor = rect;
    if (m_deviceContext) m_deviceContext->SetScissorRect(rect);
}

void GfxContext_c::SetConstantBuffer(const ConstantBufferBinding_s& binding) {
    if (!binding.layout) return;
    const i32 slot = binding.layout->slot;
    // Slots run from -1 to kBindings - 2 and map to element slot + 1; with kBindings 16, slot 14
    // is the last accepted. A binding without a layout is dropped.
    if (slot < -1 || slot + 1 >= kBindings) return;
    const bool vertex = binding.layout->vertexStage != 0;
    ConstantBufferBinding_s& element = vertex ? m_vertexBindings[slot + 1] : m_pixelBindings[slot + 1];
    // A caller may pass an element obtained from GetVertexBinding or GetPixelBinding; copying it
    // onto itself is skipped.
    if (&element != &binding) element = binding;
    // The binding is stored even without a device context and is forwarded on every call, unlike
    // the cached state setters.
    if (!m_deviceContext) return;
    if (vertex)
        m_deviceContext->SetVertexConstantBuffer(slot, binding, binding.layout);
    else
        m_deviceContext->SetPixelConstantBuffer(slot, binding, binding.layout);
}

ConstantBufferBinding_s* GfxContext_c::LockBinding(i32 slot, i32 size, bool vertex) {
    if (slot < -1 || slot + 1 >= kBindings) return nullptr;
    ConstantBufferBinding_s& element = vertex ? m_vertexBindings[slot + 1] : m_pixelBindings[slot + 1];
    ShaderProgram_c* program = m_program.ref.Get();
    if (program) {
        auto& bindings = vertex ? program->GetVertexBindings() : program->GetPixelBindings();
        // When the bound program declares a layout for this slot, the element becomes a copy of
        // the program's binding and is locked with the requested size before the caller writes
        // through it.
        if (bindings.size() > static_cast<size_t>(slot + 1) && bindings[slot + 1].layout) {
            element = bindings[slot + 1];
            element.Lock(size, true);
            return &element;
        }
    }
    // Without a program or a layout for the slot the element is cleared and returned unlocked, so
    // any in-range slot yields a non-null pointer.
    element.Clear();
    return &element;
}

ConstantBufferBinding_s* GfxContext_c::LockVertexConstantBuffer(i32 slot, i32 size) {
    return LockBinding(slot, size, true);
}

ConstantBufferBinding_s* GfxContext_c::LockPixelConstantBuffer(i32 slot, i32 size) {
    return LockBinding(slot, size, false);
}

void GfxContext_c::CommitConstantBuffers() {
    // Only element 0 (slot -1) is unlocked, and only for stages with no state bundle bound;
    // elements locked at other slots are left as they are.
    if (!m_pixelState.ref) m_pixelBindings[0].Unlock(true);
    if (!m_vertexState.ref) m_vertexBindings[0].Unlock(true);
}

void GfxContext_c::ResetState() {
    GfxDeviceContext_c* dc = m_deviceContext.Get();
    if (!dc) return;
    // Every call below bypasses the cache comparison, so each cached object, null included, is
    // resent.
    dc->SetFrameBuffer(m_frameBuffer.ref.Get());
    dc->SetViewport(m_viewport);
    dc->SetScissorRect(m_scissor);
    dc->SetBlendState(m_blend.ref.Get());
    dc->SetShaderProgram(m_program.ref.Get());
    dc->SetIndexBuffer(m_indexBuffer.ref.Get());
    dc->SetCopyTarget(m_copyTarget.ref.Get());
    dc->SetDepthStencilState(m_depthStencil.ref.Get());
    dc->SetRasterState(m_raster.ref.Get());
    dc->SetVertexState(m_vertexState.ref.Get());
    dc->SetPixelState(m_pixelState.ref.Get());
    GfxDevice_c* device = GetGfxDevice();
    // Without a device the full kUnits and kBindings are used; a device's counts are capped at the
    // array sizes.
    const u32 vertexUnits = device ? device->GetVertexUnitCount() : kUnits;
    const u32 pixelUnits = device ? device->GetPixelUnitCount() : kUnits;
    const u32 vertexBindings = device ? device->GetVertexBindingCount() : kBindings;
    const u32 pixelBindings = device ? device->GetPixelBindingCount() : kBindings;
    // With a state bundle bound, that stage's vertex array, textures and bindings are not
    // replayed.
    if (!m_vertexState.ref) {
        dc->SetVertexArray(m_vertexArray.ref.Get());
        for (u32 u = 0; u < vertexUnits && u < kUnits; ++u) dc->SetVertexTexture(u, m_vertexUnits[u].ref.Get());
        // Clears elements 1 to count - 1 (a device with 8 bindings clears 1..7); element 0, the
        // slot -1 binding, keeps its contents. Cleared elements are not sent to the device
        // context.
        for (u32 b = 1; b + 1 <= vertexBindings && b < kBindings; ++b) m_vertexBindings[b].Clear();
    }
    if (!m_pixelState.ref) {
        for (u32 u = 0; u < pixelUnits && u < kUnits; ++u) dc->SetPixelTexture(u, m_pixelUnits[u].ref.Get());
        for (u32 b = 1; b + 1 <= pixelBindings && b < kBindings; ++b) m_pixelBindings[b].Clear();
    }
}

}  // namespace orm
