/*
 * Builds the 2D quad renderer. A resource interface loads a white texture and the vertex
 * declarations, and can build a vertex array for a single quad. A 2D system collects quads into a
 * CPU vertex array, splits them into runs by material, then uploads the vertices and draws each
 * run against one shared index buffer. CreateGraphics2DSystem runs Init before registering, so the
 * batches, index buffer and default material exist before any AddQuad. AddQuad appends to batch 0
 * and Submit draws and empties it. Reset empties every batch and rebuilds the projection from the
 * current viewport.
 */
#include "engine/render2d/graphics_2d.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/gfx/gfx_context.h"
#include "engine/gfx/gfx_device.h"

namespace orm {
namespace {

constexpr u32 kF = kComponentFloat32;
constexpr u32 kB = kComponentUNorm8;

// One vertex layout: count says how many of the four element slots are used.
struct DeclarationRow {
    u32 count;
    VertexElementShort_s elements[4];
};

// Rows are handed to the device in order by Build, one declaration per row, so a row's position
// here is the index that GetDeclaration takes.
const DeclarationRow kDeclarationTable[ResourceInterface_c::kDeclarations] = {
    {1, {{kSemanticPosition, 0, kF, 2, 0}}},
    {2, {{kSemanticPosition, 0, kF, 2, 0}, {kSemanticTexcoord, 0, kF, 2, 0}}},
    {2, {{kSemanticPosition, 0, kF, 2, 0}, {kSemanticColour, 0, kB, 4, 0}}},
    {2, {{kSemanticPosition, 0, kF, 3, 0}, {kSemanticColour, 0, kB, 4, 0}}},
    {3, {{kSemanticPosition, 0, kF, 2, 0}, {kSemanticTexcoord, 0, kF, 2, 0}, {kSemanticColour, 0, kB, 4, 0}}},
    {3, {{kSemanticPosition, 0, kF, 3, 0}, {kSemanticTexcoord, 0, kF, 2, 0}, {kSemanticColour, 0, kB, 4, 0}}},
    {3, {{kSemanticPosition, 0, kF, 3, 0}, {kSemanticTexcoord, 0, kF, 2, 0}, {kSemanticColour, 0, kB, 4, 0}}},
    {4,
     {{kSemanticPosition, 0, kF, 2, 0},
      {kSemanticTexcoord, 0, kF, 2, 0},
      {kSemanticTexcoord, 0, kF, 2, 0},
      {kSemanticColour, 0, kB, 4, 0}}},
    {4,
     {{kSemanticPosition, 0, kF, 3, 0},
      {kSemanticTexcoord, 0, kF, 2, 0},
      {kSemanticTexcoord, 0, kF, 2, 0},
      {kSemanticColour, 0, kB, 4, 0}}},
    {3, {{kSemanticPosition, 0, kF, 3, 0}, {kSemanticNormal, 0, kF, 3, 0}, {kSemanticTexcoord, 0, kF, 2, 0}}},
};

// The index buffer's quads: every index of a 16-bit buffer; larger batches
// draw in pieces from a base vertex.
constexpr u32 kIndexedQuads = 0x10000 / 4;

// The 3x4 matrices keep three columns of four floats, and this sets the upper 3x3 to identity.
void Identity(f32 m[12]) {
    std::memset(m, 0, 12 * sizeof(f32));
    m[0] = m[5] = m[10] = 1.0f;
}

}  // namespace

// ---------------------------------------------------------------------------
// ResourceInterface_c

ResourceInterface_c::ResourceInterface_c() = default;
ResourceInterface_c::~ResourceInterface_c() = default;

// Without a device, nothing is loaded and every declaration stays empty.
void ResourceInterface_c::Build() {
    GfxDevice_c* device = GetGfxDevice();
    if (!device) return;
    m_white = device->LoadTexture("Textures/White.dds");
    for (u32 i = 0; i < kDeclarations; ++i)
        m_declarations[i] = device->GetVertexDeclaration(kDeclarationTable[i].count, kDeclarationTable[i].elements);
}

// Returns false when there is no device or out, when the buffer cannot be made, or when the vertex
// array is not created.
bool ResourceInterface_c::CreateQuadVertexArray(GfxRef<VertexArray_c>* out, f32 width, f32 height, f32 x0, f32 y0,
                                                f32 x1, f32 y1, f32 s0, f32 t0, f32 s1, f32 t1) {
    GfxDevice_c* device = GetGfxDevice();
    if (!device || !out) return false;
    f32 vertices[16];
    QuadVertices(vertices, device->GetPixelCentreOffset(), width, height, x0, y0, x1, y1, s0, t0, s1, t1);
    GfxBufferDesc_s desc;
    desc.Init(kBufferVertex, 0, sizeof vertices, vertices);
    GfxRef<GfxBuffer_c> buffer = device->CreateBuffer(desc);
    if (!buffer) return false;
    GfxBuffer_c* buffers[1] = {buffer.Get()};
    *out = device->CreateSingleStreamVertexArray(GetDeclaration(2), buffers, 1);
    return *out != nullptr;
}

// Writes four vertices of x, y, s, t in the order (x0,y1), (x1,y1), (x0,y0), (x1,y0). The
// pixel-centre offset o is in pixels and is turned into clip-space units, because clip space spans
// 2 across width.
void ResourceInterface_c::QuadVertices(f32 out[16], f32 o, f32 width, f32 height, f32 x0, f32 y0, f32 x1, f32 y1,
                                       f32 s0, f32 t0, f32 s1, f32 t1) {
    // For example, o = 0.5 and width = 1280 give dx = 1/1280. A zero size skips the shift instead
    // of dividing by zero.
    const f32 dx = width != 0.0f ? 2.0f * o / width : 0.0f;
    const f32 dy = height != 0.0f ? -2.0f * o / height : 0.0f;
    const f32 v[16] = {x0 + dx, y1 + dy, s0, t0, x1 + dx, y1 + dy, s1, t0,
                       x0 + dx, y0 + dy, s0, t1, x1 + dx, y0 + dy, s1, t1};
    std::memcpy(out, v, sizeof v);
}

ResourceInterface_c* CreateResourceInterface() {
    ResourceInterface_c* ri = new ResourceInterface_c();
    ri->Build();
    ri->Register(false);
    return ri;
}

// ---------------------------------------------------------------------------
// Graphics2DSystem_c

Graphics2DSystem_c::Graphics2DSystem_c() {
    Identity(m_model);
    Identity(m_projection);
    Identity(m_combined);
}

// FreeBatch nulls every pointer it frees, so running Shutdown again only passes null to free.
Graphics2DSystem_c::~Graphics2DSystem_c() { Shutdown(); }

void Graphics2DSystem_c::Shutdown() {
    for (QuadBatch_s& b : m_batches) FreeBatch(b);
}

// Capacities and CPU arrays come first. The device buffer is sized from the declaration's stride
// and needs m_declaration, which Init sets before calling this. If calloc fails, vertices stays
// null and AddQuad later returns at once.
void Graphics2DSystem_c::MakeBatch(QuadBatch_s& batch) {
    GfxDevice_c* device = GetGfxDevice();
    batch.vertexCapacity = QuadBatch_s::kVertexCapacity;
    batch.runCapacity = QuadBatch_s::kRunCapacity;
    batch.vertices = static_cast<QuadBatch_s::Vertex*>(std::calloc(batch.vertexCapacity, sizeof(QuadBatch_s::Vertex)));
    batch.runs = static_cast<QuadBatch_s::Run*>(std::calloc(batch.runCapacity, sizeof(QuadBatch_s::Run)));
    if (device && m_declaration) {
        GfxBufferDesc_s desc;
        desc.Init(kBufferVertex, 2, batch.vertexCapacity * m_declaration->GetStride(0), nullptr);
        batch.vertexBuffer = device->CreateBuffer(desc);
        if (batch.vertexBuffer) {
            // bufferVertices records how many vertices the device buffer holds, so FitDeviceBuffer
            // can tell when the CPU array has outgrown it.
            batch.bufferVertices = batch.vertexCapacity;
            GfxBuffer_c* buffers[1] = {batch.vertexBuffer.Get()};
            batch.vertexArray = device->CreateSingleStreamVertexArray(m_declaration.Get(), buffers, 1);
        }
    }
}

// Doubles the capacity up to kVertexLimit. On failure it returns false and keeps the old block,
// since realloc leaves it untouched.
bool Graphics2DSystem_c::GrowVertices(QuadBatch_s& batch) {
    if (!batch.vertices || batch.vertexCapacity >= QuadBatch_s::kVertexLimit) return false;
    const u32 capacity = std::min(batch.vertexCapacity * 2, QuadBatch_s::kVertexLimit);
    void* grown = std::realloc(batch.vertices, size_t(capacity) * sizeof(QuadBatch_s::Vertex));
    if (!grown) return false;
    batch.vertices = static_cast<QuadBatch_s::Vertex*>(grown);
    // realloc may move the block, so writePointer is rebuilt from the used count.
    batch.writePointer = batch.vertices + batch.verticesUsed;
    batch.vertexCapacity = capacity;
    return true;
}

bool Graphics2DSystem_c::GrowRuns(QuadBatch_s& batch) {
    // A run covers at least one quad, so the cap is one run per quad at the vertex limit.
    if (!batch.runs || batch.runCapacity >= QuadBatch_s::kVertexLimit / 4) return false;
    const u32 capacity = batch.runCapacity * 2;
    void* grown = std::realloc(batch.runs, size_t(capacity) * sizeof(QuadBatch_s::Run));
    if (!grown) return false;
    batch.runs = static_cast<QuadBatch_s::Run*>(grown);
    batch.runCapacity = capacity;
    return true;
}

// Rebuilds the device buffer at the CPU capacity only when the vertices in use no longer fit.
bool Graphics2DSystem_c::FitDeviceBuffer(QuadBatch_s& batch) {
    if (batch.vertexBuffer && batch.vertexArray && batch.bufferVertices >= batch.verticesUsed) return true;
    GfxDevice_c* device = GetGfxDevice();
    if (!device || !m_declaration) return false;
    GfxBufferDesc_s desc;
    desc.Init(kBufferVertex, 2, batch.vertexCapacity * m_declaration->GetStride(0), nullptr);
    GfxRef<GfxBuffer_c> buffer = device->CreateBuffer(desc);
    if (!buffer) return false;
    GfxBuffer_c* buffers[1] = {buffer.Get()};
    GfxRef<VertexArray_c> array = device->CreateSingleStreamVertexArray(m_declaration.Get(), buffers, 1);
    if (!array) return false;
    // The batch's buffer and array change only after both new ones exist, so a failure keeps the
    // old pair.
    batch.vertexBuffer = buffer;
    batch.vertexArray = array;
    batch.bufferVertices = batch.vertexCapacity;
    return true;
}

void Graphics2DSystem_c::FreeBatch(QuadBatch_s& batch) {
    std::free(batch.vertices);
    std::free(batch.runs);
    batch.vertices = batch.writePointer = nullptr;
    batch.runs = nullptr;
    batch.verticesUsed = batch.runCount = 0;
    batch.vertexArray = nullptr;
    batch.vertexBuffer = nullptr;
    batch.bufferVertices = 0;
}

// Order matters here: the declaration must be known before MakeBatch, and Reset at the end sets
// the write pointers and projection.
void Graphics2DSystem_c::Init() {
    GfxDevice_c* device = GetGfxDevice();
    ResourceInterface_c* ri = GetResourceInterface();
    if (ri) m_declaration = ri->GetDeclaration(7);
    for (QuadBatch_s& b : m_batches) MakeBatch(b);
    if (device) {
        // kIndexedQuads is 16384 quads, that is 65536 vertices. The highest index is 65535, which
        // still fits in 16 bits.
        std::vector<u16> indices(kIndexedQuads * 6);
        for (u32 q = 0; q < kIndexedQuads; ++q) {
            const u16 v = static_cast<u16>(q * 4);
            // Quad q uses vertices 4q..4q+3 as triangles (0,1,2) and (0,2,3), matching the corner
            // order AddQuad writes.
            const u16 quad[6] = {v, static_cast<u16>(v + 1), static_cast<u16>(v + 2),
                                 v, static_cast<u16>(v + 2), static_cast<u16>(v + 3)};
            std::memcpy(&indices[q * 6], quad, sizeof quad);
        }
        GfxBufferDesc_s desc;
        desc.Init(kBufferIndex, 0, static_cast<u32>(indices.size() * sizeof(u16)), indices.data());
        m_indexBuffer = device->CreateBuffer(desc);
    }
    // The default material for runs with no material: it samples the white texture in slot 0, with
    // depth test, depth write and culling turned off.
    Material_c* material = new Material_c();
    m_material = ResourceRef<Material_c>::Adopt(material);
    material->SetTexture(0, ri ? ri->GetWhiteTexture() : nullptr);
    if (device) material->SetShader(device->LoadShaderProgram("Shaders/vs_2D", "Shaders/ps_2D").Get(), 0);
    material->SetDepthTest(false);
    material->SetDepthWrite(false);
    material->SetDepthFunc(7);
    material->SetCullMode(0);
    Reset();
}

void Graphics2DSystem_c::Reset() {
    for (QuadBatch_s& b : m_batches) {
        b.writePointer = b.vertices;
        b.verticesUsed = 0;
        b.runCount = 0;
    }
    Identity(m_model);
    Identity(m_projection);
    m_dirty = 1;
    // Without a current context, the projection stays identity.
    if (const GfxContext_c* ctx = GetCurrentGfxContext()) {
        const Viewport_s& vp = ctx->GetViewport();
        SetProjection(static_cast<f32>(vp.left), static_cast<f32>(vp.right), static_cast<f32>(vp.top),
                      static_cast<f32>(vp.bottom));
    }
}

// Maps x to 2x/(right-left) - 1 and y to 1 - 2y/(bottom-top). With a 1280x720 viewport, x = 640
// goes to 0, y = 0 to 1 and y = 720 to -1.
void Graphics2DSystem_c::SetProjection(f32 left, f32 right, f32 top, f32 bottom) {
    // An empty viewport (no target yet, or none at all) keeps the projection.
    if (right == left || bottom == top) return;
    std::memset(m_projection, 0, sizeof m_projection);
    m_projection[0] = 2.0f / (right - left);
    m_projection[5] = -2.0f / (bottom - top);
    m_projection[8] = -1.0f;
    m_projection[9] = 1.0f;
    m_projection[10] = 1.0f;
    m_dirty = 1;
}

// Caches projection times model, recomputed only while m_dirty is set. Only the 3x3 part is
// formed, with column 2 acting as the translation.
const f32* Graphics2DSystem_c::GetTransform() {
    if (m_dirty) {
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r) {
                f32 sum = 0.0f;
                for (int k = 0; k < 3; ++k) sum += m_projection[k * 4 + r] * m_model[c * 4 + k];
                m_combined[c * 4 + r] = sum;
            }
        m_dirty = 0;
    }
    return m_combined;
}

void Graphics2DSystem_c::DrawQuad(f32 x, f32 y, f32 width, f32 height, f32 u, f32 v, f32 du, f32 dv, u32 colour,
                                  Material_c* material) {
    const u32 colours[4] = {colour, colour, colour, colour};
    AddQuad(x, y, width, height, u, v, du, dv, colours, material, m_depth);
}

void Graphics2DSystem_c::AddQuad(f32 x, f32 y, f32 width, f32 height, f32 u, f32 v, f32 du, f32 dv,
                                 const u32 colours[4], Material_c* material, f32 depth) {
    QuadBatch_s& b = m_batches[0];
    if (!b.writePointer) return;
    // True when fewer than 4 free vertices remain. For example, capacity 1024 with 1020 used still
    // fits, but 1024 used needs growth.
    if (b.vertexCapacity - 4 < b.verticesUsed && !GrowVertices(b)) return;
    // A quad with the same material as the previous one extends that run. Each material switch
    // starts a run, and each run costs at least one draw in Submit.
    if (b.runCount > 0 && b.runs[b.runCount - 1].material == material) {
        b.runs[b.runCount - 1].vertexCount += 4;
    } else {
        // This check runs before any vertex is claimed, so a failed growth drops the whole quad.
        if (b.runCount >= b.runCapacity && !GrowRuns(b)) return;
        b.runs[b.runCount++] = {material, b.verticesUsed, 4};
    }
    QuadBatch_s::Vertex* out = b.writePointer;
    b.verticesUsed += 4;
    b.writePointer += 4;

    GfxDevice_c* device = GetGfxDevice();
    const f32 o = device ? device->GetPixelCentreOffset() : 0.0f;
    // The pixel-centre offset is added in pixel space before the transform. Corners go top-left,
    // top-right, bottom-right, bottom-left when y points down.
    f32 cx[4] = {x + o, x + o + width, x + o + width, x + o};
    f32 cy[4] = {y + o, y + o, y + o + height, y + o + height};
    if (m_transformEnabled) {
        const f32* m = GetTransform();
        for (int i = 0; i < 4; ++i) {
            const f32 px = cx[i], py = cy[i];
            cx[i] = m[0] * px + m[4] * py + m[8];
            cy[i] = m[1] * px + m[5] * py + m[9];
        }
    }
    const f32 tu[4] = {u, u + du, u + du, u};
    const f32 tv[4] = {v, v, v + dv, v + dv};
    for (int i = 0; i < 4; ++i) out[i] = {cx[i], cy[i], depth, tu[i], tv[i], colours[i]};
}

// The batch is emptied even when nothing could be drawn, such as with no context, index buffer or
// device buffer. Then the next frame starts empty.
void Graphics2DSystem_c::Submit(GfxContext_c* ctx) {
    QuadBatch_s& b = m_batches[0];
    if (ctx && b.verticesUsed > 0 && m_indexBuffer && FitDeviceBuffer(b)) {
        b.vertexBuffer->Update(b.vertices, 0, b.verticesUsed * static_cast<u32>(sizeof(QuadBatch_s::Vertex)));
        ctx->SetVertexArray(b.vertexArray.Get());
        ctx->SetIndexBuffer(m_indexBuffer.Get());
        for (u32 r = 0; r < b.runCount; ++r) {
            const QuadBatch_s::Run& run = b.runs[r];
            Material_c* material = run.material ? run.material : m_material.Get();
            material->Apply(ctx);
            ctx->CommitConstantBuffers();
            GfxDeviceContext_c* dc = ctx->GetDeviceContext();
            if (!dc) continue;
            // The 16-bit indices reach kIndexedQuads quads: a run beyond them
            // draws in pieces, each from the base vertex of its block.
            u32 quad = run.firstVertex / 4, left = run.vertexCount / 4;
            while (left > 0) {
                // For example, a run of 3 quads from quad 16383 first draws 1 quad from index
                // 98298 with base vertex 0. It then draws 2 quads from index 0 with base vertex
                // 65536.
                const u32 base = quad / kIndexedQuads * kIndexedQuads;
                const u32 piece = std::min(left, base + kIndexedQuads - quad);
                dc->DrawIndexed(kPrimTriangleList, (quad - base) * 6, piece * 6, static_cast<i32>(base * 4));
                quad += piece;
                left -= piece;
            }
        }
    }
    b.writePointer = b.vertices;
    b.verticesUsed = 0;
    b.runCount = 0;
}

// Init runs before Register, so the system is complete when the engine first reaches it.
Graphics2DSystem_c* CreateGraphics2DSystem() {
    Graphics2DSystem_c* system = new Graphics2DSystem_c();
    system->Init();
    system->Register(false);
    return system;
}

}  // namespace orm
