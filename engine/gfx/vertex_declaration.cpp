/*
 * Vertex declarations are built one element at a time: AddElement derives each element's offset,
 * semantic index and normalised flag and grows the stream strides. Finish then indexes the first
 * element of each stream. The builder gathers short records and asks the device for a shared
 * declaration, which removes itself from the device on destruction.
 */
#include "engine/gfx/vertex_declaration.h"

#include "engine/gfx/gfx_device.h"

namespace orm {

const char* VertexSemanticName(u32 semantic) {
    static const char* const names[] = {"POSITION", "NORMAL", "TANGENT", "TEXCOORD",
                                        "COLOR", "BLENDINDICES", "BLENDWEIGHT"};
    // Values of 7 and up, including the default semantic of an empty element record, are named
    // "SAMPLER".
    return semantic < 7 ? names[semantic] : "SAMPLER";
}

// Kinds outside the list, such as the default kind 6 of an element record, count as 0 bytes and so
// add nothing to offsets or strides.
u32 VertexComponentBytes(u32 kind) {
    switch (kind) {
        case kComponentFloat32:
        case kComponentSInt32:
            return 4;
        case kComponentFloat16:
            return 2;
        case kComponentUNorm8:
        case kComponentUInt8:
            return 1;
        default:
            return 0;
    }
}

VertexDeclaration_c::VertexDeclaration_c() {
    // -1 marks a stream no element uses; Finish refills the table the same way.
    for (auto& f : m_firstElement) f = -1;
}

VertexDeclaration_c::~VertexDeclaration_c() {
    if (GfxDevice_c* device = GetGfxDevice()) device->RemoveVertexDeclaration(this);
}

void VertexDeclaration_c::AddElement(u32 stream, u32 semantic, u32 kind, u32 count, u32 stepRate,
                                     i32 semanticIndex) {
    // Elements past 16 or on a stream of 8 or more are dropped without notice.
    if (m_count >= kMaxElements || stream >= kMaxStreams) return;
    // A negative index is counted from earlier elements: the second TEXCOORD added gets index 1,
    // the third 2.
    if (semanticIndex < 0) {
        semanticIndex = 0;
        for (u32 i = 0; i < m_count; ++i)
            if (m_elements[i].semantic == semantic) ++semanticIndex;
    }
    VertexElement_s& e = m_elements[m_count++];
    e.semantic = semantic;
    e.stream = stream;
    e.kind = kind;
    e.count = count;
    e.stepRate = stepRate;
    e.semanticIndex = semanticIndex;
    e.normalised = kind == kComponentUNorm8 ? 1 : 0;
    // Offsets follow the order of adding within each stream: three Float32 position components
    // then two Float32 texcoords on stream 0 give offsets 0 and 12 and a stride of 20.
    e.offset = m_strides[stream];
    const u32 size = count * VertexComponentBytes(kind);
    m_strides[stream] += size;
    m_totalSize += size;
    // The stream count is the highest stream used plus one, even if lower streams are empty.
    if (stream + 1 > m_streamCount) m_streamCount = stream + 1;
}

bool VertexDeclaration_c::Finish() {
    for (auto& f : m_firstElement) f = -1;
    // Elements are scanned in order, so each stream records the lowest index among its elements.
    for (u32 i = 0; i < m_count; ++i) {
        const u32 s = m_elements[i].stream;
        if (m_firstElement[s] < 0) m_firstElement[s] = static_cast<i32>(i);
    }
    return true;
}

GfxRef<VertexDeclaration_c> VertexDeclarationBuilder_s::Build() {
    GfxRef<VertexDeclaration_c> result;
    // With no device the result stays null, but the collected elements are still discarded.
    if (GfxDevice_c* device = GetGfxDevice())
        result = device->GetVertexDeclaration(static_cast<u32>(elements.size()), elements.data());
    elements.clear();
    return result;
}

}  // namespace orm
