// Vertex data in device buffers: the buffer reference, and the binding that
// joins a buffer with a vertex spec and draws ranges of it. Points and lines
// drawn from a buffer are expanded into quads by instancing.
#pragma once
#include "engine/common/handle.h"
#include "engine/gfx/gfx_buffer.h"
#include "engine/gfx/vertex_declaration.h"
#include "lib/tyx/vertex_array_spec.h"

namespace tyx {

class GlWrap;

// The device usage of a render-layer buffer usage code.
u32 DeviceBufferUsage(i32 usage, bool hasData);

// A device buffer of type N (0 vertex, 3 pixel) and its size.
template <int N>
class VramBufferRef : public common::StrongHandledObject<VramBufferRef<N>> {
public:
    // (Re)creates the buffer; the old one is released once the new one is kept.
    // False (and nothing changed) when the device cannot make it.
    bool CreateDeviceBuffer(u32 size, const void* data, i32 usage);

    u32 GetSize() const { return m_size; }
    orm::GfxBuffer_c* GetBuffer() const { return m_buffer.Get(); }
    bool IsValid() const { return m_valid != 0; }

private:
    u32 m_size = 0;
    orm::GfxRef<orm::GfxBuffer_c> m_buffer;
    u8 m_valid = 0;
};

using VramBufferRef0 = VramBufferRef<0>;
using VramBufferRef3 = VramBufferRef<3>;
extern template class VramBufferRef<0>;
extern template class VramBufferRef<3>;

class VertexArrayBinding {
public:
    VertexArrayBinding() = default;
    VertexArrayBinding(VertexArraySpec* spec, VramBufferRef0* buffer, i32 value);
    VertexArrayBinding(const VertexArrayBinding& other) = default;
    // Counts the new objects before releasing the old ones.
    VertexArrayBinding& operator=(const VertexArrayBinding& other);
    // Releases the buffer, then the spec, then the device array.
    ~VertexArrayBinding() = default;

    // The device array for the primitive of the first draw: lines and points get
    // the two-stream expansion arrays, anything else the spec's own layout.
    void BuildVertexArray(u32 primitive);
    // Fixes the device array by layout mode rather than by the first draw:
    // mode 1 (outlines of format 20) the line expansion, any other mode the
    // spec's own layout, whose lines and points the device draws as they are.
    // Built now when a GlWrap exists, else at the first draw.
    void SetLayoutMode(i32 mode);
    // Draws `count` vertices from `first`. Lines and points go through the
    // expansion when the array was built for it. Refused when the range
    // reaches past the buffer or there is nothing to draw with.
    void Draw(GlWrap& wrap, u32 primitive, u32 first, u32 count);

    orm::VertexArray_c* GetDeviceArray() const { return m_array.Get(); }
    VertexArraySpec* GetSpec() const { return m_spec.Get(); }
    VramBufferRef0* GetBufferRef() const { return m_buffer.Get(); }
    i32 GetValue() const { return m_value; }

private:
    orm::GfxRef<orm::VertexArray_c> m_array;
    common::StrongHandle<VertexArraySpec> m_spec;
    common::StrongHandle<VramBufferRef0> m_buffer;
    i32 m_value = 0;
    i32 m_layoutMode = -1;  // -1: by the first draw's primitive
    u32 m_expanded = ~0u;   // the primitive the array expands (lines or points), or none
};

}  // namespace tyx
