/*
 * Keeps one 2D camera's placement in a ViewRecord and derives the visible world rectangle from it
 * lazily. Setters store inputs and set dirty, and Fresh runs Recompute before a derived value is
 * read. Push recomputes and pushes an orthographic matrix, saving the render viewport that Pop
 * restores. Pixel conversions, Navigate and DrawGrid all work from that rectangle.
 */
#include "lib/varrow_misc/ortho_view.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/matrix.h"
#include "engine/gfx/gfx_device_context.h"
#include "engine/input/mouse_reader.h"
#include "lib/tyx/default_shaders.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/vertex_array_spec.h"
#include "lib/varrow_display/imm_draw.h"

namespace plexa2d {
namespace {

// Floor for zoom after the user limits; the negated test in Navigate also catches a zoom that is
// not a number.
constexpr f32 kSmallestZoom = 0.00001f;
// Grid lines of one direction are drawn only up to this many.
constexpr i32 kMaxGridSpan = 998;

// Truncates toward zero but saturates at the int range and maps not-a-number to 0, since
// converting an out-of-range float to int is undefined. For example, -2.7 gives -2.
i32 Trunc(f32 v) {
    if (v != v) return 0;
    if (v >= 2147483648.0f) return 2147483647;
    if (v <= -2147483648.0f) return -2147483647 - 1;
    return i32(v);
}

}  // namespace

void OrthoView::SetViewport(i32 x, i32 y, i32 width, i32 height) {
    m_view.viewport[0] = x;
    m_view.viewport[1] = y;
    m_view.viewport[2] = width;
    m_view.viewport[3] = height;
    m_view.dirty = true;
}

void OrthoView::SetViewX(f32 halfWidth, ViewVector centre) {
    m_view.fitMode = kFitHalfWidth;
    // The magnitude goes into both slots. Recompute reads only halfSize[0] in this mode and takes
    // the other half extent from the aspect.
    m_view.halfSize[0] = m_view.halfSize[1] = std::fabs(halfWidth);
    m_view.centre[0] = centre.x;
    m_view.centre[1] = centre.y;
    m_view.dirty = true;
}

void OrthoView::SetViewY(f32 halfHeight, ViewVector centre) {
    SetViewX(halfHeight, centre);
    m_view.fitMode = kFitHalfHeight;
}

void OrthoView::SetView(ViewVector a, ViewVector b) {
    // Only the corners' y distance sets the size: a = (0, 0), b = (10, 4) gives centre (5, 2) and
    // half height 2, with the width following the aspect.
    SetViewY(std::fabs(a.y - b.y) / 2, {(a.x + b.x) / 2, (a.y + b.y) / 2});
}

void OrthoView::SetViewXY(ViewVector a, ViewVector b) {
    m_view.fitMode = kFitBoth;
    m_view.centre[0] = (a.x + b.x) / 2;
    m_view.centre[1] = (a.y + b.y) / 2;
    // No absolute value is taken, so b left of or below a gives negative half sizes, and
    // Recompute's minimum ends up above its maximum on that axis.
    m_view.halfSize[0] = (b.x - a.x) / 2;
    m_view.halfSize[1] = (b.y - a.y) / 2;
    m_view.dirty = true;
}

void OrthoView::SetNaviOffset(f32 x, f32 y, f32 zoom) {
    m_view.naviOffset[0] = x;
    m_view.naviOffset[1] = y;
    m_view.zoom = zoom;
    m_view.dirty = true;
}

void OrthoView::Recompute() {
    ViewRecord& v = m_view;
    const f32 aspect = GetAspect();
    f32 hx, hy;
    if (v.fitMode == kFitHalfWidth) {
        hx = v.halfSize[0];
        hy = v.halfSize[0] / aspect;
    } else if (v.fitMode == kFitBoth) {
        hx = v.halfSize[0];
        hy = v.halfSize[1];
    } else {
        hx = aspect * v.halfSize[0];
        hy = v.halfSize[0];
    }
    // Example: an 800 × 600 viewport in half-height mode with half size 3 gives hx = 4, hy = 3.
    // With centre and offset 0 and zoom 2, the rectangle is (-8, -6)..(8, 6) and units per pixel
    // is 12 / 600 = 0.02.
    const f32 cx = v.centre[0] + v.naviOffset[0], cy = v.centre[1] + v.naviOffset[1];
    v.minimum[0] = cx - hx * v.zoom;
    v.minimum[1] = cy - hy * v.zoom;
    v.maximum[0] = cx + hx * v.zoom;
    v.maximum[1] = cy + hy * v.zoom;
    // Fit-both views keep units per pixel at 1 whatever the viewport.
    if (v.fitMode == kFitHalfWidth)
        v.unitsPerPixel = (v.maximum[0] - v.minimum[0]) / f32(v.viewport[2]);
    else if (v.fitMode == kFitBoth)
        v.unitsPerPixel = 1.0f;
    else
        v.unitsPerPixel = (v.maximum[1] - v.minimum[1]) / f32(v.viewport[3]);
    v.dirty = false;
}

ViewVector OrthoView::ScreenToWorld(ViewVector p) {
    Fresh();
    const f32 w = f32(m_view.viewport[2]), h = f32(m_view.viewport[3]);
    // Screen y counts down from the viewport top unless flipped. With the rectangle above, p =
    // (400, 150) gives y = 450 and world (0, 3).
    const f32 y = m_view.flipY ? p.y : h - p.y;
    return {m_view.minimum[0] + (m_view.maximum[0] - m_view.minimum[0]) * p.x / w,
            m_view.minimum[1] + (m_view.maximum[1] - m_view.minimum[1]) * y / h};
}

ViewVector OrthoView::WorldToScreen(ViewVector p) {
    Fresh();
    const f32 w = f32(m_view.viewport[2]), h = f32(m_view.viewport[3]);
    const f32 u = (p.x - m_view.minimum[0]) / (m_view.maximum[0] - m_view.minimum[0]);
    const f32 v = (p.y - m_view.minimum[1]) / (m_view.maximum[1] - m_view.minimum[1]);
    return {w * u, m_view.flipY ? h * v : h * (1 - v)};
}

ViewVector OrthoView::ScaleScreenToWorld(ViewVector p) {
    Fresh();
    // Scales sizes, not positions: no minimum is added and y is not flipped.
    return {p.x / f32(m_view.viewport[2]) * (m_view.maximum[0] - m_view.minimum[0]),
            p.y / f32(m_view.viewport[3]) * (m_view.maximum[1] - m_view.minimum[1])};
}

ViewVector OrthoView::ScaleWorldToScreen(ViewVector p) {
    Fresh();
    return {f32(m_view.viewport[2]) * p.x / (m_view.maximum[0] - m_view.minimum[0]),
            f32(m_view.viewport[3]) * p.y / (m_view.maximum[1] - m_view.minimum[1])};
}

bool OrthoView::IsVisible(ViewVector p, f32 radius) {
    Fresh();
    const f32 cx = (m_view.minimum[0] + m_view.maximum[0]) / 2, cy = (m_view.minimum[1] + m_view.maximum[1]) / 2;
    const f32 ex = (m_view.maximum[0] - m_view.minimum[0]) / 2, ey = (m_view.maximum[1] - m_view.minimum[1]) / 2;
    // A box test: the point passes when it lies within radius of the rectangle along each axis
    // separately, so near corners it is looser than a circle.
    return radius >= std::fabs(p.x - cx) - ex && radius >= std::fabs(p.y - cy) - ey;
}

ViewVector OrthoView::GetMousePos() {
    // The reader counts pixels of the presented content from its top left;
    // the viewport is given from the content's bottom left.
    const framework::MouseInputReader& mouse = framework::GetFrameworkMouseReader();
    // Taken wide: a script's viewport may reach past the int range.
    const f32 top = f32(i64(mouse.GetScreenHeight()) - (i64(m_view.viewport[1]) + m_view.viewport[3]));
    // Example: content height 600 with viewport y 100 and height 400 gives top = 100, so a cursor
    // at y 150 is 50 pixels below the viewport's top.
    return ScreenToWorld({f32(i64(mouse.GetPosX()) - m_view.viewport[0]), f32(mouse.GetPosY()) - top});
}

const char* OrthoView::Push() {
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    if (!wrap) return nullptr;
    // A full stack takes no camera, and the view changes nothing.
    if (const char* full = wrap->CameraPushRefusal()) return full;
    // Saved before any change so Pop can put it back. Only one is kept, so a second Push of the
    // same view before Pop overwrites it.
    const tyx::GlRect& current = wrap->GetViewport();
    m_savedViewport[0] = current.x;
    m_savedViewport[1] = current.y;
    m_savedViewport[2] = current.width;
    m_savedViewport[3] = current.height;
    if (m_view.useRenderViewport) SetViewport(current.x, current.y, current.width, current.height);
    // Pixel fit makes one world unit one pixel: at zoom 1 with no offset, the rectangle runs from
    // (0, 0) to the viewport's width and height.
    if (m_view.pixelFit) {
        m_view.fitMode = kFitHalfHeight;
        m_view.centre[0] = f32(m_view.viewport[2]) / 2;
        m_view.centre[1] = f32(m_view.viewport[3]) / 2;
        m_view.halfSize[0] = m_view.halfSize[1] = std::fabs(f32(m_view.viewport[3]) / 2);
        m_view.dirty = true;
    }
    if (m_view.applyViewport) {
        wrap->Viewport(m_view.viewport[0], m_view.viewport[1], m_view.viewport[2], m_view.viewport[3]);
        wrap->Scissor(m_view.viewport[0], m_view.viewport[1], m_view.viewport[2], m_view.viewport[3]);
    }
    Recompute();
    math::matrix ortho;
    // A flipped view swaps the matrix's bottom and top, so world y grows downward on screen.
    const f32 bottom = m_view.flipY ? m_view.maximum[1] : m_view.minimum[1];
    const f32 top = m_view.flipY ? m_view.minimum[1] : m_view.maximum[1];
    MakeOrthoMatrix(ortho.m, m_view.minimum[0], m_view.maximum[0], bottom, top, m_view.nearZ, m_view.farZ);
    wrap->PushCamera(ortho);
    return nullptr;
}

const char* OrthoView::Pop() {
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    if (!wrap) return nullptr;
    if (const char* bare = wrap->CameraPopRefusal()) return bare;
    wrap->PopCamera();
    wrap->Viewport(m_savedViewport[0], m_savedViewport[1], m_savedViewport[2], m_savedViewport[3]);
    return nullptr;
}

void OrthoView::Navigate(bool zoomButton, bool panButton, f32 dx, f32 dy) {
    ViewRecord& v = m_view;
    if (zoomButton) {
        // Zoom changes in proportion to itself: zoom 1, dy 10 and speed 0.01 give 0.9.
        v.zoom = v.zoom - dy * v.zoomSpeed * v.zoom;
        v.zoom = std::fmax(v.zoom, v.minZoom);
        v.zoom = std::fmin(v.zoom, v.maxZoom);
        if (!(v.zoom >= kSmallestZoom)) v.zoom = kSmallestZoom;
    } else if (panButton) {
        const f32 upp = GetUnitsPerPixel();
        // Pan runs through units per pixel, so a drag of a given pixel length moves the view the
        // same on-screen distance at any zoom.
        v.naviOffset[0] -= dx * v.panSpeed[0] * upp;
        const f32 step = dy * v.panSpeed[1] * upp;
        v.naviOffset[1] += v.flipY ? -step : step;
    }
    v.dirty = true;
}

void OrthoView::MouseNavigate() {
    const framework::MouseInputReader& mouse = framework::GetFrameworkMouseReader();
    Navigate(mouse.IsButtonDown(framework::kReaderRight), mouse.IsButtonDown(framework::kReaderLeft),
             f32(mouse.GetDeltaX()), f32(mouse.GetDeltaY()));
}

void OrthoView::DrawGrid() {
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    if (!wrap) return;
    Fresh();
    // Blending, culling and depth testing are left off afterwards; only the shader set's textured
    // flag is put back.
    wrap->Disable(tyx::kCapBlend);
    wrap->Disable(tyx::kCapCullFace);
    wrap->Disable(tyx::kCapDepthTest);
    tyx::DefaultShaderSet* set = wrap->GetDefaultShaderSet();
    const bool textured = set && set->IsTextured();
    if (set) set->SetTextured(false);
    const f32 x0 = m_view.minimum[0], y0 = m_view.minimum[1], x1 = m_view.maximum[0], y1 = m_view.maximum[1];
    std::vector<f32> lines;
    const i32 i0 = Trunc(x0), i1 = Trunc(x1), j0 = Trunc(y0), j1 = Trunc(y1);
    // The lines between the corners in whichever order they come (a view
    // placed from its top-left corner has its minimum y above its maximum),
    // counted wide: a corner at the int's largest (an infinite one) must not
    // take the count round past it.
    const i64 iLow = std::min(i0, i1), iHigh = std::max(i0, i1), jLow = std::min(j0, j1), jHigh = std::max(j0, j1);
    // A direction whose truncated ends lie more than 998 apart gets no lines, which bounds the
    // vertex list.
    if (iHigh - iLow <= kMaxGridSpan)
        for (i64 i = iLow; i <= iHigh; ++i) lines.insert(lines.end(), {f32(i), y0, f32(i), y1});
    if (jHigh - jLow <= kMaxGridSpan)
        for (i64 j = jLow; j <= jHigh; ++j) lines.insert(lines.end(), {x0, f32(j), x1, f32(j)});
    common::StrongHandle<tyx::VertexArraySpec> spec = tyx::GetStandardVertexArraySpec(0);
    auto draw = [&](const std::vector<f32>& points) {
        if (points.empty() || !spec) return;
        if (set) set->Begin();
        spec->DrawArrays(*wrap, orm::kPrimLineList, u32(points.size() / 2), points.data());
        if (set) set->End();
    };
    wrap->SetColor(0.8f, 0.8f, 0.8f, 1.0f);
    draw(lines);
    lines.clear();
    // An axis line is drawn when the product of the truncated ends is not positive, meaning the
    // range reaches zero: -3 and 5 give -15 and a line at x = 0. The product is taken in 64 bits
    // so it cannot overflow.
    if (i64(i0) * i1 <= 0) lines.insert(lines.end(), {0, y0, 0, y1});
    if (i64(j0) * j1 <= 0) lines.insert(lines.end(), {x0, 0, x1, 0});
    wrap->SetColor(0.1f, 0.1f, 0.1f, 0.1f);
    draw(lines);
    DrawUnitAxes2D();
    if (set) set->SetTextured(textured);
}

}  // namespace plexa2d
