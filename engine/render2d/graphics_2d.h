// The engine's own 2D drawing: the resource interface (white texture, ten
// standard vertex declarations, textured quad arrays) and the 2D system, which
// gathers screen-space quads into a CPU batch of vertices and per-material runs
// and submits them to the device.
#pragma once
#include "engine/core/engine_system.h"
#include "engine/core/resource.h"
#include "engine/gfx/gfx_buffer.h"
#include "engine/gfx/texture.h"
#include "engine/gfx/vertex_declaration.h"
#include "engine/render2d/material.h"

namespace orm {

class GfxContext_c;

class ResourceInterface_c : public TEngineSystem_c<ResourceInterface_c> {
public:
    static constexpr u32 kDeclarations = 10;
    ResourceInterface_c();
    ~ResourceInterface_c() override;

    Texture_c* GetWhiteTexture() const { return m_white.Get(); }
    // Declarations 1 to 10 of the standard table (null outside it).
    VertexDeclaration_c* GetDeclaration(u32 number) const {
        return number >= 1 && number <= kDeclarations ? m_declarations[number - 1].Get() : nullptr;
    }
    // Four vertices (position, texture coordinate) in an immutable buffer, in
    // triangle-strip order: (x0, y1, s0, t0), (x1, y1, s1, t0), (x0, y0, s0, t1),
    // (x1, y0, s1, t1), moved by the device's pixel-centre offset.
    bool CreateQuadVertexArray(GfxRef<VertexArray_c>* out, f32 width, f32 height, f32 x0, f32 y0, f32 x1, f32 y1,
                               f32 s0, f32 t0, f32 s1, f32 t1);
    // The sixteen floats of such a quad with pixel-centre offset o.
    static void QuadVertices(f32 out[16], f32 o, f32 width, f32 height, f32 x0, f32 y0, f32 x1, f32 y1, f32 s0,
                             f32 t0, f32 s1, f32 t1);

private:
    friend ResourceInterface_c* CreateResourceInterface();
    void Build();
    GfxRef<Texture_c> m_white;
    GfxRef<VertexDeclaration_c> m_declarations[kDeclarations];
};

ResourceInterface_c* CreateResourceInterface();
inline ResourceInterface_c* GetResourceInterface() { return ResourceInterface_c::GetInstance(); }

// One batch of quads: vertices of declaration 7 (position 3 floats, texture
// coordinate 2 floats, colour 4 bytes; 24 bytes) and the runs of quads that share
// a material. Both start at the capacities below and double when a frame needs
// more; the device buffer follows at the next submit.
struct QuadBatch_s {
    static constexpr u32 kVertexCapacity = 8192;
    static constexpr u32 kRunCapacity = 256;
    // A batch grows up to this many vertices (4M quads); quads past it are dropped.
    static constexpr u32 kVertexLimit = 1u << 24;
    struct Vertex {
        f32 x, y, z;
        f32 u, v;
        u32 colour;
    };
    struct Run {
        Material_c* material;
        u32 firstVertex;
        u32 vertexCount;
    };
    GfxRef<VertexArray_c> vertexArray;
    GfxRef<GfxBuffer_c> vertexBuffer;
    u32 bufferVertices = 0;  // room of the device buffer
    u32 vertexCapacity = kVertexCapacity;
    Vertex* vertices = nullptr;
    Vertex* writePointer = nullptr;
    u32 verticesUsed = 0;
    Run* runs = nullptr;
    u32 runCapacity = kRunCapacity;
    u32 runCount = 0;
};

class Graphics2DSystem_c : public TEngineSystem_c<Graphics2DSystem_c> {
public:
    Graphics2DSystem_c();
    ~Graphics2DSystem_c() override;
    void Shutdown() override;

    // One colour at the four corners and the system's depth.
    void DrawQuad(f32 x, f32 y, f32 width, f32 height, f32 u, f32 v, f32 du, f32 dv, u32 colour, Material_c* material);
    // The batch grows to take it; dropped only past QuadBatch_s::kVertexLimit.
    void AddQuad(f32 x, f32 y, f32 width, f32 height, f32 u, f32 v, f32 du, f32 dv, const u32 colours[4],
                 Material_c* material, f32 depth);
    // Three columns of four floats: x' = m0 x + m4 y + m8, y' = m1 x + m5 y + m9.
    const f32* GetTransform();
    // Empties both batches; the projection comes from the calling thread's
    // context viewport (identity when it is empty).
    void Reset();
    // The projection of a viewport (left, right, top, bottom): pixels of that
    // space to clip space, origin at the top left.
    void SetProjection(f32 left, f32 right, f32 top, f32 bottom);
    void SetTransformEnabled(bool on) { m_transformEnabled = on ? 1 : 0; }
    void SetDepth(f32 depth) { m_depth = depth; }

    // Draws batch A on the context, run by run (each run's material, its quads as
    // indexed triangles), then empties it. The context's target and viewport are
    // the caller's.
    void Submit(GfxContext_c* ctx);

    const QuadBatch_s& GetBatch() const { return m_batches[0]; }
    Material_c* GetMaterial() const { return m_material.Get(); }

private:
    friend Graphics2DSystem_c* CreateGraphics2DSystem();
    void Init();
    void MakeBatch(QuadBatch_s& batch);
    void FreeBatch(QuadBatch_s& batch);
    bool GrowVertices(QuadBatch_s& batch);
    bool GrowRuns(QuadBatch_s& batch);
    // A device buffer (and array) for the batch's vertices in use.
    bool FitDeviceBuffer(QuadBatch_s& batch);

    GfxRef<VertexDeclaration_c> m_declaration;
    f32 m_model[12] = {};
    f32 m_projection[12] = {};
    f32 m_combined[12] = {};
    QuadBatch_s m_batches[2];
    GfxRef<GfxBuffer_c> m_indexBuffer;  // six 16-bit indices a quad, kIndexedQuads quads
    u8 m_dirty = 1;
    u8 m_transformEnabled = 1;
    f32 m_depth = 1.0f;
    ResourceRef<Material_c> m_material;
};

Graphics2DSystem_c* CreateGraphics2DSystem();
inline Graphics2DSystem_c* GetGraphics2DSystem() { return Graphics2DSystem_c::GetInstance(); }

}  // namespace orm
