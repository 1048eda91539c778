/*
 * Builds device vertex declarations from OpenGL-style attribute layouts and draws client-side
 * vertex data through them. SetupFormat copies a row of the standard-format table into the
 * per-index attribute slots and enabled mask. EnableClientState rebuilds the declaration when that
 * mask changes. DrawArrays then copies the caller's vertices into a dynamic buffer that only
 * grows, and draws them through a vertex array tied to the current declaration. Each standard
 * format has one shared spec, created on first request and dropped by
 * ReleaseStandardVertexArraySpecs.
 */
#include "lib/tyx/vertex_array_spec.h"

#include <algorithm>
#include <cstring>

#include "engine/gfx/gfx_context.h"
#include "engine/gfx/gfx_device.h"
#include "lib/tyx/glwrap.h"

namespace tyx {
namespace {

// One attribute of a standard format: index, components, type letter, offset.
struct FormatAttribute {
    i8 index;
    i8 count;
    char type;  // F float, H half, B four unsigned bytes
    i8 offset;
};

struct VertexFormat {
    i32 size;
    FormatAttribute attributes[4];
    i32 attributeCount;
};

// Each row gives the vertex size in bytes, up to four attributes, and how many of those are used.
// Rows are indexed by standard format code. Attribute offsets inside a row ascend and fit within
// its size.
constexpr VertexFormat kFormats[kStandardVertexFormatCount] = {
    {8, {{0, 2, 'F', 0}}, 1},
    {12, {{0, 3, 'F', 0}}, 1},
    {16, {{0, 4, 'F', 0}}, 1},
    {8, {{0, 4, 'H', 0}}, 1},
    {8, {{8, 2, 'F', 0}}, 1},
    {4, {{8, 2, 'H', 0}}, 1},
    {12, {{8, 3, 'F', 0}}, 1},
    {16, {{8, 4, 'F', 0}}, 1},
    {8, {{8, 4, 'H', 0}}, 1},
    {8, {{9, 2, 'F', 0}}, 1},
    {12, {{9, 3, 'F', 0}}, 1},
    {16, {{9, 4, 'F', 0}}, 1},
    {8, {{3, 2, 'F', 0}}, 1},
    {12, {{3, 3, 'F', 0}}, 1},
    {16, {{3, 4, 'F', 0}}, 1},
    {8, {{3, 4, 'H', 0}}, 1},
    {12, {{2, 3, 'F', 0}}, 1},
    {32, {{0, 4, 'F', 0}, {3, 4, 'F', 16}}, 2},
    {24, {{0, 4, 'F', 0}, {3, 4, 'H', 16}}, 2},
    {24, {{0, 3, 'F', 0}, {2, 3, 'F', 12}}, 2},
    {16, {{0, 3, 'F', 0}, {3, 4, 'B', 12}}, 2},
    {24, {{0, 3, 'F', 0}, {3, 4, 'B', 12}, {8, 4, 'H', 16}}, 3},
    {32, {{0, 3, 'F', 0}, {3, 4, 'B', 12}, {8, 4, 'F', 16}}, 3},
    {32, {{0, 4, 'F', 0}, {2, 4, 'F', 16}}, 2},
    {16, {{0, 2, 'F', 0}, {8, 2, 'F', 8}}, 2},
    {20, {{0, 2, 'F', 0}, {8, 3, 'F', 8}}, 2},
    {24, {{0, 2, 'F', 0}, {8, 4, 'F', 8}}, 2},
    {20, {{0, 3, 'F', 0}, {8, 2, 'F', 12}}, 2},
    {32, {{0, 4, 'F', 0}, {8, 4, 'F', 16}}, 2},
    {32, {{0, 4, 'F', 0}, {10, 4, 'F', 16}}, 2},
    {48, {{0, 4, 'F', 0}, {8, 4, 'F', 16}, {9, 4, 'F', 32}}, 3},
    {40, {{0, 4, 'F', 0}, {8, 4, 'F', 16}, {9, 2, 'F', 32}}, 3},
    {64, {{0, 4, 'F', 0}, {8, 4, 'F', 16}, {9, 4, 'F', 32}, {10, 4, 'F', 48}}, 4},
    {32, {{0, 4, 'F', 0}, {9, 4, 'F', 16}}, 2},
    {48, {{0, 4, 'F', 0}, {2, 4, 'F', 16}, {8, 4, 'F', 32}}, 3},
    {48, {{0, 4, 'F', 0}, {3, 4, 'F', 16}, {8, 4, 'F', 32}}, 3},
    {40, {{0, 4, 'F', 0}, {3, 4, 'H', 16}, {8, 4, 'F', 24}}, 3},
    {48, {{0, 4, 'F', 0}, {3, 4, 'F', 16}, {9, 4, 'F', 32}}, 3},
    {64, {{0, 4, 'F', 0}, {3, 4, 'F', 16}, {8, 4, 'F', 32}, {9, 4, 'F', 48}}, 4},
    {64, {{8, 4, 'F', 0}, {9, 4, 'F', 16}, {10, 4, 'F', 32}, {11, 4, 'F', 48}}, 4},
};

// One lazily created spec per standard format, shared by every caller of
// GetStandardVertexArraySpec.
common::StrongHandle<VertexArraySpec> g_standardSpecs[kStandardVertexFormatCount];

// The device semantic and semantic index of an attribute index.
void SemanticOf(i32 index, orm::VertexElement_s* e) {
    // Indices 1 and 4 to 7 match no branch, so the element's semantic fields keep whatever they
    // held before. Index 9 becomes texcoord semantic index 1.
    if (index == 0)
        e->semantic = orm::kSemanticPosition;
    else if (index == 2)
        e->semantic = orm::kSemanticNormal;
    else if (index == 3)
        e->semantic = orm::kSemanticColour;
    else if (index >= 8 && index <= 15) {
        e->semantic = orm::kSemanticTexcoord;
        e->semanticIndex = index - 8;
    }
}

}  // namespace

VertexArraySpec::VertexArraySpec(i32 format) { SetupFormat(format, 0); }

VertexArraySpec::~VertexArraySpec() = default;

void VertexArraySpec::SetupFormat(i32 format, i32 base) {
    // Unknown codes add nothing.
    if (format < 0 || format >= kStandardVertexFormatCount) return;
    const VertexFormat& f = kFormats[format];
    for (i32 i = 0; i < f.attributeCount; ++i) {
        const FormatAttribute& a = f.attributes[i];
        // Attributes are added to what is already enabled and never cleared, so two SetupFormat
        // calls merge their layouts. For example, format 20 sets slot 0 to 3 floats at offset base
        // and slot 3 to 4 bytes at offset 12, both with stride 16, giving mask 0x9.
        VertexAttribute& r = m_attributes[a.index];
        r.count = a.count;
        r.type = a.type == 'F' ? 0 : a.type == 'H' ? 1 : 3;
        r.declType = a.type == 'F' ? 0 : a.type == 'H' ? 1 : 2;
        r.stride = f.size;
        r.offset = a.offset + (i == 0 ? base : 0);
        m_enabledMask |= 1u << a.index;
    }
}

void VertexArraySpec::BuildDeclaration() {
    struct Order {
        i32 offset;
        i32 index;
    };
    Order order[kMaxVertexAttributes];
    i32 n = 0;
    for (i32 i = 0; i < kMaxVertexAttributes; ++i)
        if (m_enabledMask & (1u << i)) order[n++] = {m_attributes[i].offset, i};
    std::sort(order, order + n, [](const Order& a, const Order& b) {
        // Equal offsets fall back to index order. With format 20 and base 16, position sits at 16
        // and colour at 12, so the colour element comes first.
        return a.offset != b.offset ? a.offset < b.offset : a.index < b.index;
    });
    orm::VertexElement_s elements[kMaxVertexAttributes];
    for (i32 k = 0; k < n; ++k) {
        const VertexAttribute& a = m_attributes[order[k].index];
        orm::VertexElement_s& e = elements[k];
        e.kind = static_cast<u32>(a.declType);
        e.count = static_cast<u32>(a.count);
        e.offset = static_cast<u32>(a.offset);
        SemanticOf(order[k].index, &e);
    }
    orm::GfxDevice_c* device = orm::GetGfxDevice();
    // A spec with no attribute has no declaration: its draws are skipped.
    m_declaration = device && n ? device->GetVertexDeclarationForFormat(static_cast<u32>(n), elements) : nullptr;
}

void VertexArraySpec::EnableClientState(GlWrap& wrap) {
    wrap.enabledAttributes |= m_enabledMask;
    // Only the mask is compared: editing an attribute's count or offset without changing the mask
    // keeps the old declaration. A spec whose mask is still 0 never builds one.
    if (m_declaredMask != m_enabledMask) {
        BuildDeclaration();
        m_declaredMask = m_enabledMask;
    }
}

void VertexArraySpec::DisableClientState(GlWrap& wrap) { wrap.enabledAttributes &= ~m_enabledMask; }

void VertexArraySpec::DrawArrays(GlWrap& wrap, u32 primitive, u32 count, const void* data) {
    EnableClientState(wrap);
    wrap.ApplyStates();
    orm::GfxDevice_c* device = orm::GetGfxDevice();
    orm::GfxContext_c* ctx = orm::GetCurrentGfxContext();
    orm::GfxDeviceContext_c* dc = orm::GetCurrentGfxDeviceContext();
    // The product is taken in 64 bits, so a large count cannot wrap. For example, a total size of
    // 16 with 100 vertices needs 1600 bytes.
    const u64 needed = m_declaration ? u64(m_declaration->GetTotalSize()) * count : 0;
    // The kMaxDrawBytes cap keeps the later casts of needed to u32 lossless. A null declaration, a
    // zero count or null data skips the draw.
    if (device && ctx && dc && needed && needed <= kMaxDrawBytes && data) {
        // The buffer is replaced only when it is too small, so it keeps its largest size. The old
        // array referenced the old buffer and is dropped with it.
        if (!m_dynamicBuffer || m_dynamicBuffer->GetSize() < needed) {
            orm::GfxBufferDesc_s desc;
            desc.Init(orm::kBufferVertex, 3, static_cast<u32>(needed), nullptr);
            m_dynamicBuffer = device->CreateBuffer(desc);
            m_dynamicArray = nullptr;
        }
        // The array is remade when the spec's declaration has changed since it
        // was built, so a reused buffer is never read with an old layout.
        if (m_dynamicBuffer && (!m_dynamicArray || m_dynamicArray->GetDeclaration() != m_declaration.Get())) {
            orm::GfxBuffer_c* buffers[1] = {m_dynamicBuffer.Get()};
            m_dynamicArray = device->CreateSingleStreamVertexArray(m_declaration.Get(), buffers, 1);
        }
        if (m_dynamicArray) {
            // Bytes from 0 to needed are overwritten on each draw, so nothing from an earlier,
            // larger draw is read.
            dc->UpdateBuffer(m_dynamicBuffer.Get(), data, 0, static_cast<u32>(needed));
            ctx->SetVertexArray(m_dynamicArray.Get());
            ctx->CommitConstantBuffers();
            dc->Draw(primitive, 0, count);
        }
    }
    // Runs even when the draw was skipped, so the wrap's enabled set is restored either way.
    DisableClientState(wrap);
}

i32 VertexFormatSize(i32 format) {
    // This is the format's stride.
    return format >= 0 && format < kStandardVertexFormatCount ? kFormats[format].size : 0;
}

common::StrongHandle<VertexArraySpec> GetStandardVertexArraySpec(i32 format) {
    if (format < 0 || format >= kStandardVertexFormatCount) return nullptr;
    common::StrongHandle<VertexArraySpec>& spec = g_standardSpecs[format];
    // Later calls return new references to this same object until ReleaseStandardVertexArraySpecs.
    if (!spec) spec = new VertexArraySpec(format);
    return spec;
}

void ReleaseStandardVertexArraySpecs() {
    for (auto& spec : g_standardSpecs) spec.Release();
}

f32 HalfToFloat(u16 half) {
    // Zero is special-cased because re-biasing its zero exponent would yield a nonzero float.
    if (half == 0) return 0.0f;
    const u32 h = half;
    // The sign moves from bit 15 to bit 31. The 5-bit exponent is rebiased by 112, the difference
    // between the float bias 127 and the half bias 15. The 10-bit mantissa shifts up 13 bits into
    // the float's 23-bit field. For example, 0x3C00 has exponent 15, which becomes 127 with
    // mantissa 0, giving 1.0f.
    const u32 bits = (h & 0x8000u) << 16 | (((h >> 10) & 0x1Fu) + 112u) << 23 | (h & 0x3FFu) << 13;
    f32 f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

void HalfVec4ToFloat4(const u16* halves, f32* out) {
    for (int i = 0; i < 4; ++i) out[i] = HalfToFloat(halves[i]);
}

}  // namespace tyx
