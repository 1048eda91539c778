/*
 * Wraps device buffers for vertex and pixel data and draws ranges of a vertex buffer through a
 * spec. CreateDeviceBuffer makes the buffer and records its size. VertexArrayBinding then builds a
 * device vertex array once, on its first draw or when the layout mode is set, and reuses it. Line
 * and point arrays pair the caller's buffer with shared expansion resources and are drawn as
 * instanced triangle strips. Other primitives use the spec's own declaration.
 */
#include "lib/tyx/vram_buffer.h"

#include "engine/gfx/gfx_context.h"
#include "engine/gfx/gfx_device.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/shared_drawing.h"

namespace tyx {

u32 DeviceBufferUsage(i32 usage, bool hasData) {
    switch (usage) {
        // Only usage 1 depends on whether initial data is given. Unlisted codes map to 0.
        case 1: return hasData ? 0 : 1;
        case 4: return 3;
        case 5: return 4;
        case 7: return 2;
        default: return 0;
    }
}

template <int N>
bool VramBufferRef<N>::CreateDeviceBuffer(u32 size, const void* data, i32 usage) {
    orm::GfxDevice_c* device = orm::GetGfxDevice();
    if (!device) return false;
    orm::GfxBufferDesc_s desc;
    desc.Init(static_cast<u32>(N), DeviceBufferUsage(usage, data != nullptr), size, data);
    orm::GfxRef<orm::GfxBuffer_c> buffer = device->CreateBuffer(desc);
    if (!buffer) return false;
    // Members change only after the device returns a buffer, so a failed call keeps the previous
    // buffer, size and valid flag.
    m_buffer = buffer;
    m_size = size;
    m_valid = 1;
    return true;
}

// Only types 0 and 3 are instantiated, and the header declares them extern.
template class VramBufferRef<0>;
template class VramBufferRef<3>;

VertexArrayBinding::VertexArrayBinding(VertexArraySpec* spec, VramBufferRef0* buffer, i32 value)
    : m_spec(spec), m_buffer(buffer), m_value(value) {}

VertexArrayBinding& VertexArrayBinding::operator=(const VertexArrayBinding& other) {
    // The copy takes its references before any old one is released, so self-assignment or shared
    // objects keep their counts. The swapped-out old objects are released when copy is destroyed.
    VertexArrayBinding copy(other);
    std::swap(m_array, copy.m_array);
    std::swap(m_spec, copy.m_spec);
    std::swap(m_buffer, copy.m_buffer);
    m_value = other.m_value;
    m_layoutMode = other.m_layoutMode;
    m_expanded = other.m_expanded;
    return *this;
}

void VertexArrayBinding::BuildVertexArray(u32 primitive) {
    orm::GfxDevice_c* device = orm::GetGfxDevice();
    orm::GfxBuffer_c* buffer = m_buffer ? m_buffer->GetBuffer() : nullptr;
    if (!device || !buffer) return;
    if (primitive == orm::kPrimLineList || primitive == orm::kPrimPoints) {
        const ExpansionResources* expansion = GetExpansionResources();
        if (!expansion) return;
        const bool lines = primitive == orm::kPrimLineList;
        orm::VertexArrayDesc_s desc;
        desc.declaration = lines ? expansion->lineDeclaration : expansion->pointDeclaration;
        desc.buffers[0] = buffer;
        desc.buffers[1] = lines ? expansion->lineBuffer : expansion->pointBuffer;
        // Stream 0 is the caller's buffer and stream 1 the shared line or point expansion buffer.
        // m_expanded records the primitive only if the array was made.
        if (desc.declaration && desc.buffers[1]) m_array = device->CreateVertexArray(desc);
        if (m_array) m_expanded = primitive;
        return;
    }
    m_expanded = ~0u;
    GlWrap* wrap = GetGlWrap();
    if (!m_spec || !wrap) return;
    // Enabling builds the spec's declaration if needed. Disabling afterwards restores the wrap's
    // enabled set.
    m_spec->EnableClientState(*wrap);
    if (orm::VertexDeclaration_c* declaration = m_spec->GetDeclaration()) {
        orm::GfxBuffer_c* buffers[1] = {buffer};
        m_array = device->CreateSingleStreamVertexArray(declaration, buffers, 1);
    }
    m_spec->DisableClientState(*wrap);
}

static u32 LayoutPrimitive(i32 mode, u32 primitive) {
    if (mode < 0) return primitive;
    // A negative mode keeps the draw's own primitive. Mode 1 selects lines and any other mode
    // triangles.
    return mode == 1 ? u32(orm::kPrimLineList) : u32(orm::kPrimTriangleList);
}

void VertexArrayBinding::SetLayoutMode(i32 mode) {
    m_layoutMode = mode;
    m_array = nullptr;
    m_expanded = ~0u;
    if (GetGlWrap()) BuildVertexArray(LayoutPrimitive(mode, orm::kPrimTriangleList));
}

void VertexArrayBinding::Draw(GlWrap& wrap, u32 primitive, u32 first, u32 count) {
    if (!m_array) BuildVertexArray(LayoutPrimitive(m_layoutMode, primitive));
    orm::GfxContext_c* ctx = orm::GetCurrentGfxContext();
    orm::GfxDeviceContext_c* dc = orm::GetCurrentGfxDeviceContext();
    orm::VertexDeclaration_c* declaration = m_array ? m_array->GetDeclaration() : nullptr;
    if (!declaration || !ctx || !dc) return;
    // Stream 0 is read per vertex, or per segment or point by the expansions
    // (an array built for the primitive of its first draw keeps its kind).
    const bool byFirstDraw = m_layoutMode < 0;
    // Under a fixed layout mode, lines or points use the expansion only if the array was built as
    // that expansion. Otherwise they are drawn directly.
    const bool lines = primitive == orm::kPrimLineList && (byFirstDraw || m_expanded == primitive);
    const bool points = primitive == orm::kPrimPoints && (byFirstDraw || m_expanded == primitive);
    // Expanded lines read one stream-0 element per segment. For example, first 4 and count 6 reach
    // segments up to 2 + 3 = 5, and these are checked against the buffer size.
    const u64 reach = lines ? u64(first / 2) + count / 2 : u64(first) + count;
    if (reach * declaration->GetStride(0) > m_buffer->GetSize()) return;
    wrap.ApplyStates();
    ctx->SetVertexArray(m_array.Get());
    ctx->CommitConstantBuffers();
    // Each segment instance draws an 8-vertex strip and each point a 4-vertex strip, starting at
    // instance first/2 or first.
    if (lines)
        dc->DrawInstanced(orm::kPrimTriangleStrip, 0, 8, first / 2, count / 2);
    else if (points)
        dc->DrawInstanced(orm::kPrimTriangleStrip, 0, 4, first, count);
    else
        dc->Draw(primitive, first, count);
}

}  // namespace tyx
