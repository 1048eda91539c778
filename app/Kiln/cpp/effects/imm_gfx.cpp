/*
 * Keeps one growing vertex list, the current colour and the current primitive, and turns each
 * shape call into vertices that are drawn at once. Every Draw method sets the primitive, appends
 * through AddVertex (which stamps the current colour into each vertex), then calls Flush. Flush
 * shows the list to the observer, draws it if a GL wrapper exists and clears it. Because the list
 * is shared, vertices still pending from a free shape are drawn with the next Draw call's
 * primitive, and that primitive stays set afterwards.
 */
#include "app/Kiln/cpp/effects/imm_gfx.h"

#include <atomic>
#include <cmath>

#include "engine/gfx/gfx_device_context.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/vertex_array_spec.h"

namespace kiln {
namespace {

constexpr f32 kTwoPi = 6.28318548f;

// Sine and cosine in double precision, rounded to float.
f32 Cos(f32 a) { return static_cast<f32>(std::cos(static_cast<double>(a))); }
f32 Sin(f32 a) { return static_cast<f32>(std::sin(static_cast<double>(a))); }

struct V3 {
    f32 x, y, z;
};
V3 Cross(const V3& a, const V3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
f32 Length(const V3& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
V3 Divide(const V3& a, f32 s) { return {a.x / s, a.y / s, a.z / s}; }

}  // namespace

ImmGfxBatcher& ImmGfxBatcher::Instance() {
    // Made on first use (a guarded local static, off the way of every later
    // call, which reads the address it was made at).
    static std::atomic<ImmGfxBatcher*> made{nullptr};
    // Later calls cost only this acquire load. First calls that race all get the same
    // function-local static, whose construction the language runs once, so storing its address
    // more than once stores the same value.
    ImmGfxBatcher* batcher = made.load(std::memory_order_acquire);
    if (__builtin_expect(batcher == nullptr, 0)) {
        batcher = []() __attribute__((noinline, cold)) {
            static ImmGfxBatcher instance;
            return &instance;
        }();
        made.store(batcher, std::memory_order_release);
    }
    return *batcher;
}

// Flush clears without releasing, so this capacity lasts for the batcher's life.
ImmGfxBatcher::ImmGfxBatcher() { m_vertices.reserve(kReservedVertices); }

void ImmGfxBatcher::SetColor(f32 r, f32 g, f32 b, f32 a) {
    m_colour[0] = r;
    m_colour[1] = g;
    m_colour[2] = b;
    m_colour[3] = a;
}

void ImmGfxBatcher::Add(f32 x, f32 y, f32 z, f32 w, f32 u, f32 v) {
    // The colour is copied when the vertex is added, so SetColor changes only vertices added
    // later.
    m_vertices.push_back({{x, y, z, w}, {m_colour[0], m_colour[1], m_colour[2], m_colour[3]}, {u, v}});
}

void ImmGfxBatcher::Reserve(size_t more) {
    // Grows only when the pending list would outgrow its capacity, and never shrinks it.
    if (m_vertices.size() + more > m_vertices.capacity()) m_vertices.reserve(m_vertices.size() + more);
}

void ImmGfxBatcher::Flush() {
    if (m_vertices.empty()) return;
    // The observer runs before the draw, even when no GL wrapper exists; without one the vertices
    // are still discarded below.
    if (m_observer) m_observer(m_observerContext, m_primitive, m_vertices.data(), m_vertices.size());
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    if (wrap) {
        common::StrongHandle<tyx::VertexArraySpec> spec = tyx::GetStandardVertexArraySpec(kVertexFormat);
        spec->DrawArrays(*wrap, static_cast<u32>(m_primitive), static_cast<u32>(m_vertices.size()),
                         m_vertices.data());
    }
    m_vertices.clear();
}

void ImmGfxBatcher::DrawLine(f32 x0, f32 y0, f32 x1, f32 y1) {
    m_primitive = orm::kPrimLineList;
    AddVertex(x0, y0, 0, 0);
    AddVertex(x1, y1, 0, 0);
    Flush();
}

void ImmGfxBatcher::DrawRectUV(f32 x, f32 y, f32 w, f32 h, f32 ua, f32 va, f32 ub, f32 vb) {
    m_primitive = orm::kPrimTriangleList;
    AddVertex(x, y, ua, va);
    AddVertex(x + w, y, ub, va);
    AddVertex(x + w, y + h, ub, vb);
    // Second triangle; the two triangles share the diagonal from (x, y) to (x + w, y + h).
    AddVertex(x, y, ua, va);
    AddVertex(x + w, y + h, ub, vb);
    AddVertex(x, y + h, ua, vb);
    Flush();
}

void ImmGfxBatcher::DrawRect(f32 x, f32 y, f32 w, f32 h) { DrawRectUV(x, y, w, h, 0, 0, 1, 1); }

void ImmGfxBatcher::DrawScreenUV() { DrawRectUV(-1, -1, 2, 2, 0, 0, 1, 1); }

void ImmGfxBatcher::DrawRectWire(f32 x, f32 y, f32 w, f32 h) {
    m_primitive = orm::kPrimLineList;
    AddVertex(x, y, 0, 0);
    AddVertex(x + w, y, 0, 0);
    AddVertex(x + w, y + h, 0, 0);
    AddVertex(x, y + h, 0, 0);
    Flush();
}

void ImmGfxBatcher::DrawRectFrame(f32 x, f32 y, f32 w, f32 h, f32 t) {
    if (w <= t && h <= t) {
        DrawRect(x, y, w, h);
        return;
    }
    // Outer corners and inner corners inset by t: with x = 0, w = 10, t = 2 the inner edges sit at
    // 2 and 8. Each band is a trapezoid made of two triangles.
    const f32 x0 = x, y0 = y, x3 = x + w, y3 = y + h;
    const f32 x1 = x + t, y1 = y + t, x2 = x + w - t, y2 = y + h - t;
    const f32 bands[24][2] = {
        {x0, y0}, {x3, y0}, {x2, y1}, {x0, y0}, {x2, y1}, {x1, y1},  // bottom
        {x3, y0}, {x3, y3}, {x2, y2}, {x3, y0}, {x2, y2}, {x2, y1},  // right
        {x3, y3}, {x0, y3}, {x1, y2}, {x3, y3}, {x1, y2}, {x2, y2},  // top
        {x0, y3}, {x0, y0}, {x1, y1}, {x0, y3}, {x1, y1}, {x1, y2},  // left
    };
    m_primitive = orm::kPrimTriangleList;
    Reserve(24);
    for (const auto& p : bands) AddVertex(p[0], p[1], 0, 0);
    Flush();
}

// Rim points i = 0 .. count - 1 of a circle of `segments` sides.
void ImmGfxBatcher::AddRim(f32 cx, f32 cy, f32 r, i32 segments, i32 count) {
    // With 4 segments the step is a quarter turn: points at 0, pi/2, pi and 3pi/2. A count of 5
    // adds a fifth point at 2pi, on top of the first.
    const f32 s = kTwoPi / static_cast<f32>(segments);
    Reserve(static_cast<size_t>(count));
    for (i32 i = 0; i < count; ++i) {
        const f32 a = static_cast<f32>(i) * s;
        AddVertex(cx + r * Cos(a), cy + r * Sin(a), 0, 0);
    }
}

void ImmGfxBatcher::DrawCircle(f32 cx, f32 cy, f32 r, i32 segments) {
    if (segments <= 0) return;
    if (segments > kMaxCircleSegments) segments = kMaxCircleSegments;
    m_primitive = orm::kPrimTriangleFan;
    AddVertex(cx, cy, 0, 0);
    AddRim(cx, cy, r, segments, segments + 1);  // the last point closes the fan
    Flush();
}

void ImmGfxBatcher::DrawCircleWire(f32 cx, f32 cy, f32 r, i32 segments) {
    if (segments <= 0) return;
    if (segments > kMaxCircleSegments) segments = kMaxCircleSegments;
    m_primitive = orm::kPrimLineList;
    AddRim(cx, cy, r, segments, segments);
    Flush();
}

void ImmGfxBatcher::DrawCircleProjected(f32 cx, f32 cy, const f32 normal[3], f32 r, i32 count) {
    // Fewer than two points make no line (and the angle step divides by count - 1).
    if (count < 2) return;
    if (count > kMaxCircleSegments) count = kMaxCircleSegments;
    V3 n{normal[0], normal[1], normal[2]};
    n = Divide(n, Length(n));
    // Crossing n with the x axis gives a vector in the circle's plane. When n lies along x that
    // product vanishes, so the y axis is used instead; u and v then span the plane at right
    // angles.
    V3 t = Cross(n, {1, 0, 0});
    if (Length(t) < 1e-6f) t = Cross(n, {0, 1, 0});
    const V3 u = Divide(t, Length(t));
    const V3 uxn = Cross(u, n);
    const V3 v = Divide(uxn, Length(uxn));
    m_primitive = orm::kPrimLineList;
    Reserve(static_cast<size_t>(count));
    for (i32 i = 0; i < count; ++i) {
        // Dividing by count - 1 puts the last point at a full turn, on top of the first; count 5
        // gives quarter-turn steps. Only each point's x and y are kept.
        const f32 theta = static_cast<f32>(i) * kTwoPi / static_cast<f32>(count - 1);
        const f32 c = Cos(theta), s = Sin(theta);
        AddVertex(cx + r * (u.x * c + v.x * s), cy + r * (u.y * c + v.y * s), 0, 0);
    }
    Flush();
}

}  // namespace kiln
