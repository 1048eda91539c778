/*
 * Produces vertices for the full-screen effects and draws them with whatever program and textures
 * are bound. BuildVertices computes the screen curve on the CPU, and GenerateVertices copies it
 * once into a device buffer, drawn from there until Release or the next build. The overlays
 * compute four corners on every Draw, from the camera or from given points, and draw them from
 * client memory in a standard vertex format. Nothing is drawn when the GL wrapper or the format's
 * spec is unavailable.
 */
#include "app/Kiln/cpp/effects/post_effects.h"

#include <cmath>
#include <cstring>

#include "engine/gfx/gfx_device.h"
#include "engine/gfx/gfx_device_context.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/vertex_array_spec.h"
#include "lib/varrow_misc/ortho_view.h"

namespace kiln {
namespace {

// Standard vertex format ids; each must describe the memory drawn with it: the curve's Vertex,
// water's six floats and OverlayVertex.
constexpr i32 kFormatCurve = 24, kFormatWater = 26, kFormatOverlay = 28;

f32 Sin(f32 a) { return static_cast<f32>(std::sin(static_cast<f64>(a))); }
f32 Cos(f32 a) { return static_cast<f32>(std::cos(static_cast<f64>(a))); }

// Four vertices of a standard format from client memory, as one quad.
void DrawQuad(i32 format, const void* vertices) {
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    // Without a GL wrapper or a spec for the format, nothing is drawn and nothing is reported.
    if (!wrap) return;
    common::StrongHandle<tyx::VertexArraySpec> spec = tyx::GetStandardVertexArraySpec(format);
    if (spec) spec->DrawArrays(*wrap, orm::kPrimQuads, 4, vertices);
}

void DrawOverlay(const OverlayVertex quad[4]) { DrawQuad(kFormatOverlay, quad); }

}  // namespace

// --- screen curve -----------------------------------------------------------------

std::vector<PostEffectScreenCurve::Vertex> PostEffectScreenCurve::BuildVertices(f32 w, f32 h, f32 a, i32 n) {
    std::vector<Vertex> out;
    if (n <= 0) return out;
    if (n > kMaxSegments) n = kMaxSegments;
    out.reserve(size_t(n) * 4);
    const f32 fn = static_cast<f32>(n);
    // A zero angle makes the divisor 2 sin a zero, and a zero height makes length zero, so both
    // take the flat strip instead.
    if (a == 0.0f || h == 0.0f) {
        // The arc's limit: the rectangle itself, inner edge at y = 0.
        for (i32 i = 0; i < n; ++i) {
            const f32 t0 = static_cast<f32>(i) / fn, t1 = static_cast<f32>(i + 1) / fn;
            out.push_back({t0 * w, 0.0f, t0, 0.0f});
            out.push_back({t0 * w, h, t0, 1.0f});
            out.push_back({t1 * w, h, t1, 1.0f});
            out.push_back({t1 * w, 0.0f, t1, 0.0f});
        }
        return out;
    }
    const f32 sa = Sin(a), ca = Cos(a);
    // E: (0, H) turned by a; F.x: W plus x of (0, H) turned by -a.
    const f32 ex = 0.0f * ca - h * sa, ey = 0.0f * sa + h * ca;
    const f32 sn = Sin(-a), cn = Cos(-a);
    // Since sin(-a) = -sin a, F.x = W + H sin a, and the chord is W + 2H sin a.
    const f32 fx = w + (0.0f * cn - h * sn);
    const f32 chord = fx - ex;
    const f32 outer = chord / (2.0f * sa);
    const f32 length = std::sqrt(ex * ex + ey * ey);
    // The centre works out at x = W/2 and y = cos a x (H - outer). inner is its distance to y = 0,
    // so the inner arc touches the bottom edge at its midpoint. W = 100, H = 50 and a = 0.5 give
    // outer of about 154.3, a centre of (50, -91.5) and inner of about 91.5.
    const f32 mx = ex - outer * (ex / length), my = ey - outer * (ey / length);
    const f32 inner = std::fabs(my);
    auto arc = [&](f32 theta, f32 radius, f32 u, f32 v) {
        // The direction is (-sin theta, cos theta): theta = 0 points straight up from the centre,
        // and a positive theta leans toward smaller x.
        const f32 dx = theta == 0.0f ? 0.0f : -Sin(theta), dy = theta == 0.0f ? 1.0f : Cos(theta);
        out.push_back({mx + radius * dx, my + radius * dy, u, v});
    };
    for (i32 i = 0; i < n; ++i) {
        const f32 t0 = static_cast<f32>(i) / fn, t1 = static_cast<f32>(i + 1) / fn;
        // theta runs from +a at u = 0 to -a at u = 1, so texture u grows from left to right as in
        // the flat case.
        const f32 th0 = a - 2.0f * a * t0, th1 = a - 2.0f * a * t1;
        // Each quad keeps the flat case's order: inner (v = 0), outer, outer, inner.
        arc(th0, inner, t0, 0.0f);
        arc(th0, outer, t0, 1.0f);
        arc(th1, outer, t1, 1.0f);
        arc(th1, inner, t1, 0.0f);
    }
    return out;
}

void PostEffectScreenCurve::GenerateVertices(f32 width, f32 height, f32 angle, i32 segments) {
    // Releasing first means a failed build, or one with segments <= 0, leaves no mesh and a count
    // of 0 rather than the previous mesh.
    Release();
    const std::vector<Vertex> vertices = BuildVertices(width, height, angle, segments);
    if (vertices.empty()) return;
    const u32 bytes = static_cast<u32>(vertices.size() * sizeof(Vertex));
    common::StrongHandle<tyx::VramBufferRef0> buffer(new tyx::VramBufferRef0());
    // When the buffer cannot be created or locked, the call ends with no mesh.
    if (!buffer->CreateDeviceBuffer(bytes, nullptr, 1)) return;
    orm::GfxBuffer_c* device = buffer->GetBuffer();
    void* p = device->Lock(orm::kLockWriteDiscard, 0, bytes);
    if (!p) return;
    std::memcpy(p, vertices.data(), bytes);
    device->Unlock();
    common::StrongHandle<tyx::VertexArraySpec> spec = tyx::GetStandardVertexArraySpec(kFormatCurve);
    m_mesh = std::make_unique<tyx::VertexArrayBinding>(spec.Get(), buffer.Get(), 0);
    m_vertexCount = static_cast<i32>(vertices.size());
}

void PostEffectScreenCurve::Draw() {
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    if (!m_mesh || !wrap) return;
    // The stored count, 4 per segment, drives the quad draw.
    m_mesh->Draw(*wrap, orm::kPrimQuads, 0, static_cast<u32>(m_vertexCount));
}

void PostEffectScreenCurve::Release() {
    m_mesh.reset();
    m_vertexCount = 0;
}

// --- overlays ---------------------------------------------------------------------

void ScreenCoordinates(f32 px, f32 py, const math::v4& s, f32 out[2]) {
    // Only both components together snap: (-5, 100) on an 800 x 600 screen is divided, giving
    // (-0.00625, 0.167).
    if (px < 0.0f && py < 0.0f) {
        out[0] = out[1] = 0.0f;
    } else if (px > s.x && py > s.y) {
        out[0] = out[1] = 1.0f;
    } else {
        out[0] = px / s.x;
        out[1] = py / s.y;
    }
}

void BuildOverlayQuad(plexa2d::OrthoView& camera, const math::v4& s, const math::v4& t, OverlayVertex out[4]) {
    const plexa2d::ViewVector lo = camera.GetMin(), hi = camera.GetMax();
    const i32* viewport = camera.GetRecord().viewport;
    f32 s0[2], s1[2];
    ScreenCoordinates(static_cast<f32>(viewport[0]), static_cast<f32>(viewport[1]), s, s0);
    // Offset and size are summed in 64 bits, so large viewport values cannot overflow int before
    // the conversion to f32.
    ScreenCoordinates(static_cast<f32>(i64(viewport[0]) + viewport[2]),
                      static_cast<f32>(i64(viewport[1]) + viewport[3]), s, s1);
    // Corners go lo-lo, lo-hi, hi-hi, hi-lo and are matched one to one with the viewport's screen
    // corners.
    const f32 corners[4][2] = {{lo.x, lo.y}, {lo.x, hi.y}, {hi.x, hi.y}, {hi.x, lo.y}};
    const f32 screen[4][2] = {{s0[0], s0[1]}, {s0[0], s1[1]}, {s1[0], s1[1]}, {s1[0], s0[1]}};
    // World texture coordinates are corner / t, so the texture repeats once every t world units.
    for (int i = 0; i < 4; ++i)
        out[i] = {{corners[i][0], corners[i][1], 0.0f, 1.0f},
                  {screen[i][0], screen[i][1]},
                  {corners[i][0] / t.x, corners[i][1] / t.y}};
}

void PostEffectWater::Draw(plexa2d::OrthoView& camera) {
    OverlayVertex quad[4];
    BuildOverlayQuad(camera, m_screenSize, m_textureSize, quad);
    // Format 26 holds the position's x and y only.
    f32 vertices[4][6];
    // Each vertex keeps x and y, then the screen pair, then the world pair; z and w are dropped.
    for (int i = 0; i < 4; ++i) {
        vertices[i][0] = quad[i].position[0];
        vertices[i][1] = quad[i].position[1];
        std::memcpy(&vertices[i][2], quad[i].screen, sizeof quad[i].screen);
        std::memcpy(&vertices[i][4], quad[i].world, sizeof quad[i].world);
    }
    DrawQuad(kFormatWater, vertices);
}

void PostEffectPaperOverlay::Draw(plexa2d::OrthoView& camera) {
    OverlayVertex quad[4];
    BuildOverlayQuad(camera, m_screenSize, m_textureSize, quad);
    DrawOverlay(quad);
}

void PostEffectVignette::BuildQuad(f32 x0, f32 y0, f32 x1, f32 y1, OverlayVertex out[4]) const {
    // The second pair reaches screen / texture, so the texture repeats once per its own pixel
    // size: a 1280-pixel screen and a 256-pixel texture give 5 repeats across.
    const f32 kx = m_screenSize.x / m_textureSize.x, ky = m_screenSize.y / m_textureSize.y;
    out[0] = {{x0, y0, 0.0f, 1.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}};
    out[1] = {{x0, y1, 0.0f, 1.0f}, {0.0f, 1.0f}, {0.0f, ky}};
    out[2] = {{x1, y1, 0.0f, 1.0f}, {1.0f, 1.0f}, {kx, ky}};
    out[3] = {{x1, y0, 0.0f, 1.0f}, {1.0f, 0.0f}, {kx, 0.0f}};
}

void PostEffectVignette::Draw(f32 x0, f32 y0, f32 x1, f32 y1) {
    OverlayVertex quad[4];
    BuildQuad(x0, y0, x1, y1, quad);
    DrawOverlay(quad);
}

}  // namespace kiln
