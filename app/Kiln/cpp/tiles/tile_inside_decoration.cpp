/*
 * Builds one quad covering an orthographic view and draws it. Its vertices carry the world
 * corners, decoration texture coordinates from the offset and repeat size, and the viewport's
 * fraction of the screen. The quad is drawn in vertex format 28 only when a GL wrapper and that
 * vertex spec are available.
 */
#include "app/Kiln/cpp/tiles/tile_inside_decoration.h"

#include "engine/gfx/gfx_device_context.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/vertex_array_spec.h"
#include "lib/varrow_misc/ortho_view.h"

namespace kiln {

void TileInsideDecoration::MakeQuad(plexa2d::OrthoView& view, Vertex out[4]) const {
    const plexa2d::ViewVector lo = view.GetMin(), hi = view.GetMax();
    const plexa2d::ViewVector pos = view.GetViewportPos(), size = view.GetViewportSize();
    const f32 sw = m_screenSize[0], sh = m_screenSize[1];
    // The world coordinate plus the offset, divided by the repeat size: with offset 0 and size 64,
    // world x = 128 gives u = 2, which is two repeats.
    auto u = [&](f32 x) { return (x + m_textureOffset[0]) / m_textureSize[0]; };
    auto v = [&](f32 y) { return (y + m_textureOffset[1]) / m_textureSize[1]; };
    // The screen fraction of a viewport corner.
    auto fraction = [&](f32 x, f32 y, f32* fx, f32* fy) {
        // Clamping happens only when both coordinates are past the same side; otherwise each is
        // divided by the screen size and can fall outside 0 to 1.
        if (x < 0 && y < 0)
            *fx = *fy = 0;
        else if (x > sw && y > sh)
            *fx = *fy = 1;
        else
            *fx = x / sw, *fy = y / sh;
    };
    f32 sx, sy, ex, ey;
    fraction(pos.x, pos.y, &sx, &sy);
    fraction(pos.x + size.x, pos.y + size.y, &ex, &ey);
    // The corners go round the quad: low-low, low-high, high-high, high-low.
    out[0] = {{lo.x, lo.y, 0, 1}, {u(lo.x), v(lo.y), sx, sy}};
    out[1] = {{lo.x, hi.y, 0, 1}, {u(lo.x), v(hi.y), sx, ey}};
    out[2] = {{hi.x, hi.y, 0, 1}, {u(hi.x), v(hi.y), ex, ey}};
    out[3] = {{hi.x, lo.y, 0, 1}, {u(hi.x), v(lo.y), ex, sy}};
}

void TileInsideDecoration::Draw(plexa2d::OrthoView& view) const {
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    // Without a GL wrapper, nothing is drawn.
    if (!wrap) return;
    Vertex quad[4];
    MakeQuad(view, quad);
    common::StrongHandle<tyx::VertexArraySpec> spec = tyx::GetStandardVertexArraySpec(28);
    if (spec) spec->DrawArrays(*wrap, orm::kPrimQuads, 4, quad);
}

}  // namespace kiln
