/*
 * Draws one textured background quad. SetBgTexture keeps the texture and takes its texel size as
 * the repetition size. BuildQuad turns a world rectangle into four vertices with s = (x + offset)
 * / size and t the same way, optionally clipping t to one repetition, and Draw hands them to the
 * standard spec for format 28.
 */
#include "app/Kiln/cpp/game/game_background.h"

#include "engine/gfx/gfx_device_context.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/vertex_array_spec.h"

namespace kiln {

void GameBackground::SetBgTexture(tyx::TextureObject* texture)
{
    if (m_texture.Get() != texture) m_texture = texture;
    // A null texture keeps the previous size.
    if (texture) m_size = {f32(texture->GetWidth()), f32(texture->GetHeight()), 0, 0};
}

bool GameBackground::BuildQuad(Float4 p0, Float4 p1, i32 flags, Vertex out[4]) const
{
    // A zero size would make every coordinate infinite.
    if (m_size.x == 0.0f || m_size.y == 0.0f) return false;
    const f32 iw = 1.0f / m_size.x, ih = 1.0f / m_size.y;
    f32 x0 = p0.x, y0 = p0.y, x1 = p1.x, y1 = p1.y;
    const f32 s0 = (x0 + m_offset.x) * iw, s1 = (x1 + m_offset.x) * iw;
    f32 t0 = (y0 + m_offset.y) * ih, t1 = (y1 + m_offset.y) * ih;
    if (flags & kClipBelow) {
        if (t1 < 0.0f) return false;
        if (t0 < 0.0f) {
            y0 = -m_offset.y;
            t0 = 0.0f;
        }
    }
    if (flags & kClipAbove) {
        if (t0 > 1.0f) return false;
        if (t1 > 1.0f) {
            // 1 / ih is the height again. For example, with height 256 and offset 0, y1 = 300
            // gives t1 ≈ 1.17, so y1 becomes 256 and t1 becomes 1.
            y1 = 1.0f / ih - m_offset.y;
            t1 = 1.0f;
        }
    }
    // The vertices go around the rectangle: (x0,y0), (x0,y1), (x1,y1), (x1,y0).
    const auto put = [](Vertex& v, f32 x, f32 y, f32 s, f32 t) { v = {{x, y, 0.0f, 1.0f}, {s, t, 0.0f, 0.0f}}; };
    put(out[0], x0, y0, s0, t0);
    put(out[1], x0, y1, s0, t1);
    put(out[2], x1, y1, s1, t1);
    put(out[3], x1, y0, s1, t0);
    return true;
}

void GameBackground::Draw(Float4 p0, Float4 p1, i32 flags) const
{
    Vertex quad[4];
    if (!BuildQuad(p0, p1, flags, quad)) return;
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    if (!wrap) return;
    common::StrongHandle<tyx::VertexArraySpec> spec = tyx::GetStandardVertexArraySpec(kVertexFormat);
    if (spec) spec->DrawArrays(*wrap, orm::kPrimQuads, 4, quad);
}

}  // namespace kiln
