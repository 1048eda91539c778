// OpenGL-style vertex layouts: which attributes a block of vertex data holds,
// the forty standard vertex formats, and client-side draws that copy the
// caller's vertices into a growing dynamic buffer.
#pragma once
#include "engine/common/handle.h"
#include "engine/gfx/gfx_resource.h"
#include "engine/gfx/vertex_declaration.h"

namespace tyx {

class GlWrap;

// Attribute indices: 0 position, 2 normal, 3 colour, 8-15 texture coordinates
// 0-7; the others have no semantic of their own.
constexpr i32 kMaxVertexAttributes = 16;
constexpr i32 kStandardVertexFormatCount = 40;
// The largest vertex block one draw may hand over.
constexpr u64 kMaxDrawBytes = 0x7FFFFFFFull;

struct VertexAttribute {
    i32 count = 0;  // components, 1-4
    i32 type = 0;   // 0 32-bit float, 1 16-bit float, 3 unsigned byte
    i32 stride = 0;
    // Byte offset within the vertex (plus the caller's base for the first
    // attribute); the declaration uses offsets only to order its elements.
    i32 offset = 0;
    i32 declType = 0;  // device component kind: 0 float, 1 half, 2 four normalised bytes
};

class VertexArraySpec : public common::StrongHandledObject<VertexArraySpec> {
public:
    VertexArraySpec() = default;
    explicit VertexArraySpec(i32 format);
    ~VertexArraySpec() override;

    // Adds the format's attributes (base added to the first one's offset).
    void SetupFormat(i32 format, i32 base);
    // Enables the attributes for a draw; rebuilds the declaration when the
    // enabled set changed since it was built.
    void EnableClientState(GlWrap& wrap);
    void DisableClientState(GlWrap& wrap);
    // Copies `count` vertices from `data` into the dynamic buffer and draws them.
    void DrawArrays(GlWrap& wrap, u32 primitive, u32 count, const void* data);

    VertexAttribute& Attribute(i32 index) { return m_attributes[index]; }
    const VertexAttribute& Attribute(i32 index) const { return m_attributes[index]; }
    u32 GetEnabledMask() const { return m_enabledMask; }
    void SetEnabledMask(u32 mask) { m_enabledMask = mask; }
    orm::VertexDeclaration_c* GetDeclaration() const { return m_declaration.Get(); }
    orm::GfxBuffer_c* GetDynamicBuffer() const { return m_dynamicBuffer.Get(); }
    orm::VertexArray_c* GetDynamicArray() const { return m_dynamicArray.Get(); }

private:
    void BuildDeclaration();

    orm::GfxRef<orm::VertexDeclaration_c> m_declaration;
    u32 m_declaredMask = 0;
    VertexAttribute m_attributes[kMaxVertexAttributes];
    u32 m_enabledMask = 0;
    orm::GfxRef<orm::VertexArray_c> m_dynamicArray;
    orm::GfxRef<orm::GfxBuffer_c> m_dynamicBuffer;
};

// The vertex size of a standard format (0 for codes outside 0-39).
i32 VertexFormatSize(i32 format);
// A new reference to the shared spec of a standard format (null for unknown codes).
common::StrongHandle<VertexArraySpec> GetStandardVertexArraySpec(i32 format);
// Drops the shared specs (render shutdown).
void ReleaseStandardVertexArraySpecs();

// Half floats as the vertex formats store them: no subnormals, infinities or NaN.
f32 HalfToFloat(u16 half);
void HalfVec4ToFloat4(const u16* halves, f32* out);

}  // namespace tyx
