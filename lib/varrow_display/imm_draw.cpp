/*
 * Immediate-mode 2D shape drawing: each call fills a small stack array of four-float vertices (z
 * 0, w 1) and submits it at once through a standard vertex-array spec on the current GlWrap.
 * Shapes are bracketed by Begin and End of the default shader set; textured and vertex-coloured
 * quads are not. The vertex-coloured path can bind its own program, loaded once per device and
 * cleared by ReleaseImmediateDrawing at render-layer shutdown.
 */
#include "lib/varrow_display/imm_draw.h"

#include <algorithm>
#include <cmath>

#include "engine/core/debug_printf.h"
#include "engine/gfx/gfx_context.h"
#include "engine/gfx/gfx_device.h"
#include "lib/tyx/cg_shader.h"
#include "lib/tyx/default_shaders.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/render_startup.h"
#include "lib/tyx/vertex_array_spec.h"

namespace plexa2d {
namespace {

constexpr i32 kFormatPosition4 = 2;
constexpr i32 kFormatPositionColour = 17;
constexpr i32 kFormatPositionTexture = 28;
constexpr f32 kTwoPi = 6.2831855f;

// The vertex-array programs: the position through "_ModelViewProj" and the
// vertex's colour.
constexpr const char* kColourVertex = "lib/varrow_display/cg/vertex_colour.vpo";
constexpr const char* kColourFragment = "lib/varrow_display/cg/buffered_vertex.fpo";

// The program and the device it was loaded for; a device change, or the null left by
// ReleaseImmediateDrawing, makes the next use reload it.
orm::GfxRef<orm::ShaderProgram_c> g_colourProgram;
orm::GfxDevice_c* g_colourProgramDevice = nullptr;

// Draws vertices of a standard format with the bound program.
void Submit(i32 format, u32 primitive, u32 count, const void* data) {
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    // No wrap, an empty draw or a format without a spec draws nothing.
    if (!wrap || count == 0) return;
    common::StrongHandle<tyx::VertexArraySpec> spec = tyx::GetStandardVertexArraySpec(format);
    if (spec) spec->DrawArrays(*wrap, primitive, count, data);
}

// Draws position vertices between Begin and End of the default shader set.
void SubmitShaded(u32 primitive, u32 count, const f32 (*vertices)[4]) {
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    if (!wrap) return;
    tyx::DefaultShaderSet* set = wrap->GetDefaultShaderSet();
    // Without a default set, the draw uses whatever program is bound.
    if (set) set->Begin();
    Submit(kFormatPosition4, primitive, count, vertices);
    if (set) set->End();
}

void Put(f32 (&v)[4], f32 x, f32 y) {
    v[0] = x;
    v[1] = y;
    v[2] = 0.0f;
    v[3] = 1.0f;
}

}  // namespace

void DrawLine2D(Point2f a, Point2f b) {
    f32 v[2][4];
    Put(v[0], a.x, a.y);
    Put(v[1], b.x, b.y);
    SubmitShaded(orm::kPrimLineList, 2, v);
}

void DrawQuad2D(Point2f p0, Point2f p1, Point2f p2, Point2f p3, f32 flag) {
    f32 v[4][4];
    Put(v[0], p0.x, p0.y);
    Put(v[1], p1.x, p1.y);
    Put(v[2], p2.x, p2.y);
    Put(v[3], p3.x, p3.y);
    // A flag of 0 fills the quad; any other value draws a line list, whose four vertices give two
    // segments, p0-p1 and p2-p3.
    SubmitShaded(flag == 0.0f ? orm::kPrimQuads : orm::kPrimLineList, 4, v);
}

bool MakeCircleRim(Point2f centre, f32 radius, i32 count, f32 (*out)[4], i32* written) {
    *written = 0;
    // Points are spaced 2*pi / (k - 1) apart, so the last repeats the first and a line strip
    // closes. For example, count 5 gives angles 0, pi/2, pi, 3pi/2 and 2pi, which is a square. out
    // needs room for min(count, kMaxCirclePoints) points.
    if (radius == 0.0f || count < 2) return false;
    const i32 k = std::min(count, kMaxCirclePoints);
    for (i32 i = 0; i < k; ++i) {
        const f32 a = f32(i) * kTwoPi / f32(k - 1);
        Put(out[i], centre.x + std::cos(a) * radius, centre.y + std::sin(a) * radius);
    }
    *written = k;
    return true;
}

void DrawCircleOutline2D(Point2f centre, f32 radius, i32 count) {
    f32 v[kMaxCirclePoints][4];
    i32 k = 0;
    if (MakeCircleRim(centre, radius, count, v, &k)) SubmitShaded(orm::kPrimLineStrip, u32(k), v);
}

void DrawFilledDisk2D(Point2f centre, f32 radius, i32 count) {
    f32 v[kMaxCirclePoints + 1][4];
    i32 k = 0;
    Put(v[0], centre.x, centre.y);
    // The centre leads the fan and the rim follows from slot 1, hence the extra slot in v.
    if (MakeCircleRim(centre, radius, count, v + 1, &k)) SubmitShaded(orm::kPrimTriangleFan, u32(k + 1), v);
}

void DrawArrow2D(Point2f from, Point2f to, f32 scale, f32 radius, f32 base, f32 headLength) {
    // w is the shaft's half-width, b the head's half-width and l its length, all times scale; n is
    // the direction turned a quarter clockwise. From (0,0) to (1,0) with base 0.01 and head length
    // 0.08, h is (0.92, 0) and the head is (0.92, -0.01), (1, 0), (0.92, 0.01).
    const f32 w = scale * radius, b = scale * base, l = scale * headLength;
    const f32 dx = to.x - from.x, dy = to.y - from.y;
    const f32 len = std::sqrt(dx * dx + dy * dy);
    if (!(len > 0.0f)) return;  // no direction: nothing finite to draw
    const f32 ux = dx / len, uy = dy / len;
    const f32 nx = uy, ny = -ux;
    const f32 hx = to.x - l * ux, hy = to.y - l * uy;
    // A zero width draws the shaft as one line all the way to the tip, under the head.
    if (w == 0.0f) {
        f32 v[2][4];
        Put(v[0], from.x, from.y);
        Put(v[1], to.x, to.y);
        SubmitShaded(orm::kPrimLineList, 2, v);
    } else {
        f32 v[4][4];
        Put(v[0], from.x + w * nx, from.y + w * ny);
        Put(v[1], hx + w * nx, hy + w * ny);
        Put(v[2], hx - w * nx, hy - w * ny);
        Put(v[3], from.x - w * nx, from.y - w * ny);
        SubmitShaded(orm::kPrimQuads, 4, v);
    }
    f32 head[3][4];
    Put(head[0], hx + b * nx, hy + b * ny);
    Put(head[1], to.x, to.y);
    Put(head[2], hx - b * nx, hy - b * ny);
    SubmitShaded(orm::kPrimTriangleList, 3, head);
}

void DrawUnitAxes2D() {
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    if (!wrap) return;
    // The colour stays green for later draws.
    wrap->SetColor(1, 0, 0, 1);
    DrawArrow2D({0, 0}, {1, 0}, 1, 0, 0.01f, 0.08f);
    wrap->SetColor(0, 1, 0, 1);
    DrawArrow2D({0, 0}, {0, 1}, 1, 0, 0.01f, 0.08f);
}

void NotePositionOnlyDraw(const char* scriptName) {
    static bool told = false;
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    const tyx::DefaultShaderSet* set = wrap ? wrap->GetDefaultShaderSet() : nullptr;
    // told is set only when the message prints, so calls made while the set is untextured or
    // missing do not use it up.
    if (told || !set || !set->IsTextured()) return;
    told = true;
    DebugPrintf("%s is skipped: the default shader set is textured and the draw's vertices have no TEXCOORD0; "
                "K.DefaultShaderEnableTex(0) selects the untextured pair that draws shapes (said once)\n",
                scriptName);
}

void DrawQuadTextured(const f32 vertices[4][8], bool lines) {
    Submit(kFormatPositionTexture, lines ? orm::kPrimLineList : orm::kPrimQuads, 4, vertices);
}

void DrawQuadVertexColours(const f32 vertices[4][8], bool ownProgram) {
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    orm::GfxContext_c* ctx = orm::GetCurrentGfxContext();
    if (!ownProgram || !wrap || !ctx) {
        Submit(kFormatPositionColour, orm::kPrimQuads, 4, vertices);
        return;
    }
    orm::GfxDevice_c* device = orm::GetGfxDevice();
    // A failed load still records the device, so no reload is tried until the device changes or
    // the cache is cleared; until then the quad is not drawn.
    if (g_colourProgramDevice != device) {
        g_colourProgram = tyx::LoadCgProgram(kColourVertex, kColourFragment);
        g_colourProgramDevice = device;
        tyx::AddRenderLayerShutdownHook(&ReleaseImmediateDrawing);
    }
    if (!g_colourProgram) return;
    ctx->SetShaderProgram(g_colourProgram.Get());
    // The model-view-projection comes from the wrap's current matrices; a failed lock or a program
    // without that variable skips the write and still draws.
    if (orm::ConstantBufferBinding_s* binding = ctx->LockVertexConstantBuffer(-1, -1); binding && binding->mapped) {
        const math::matrix mvp = wrap->ModelviewProjection();
        if (const int index = binding->FindVariable("_ModelViewProj"); index >= 0)
            binding->WriteVariable(index, mvp.m, sizeof mvp.m);
        binding->Unlock(true);
    }
    Submit(kFormatPositionColour, orm::kPrimQuads, 4, vertices);
    // Inside a Begin of the default set, its program comes back for the draws that follow.
    if (tyx::DefaultShaderSet* set = wrap->GetDefaultShaderSet(); set && set->IsActive()) set->Restart();
}

void ReleaseImmediateDrawing() {
    g_colourProgram = nullptr;
    g_colourProgramDevice = nullptr;
}

}  // namespace plexa2d
