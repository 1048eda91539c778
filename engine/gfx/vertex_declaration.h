// Vertex layouts: element records, declarations, the builder the 2D system uses,
// and vertex arrays that bind buffers to a declaration's streams.
#pragma once
#include <vector>

#include "engine/gfx/gfx_buffer.h"
#include "engine/gfx/gfx_resource.h"

namespace orm {

enum VertexSemantic_e : u32 {
    kSemanticPosition = 0,
    kSemanticNormal = 1,
    kSemanticTangent = 2,
    kSemanticTexcoord = 3,
    kSemanticColour = 4,
    kSemanticBlendIndices = 5,
    kSemanticBlendWeight = 6,
};
enum VertexComponentKind_e : u32 {
    kComponentFloat32 = 0,
    kComponentFloat16 = 1,
    kComponentUNorm8 = 2,
    kComponentUInt8 = 3,
    kComponentSInt32 = 4,
};

// Ten 32-bit words; the bytes of a record are what the declaration cache hashes,
// so every byte is defined (the normalised flag sits in a zeroed word).
struct VertexElement_s {
    u32 semantic = 7;
    u32 reserved = 0;
    u32 stream = 0;
    u32 kind = 6;
    u32 format = 0;
    u32 count = 0;
    u32 offset = 0;
    i32 semanticIndex = -1;
    u8 normalised = 0;
    u8 pad[3] = {0, 0, 0};
    u32 stepRate = 0;
};
static_assert(sizeof(VertexElement_s) == 40, "vertex element records are ten words");

// The short record callers give: the rest of the element is derived.
struct VertexElementShort_s {
    u32 semantic;
    u32 stream;
    u32 kind;
    u32 count;
    u32 stepRate;
};

const char* VertexSemanticName(u32 semantic);
u32 VertexComponentBytes(u32 kind);

class VertexDeclaration_c : public GfxResource_c {
public:
    static constexpr int kMaxElements = 16;
    static constexpr int kMaxStreams = 8;

    VertexDeclaration_c();
    ~VertexDeclaration_c() override;
    virtual bool Finish();
    virtual void AddElement(u32 stream, u32 semantic, u32 kind, u32 count, u32 stepRate, i32 semanticIndex);

    u32 GetElementCount() const { return m_count; }
    const VertexElement_s& GetElement(int i) const { return m_elements[i]; }
    u32 GetTotalSize() const { return m_totalSize; }
    u32 GetStride(int stream) const { return m_strides[stream]; }
    u32 GetStreamCount() const { return m_streamCount; }
    i32 GetFirstElement(int stream) const { return m_firstElement[stream]; }

protected:
    u32 m_count = 0;
    VertexElement_s m_elements[kMaxElements];
    u32 m_totalSize = 0;
    u32 m_strides[kMaxStreams] = {};
    u32 m_streamCount = 0;
    i32 m_firstElement[kMaxStreams];
};

struct VertexDeclarationBuilder_s {
    std::vector<VertexElementShort_s> elements;
    void Add(u32 stream, u32 semantic, u32 kind, u32 count, u32 stepRate) {
        elements.push_back({semantic, stream, kind, count, stepRate});
    }
    // The device's shared declaration for what was collected; empties the builder.
    GfxRef<VertexDeclaration_c> Build();
};

struct VertexArrayDesc_s {
    GfxRef<VertexDeclaration_c> declaration;
    GfxRef<GfxBuffer_c> buffers[VertexDeclaration_c::kMaxStreams];
};

class VertexArray_c : public GfxResource_c {
public:
    virtual VertexDeclaration_c* GetDeclaration() = 0;
};

}  // namespace orm
