// Immediate-mode shapes: one program-wide batcher collects the vertices of a
// shape in the current colour and draws them at once through the calling
// thread's render state, with whatever program, texture and transforms are
// bound at that moment. Scripts reach it through the "ImmGfx" library; the
// background effects use it directly.
#pragma once
#include <vector>

#include "engine/core/types.h"

namespace kiln {

// Standard vertex format 31: position (x, y, z, w), colour, texture coordinates.
struct ImmGfxVertex {
    f32 position[4];
    f32 colour[4];
    f32 uv[2];
};
static_assert(sizeof(ImmGfxVertex) == 40, "vertex format 31 is 40 bytes");

class ImmGfxBatcher {
public:
    static constexpr i32 kVertexFormat = 31;
    static constexpr size_t kReservedVertices = 2048;
    // The most rim points one circle may ask for.
    static constexpr i32 kMaxCircleSegments = 65536;

    static ImmGfxBatcher& Instance();

    void SetColor(f32 r, f32 g, f32 b, f32 a);
    void SetPrimitive(i32 code) { m_primitive = code; }
    i32 GetPrimitive() const { return m_primitive; }
    const f32* GetColor() const { return m_colour; }

    void AddVertex(f32 x, f32 y, f32 u, f32 v) { Add(x, y, 0.0f, 0.0f, u, v); }
    void AddVertex3(f32 x, f32 y, f32 z, f32 u, f32 v) { Add(x, y, z, 0.0f, u, v); }
    void AddVertex4(f32 x, f32 y, f32 z, f32 w, f32 u, f32 v) { Add(x, y, z, w, u, v); }
    // Draws the collected vertices with the current primitive and empties the
    // list (its storage stays); nothing when the list is empty.
    void Flush();

    void DrawLine(f32 x0, f32 y0, f32 x1, f32 y1);
    void DrawRect(f32 x, f32 y, f32 w, f32 h);
    void DrawRectUV(f32 x, f32 y, f32 w, f32 h, f32 ua, f32 va, f32 ub, f32 vb);
    void DrawScreenUV();
    void DrawRectWire(f32 x, f32 y, f32 w, f32 h);
    void DrawRectFrame(f32 x, f32 y, f32 w, f32 h, f32 t);
    void DrawCircle(f32 cx, f32 cy, f32 r, i32 segments);
    void DrawCircleWire(f32 cx, f32 cy, f32 r, i32 segments);
    // A circle in the plane at right angles to the normal, seen along z.
    void DrawCircleProjected(f32 cx, f32 cy, const f32 normal[3], f32 r, i32 count);

    // Sees every flush that draws (tests and tools): the primitive and the vertices.
    using FlushObserver = void (*)(void* context, i32 primitive, const ImmGfxVertex* vertices, size_t count);
    void SetFlushObserver(FlushObserver observer, void* context) {
        m_observer = observer;
        m_observerContext = context;
    }

    size_t PendingVertexCount() const { return m_vertices.size(); }
    size_t ReservedVertexCount() const { return m_vertices.capacity(); }

private:
    ImmGfxBatcher();
    void Add(f32 x, f32 y, f32 z, f32 w, f32 u, f32 v);
    void AddRim(f32 cx, f32 cy, f32 r, i32 segments, i32 count);
    void Reserve(size_t more);

    std::vector<ImmGfxVertex> m_vertices;
    i32 m_primitive = 0;
    f32 m_colour[4] = {0, 0, 0, 0};
    FlushObserver m_observer = nullptr;
    void* m_observerContext = nullptr;
};

}  // namespace kiln
