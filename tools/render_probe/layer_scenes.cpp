#include "layer_scenes.h"

#include <algorithm>
#include <cstring>

#include "app/Kiln/cpp/effects/imm_gfx.h"
#include "engine/gfx/gfx_context.h"
#include "engine/gfx/gfx_device.h"
#include "engine/gfx/gfx_display.h"
#include "engine/gfx/gl/gl_shader.h"
#include "lib/tyx/default_shaders.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/offscreen_surface.h"
#include "lib/tyx/shared_drawing.h"
#include "lib/tyx/show_texture.h"
#include "lib/tyx/render_startup.h"
#include "lib/tyx/vertex_array_spec.h"
#include "lib/tyx/vram_buffer.h"

namespace tyx {
namespace {

// Positions in clip space, colour per vertex (HLSL).
const char* kVertexSource = R"(
struct VsOut { float4 pos : SV_Position; float4 colour : COLOR0; };
VsOut main(float4 pos : POSITION, float4 colour : COLOR0) {
    VsOut o;
    o.pos = pos;
    o.colour = colour;
    return o;
}
)";

const char* kPixelSource = R"(
float4 main(float4 pos : SV_Position, float4 colour : COLOR0) : SV_Target { return colour; }
)";

orm::GfxRef<orm::ShaderProgram_c> MakeProgram(orm::GfxDevice_c* device) {
    auto vs = orm::GfxRef<orm::Shader_c>::Adopt(new orm::GlShader_c(true));
    auto ps = orm::GfxRef<orm::Shader_c>::Adopt(new orm::GlShader_c(false));
    if (!vs->CompileSource(kVertexSource, static_cast<u32>(std::strlen(kVertexSource))) ||
        !ps->CompileSource(kPixelSource, static_cast<u32>(std::strlen(kPixelSource))))
        return nullptr;
    return device->GetShaderProgram(vs.Get(), ps.Get());
}

struct Colour {
    u8 r, g, b;
};

// Pixel coordinates of a target (origin top left) to clip space.
struct Target {
    f32 w, h;
    f32 X(f32 px) const { return -1.0f + 2.0f * px / w; }
    f32 Y(f32 py) const { return 1.0f - 2.0f * py / h; }
};

struct V17 {
    f32 pos[4];
    f32 col[4];
};
struct V20 {
    f32 pos[3];
    u8 col[4];
};
struct V35 {
    f32 pos[4];
    f32 col[4];
    f32 tex[4];
};

V17 Make17(const Target& t, f32 x, f32 y, Colour c) {
    return {{t.X(x), t.Y(y), 0, 1}, {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1}};
}
V20 Make20(const Target& t, f32 x, f32 y, Colour c) { return {{t.X(x), t.Y(y), 0}, {c.r, c.g, c.b, 255}}; }
V35 Make35(const Target& t, f32 x, f32 y, Colour c) {
    return {{t.X(x), t.Y(y), 0, 1}, {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1}, {0.25f, 0.5f, 0, 1}};
}

// The whole viewport in one colour, as a strip of format 20.
void FillViewport(GlWrap& wrap, Colour c) {
    const V20 quad[4] = {{{-1, -1, 0}, {c.r, c.g, c.b, 255}},
                         {{1, -1, 0}, {c.r, c.g, c.b, 255}},
                         {{-1, 1, 0}, {c.r, c.g, c.b, 255}},
                         {{1, 1, 0}, {c.r, c.g, c.b, 255}}};
    GetStandardVertexArraySpec(20)->DrawArrays(wrap, orm::kPrimTriangleStrip, 4, quad);
}

constexpr Colour kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kYellow{255, 255, 0}, kCyan{0, 255, 255},
    kMagenta{255, 0, 255}, kWhite{255, 255, 255};

// Four quarters of the target: a triangle list of format 17, a strip of format 20
// drawn from a device buffer, a fan of format 35 and two quads of format 20.
void DrawPrimitives(GlWrap& wrap, const Target& t) {
    const f32 w = t.w, h = t.h, mx = w / 2, my = h / 2;
    const V17 triangles[6] = {Make17(t, 0, 0, kRed),   Make17(t, mx, 0, kRed),  Make17(t, 0, my, kRed),
                              Make17(t, mx, 0, kRed),  Make17(t, mx, my, kRed), Make17(t, 0, my, kRed)};
    GetStandardVertexArraySpec(17)->DrawArrays(wrap, orm::kPrimTriangleList, 6, triangles);

    const V20 strip[4] = {Make20(t, mx, 0, kGreen), Make20(t, w, 0, kGreen), Make20(t, mx, my, kGreen),
                          Make20(t, w, my, kGreen)};
    common::StrongHandle<VramBufferRef0> buffer(new VramBufferRef0());
    if (buffer->CreateDeviceBuffer(sizeof strip, strip, 1)) {
        VertexArrayBinding binding(GetStandardVertexArraySpec(20).Get(), buffer.Get(), 0);
        binding.Draw(wrap, orm::kPrimTriangleStrip, 0, 4);
    }

    const V35 fan[5] = {Make35(t, mx / 2, my + my / 2, kBlue), Make35(t, 0, my, kBlue), Make35(t, mx, my, kBlue),
                        Make35(t, mx, h, kBlue), Make35(t, 0, h, kBlue)};
    const V35 fanClosed[6] = {fan[0], fan[1], fan[2], fan[3], fan[4], fan[1]};
    GetStandardVertexArraySpec(35)->DrawArrays(wrap, orm::kPrimTriangleFan, 6, fanClosed);

    const V20 quads[8] = {Make20(t, mx, my, kYellow),     Make20(t, w, my, kYellow),
                          Make20(t, w, my + my / 2, kYellow), Make20(t, mx, my + my / 2, kYellow),
                          Make20(t, mx, my + my / 2, kCyan),  Make20(t, w, my + my / 2, kCyan),
                          Make20(t, w, h, kCyan),             Make20(t, mx, h, kCyan)};
    GetStandardVertexArraySpec(20)->DrawArrays(wrap, orm::kPrimQuads, 8, quads);
}

// Quads of format 0 in the current colour through the untextured default
// programs: an orthographic projection with the origin at the bottom left, the
// quads placed by translations, the colour changed while the set is begun.
void DrawWithDefaultShaders(GlWrap& wrap, const Target& t) {
    DefaultShaderSet* set = wrap.GetDefaultShaderSet();
    if (!set) return;
    wrap.Disable(kCapTexture2D);
    wrap.SelectProjection();
    wrap.PushMatrix();
    math::matrix ortho;
    MakeOrthoMatrix(ortho.m, 0, t.w, 0, t.h, -1, 1);
    wrap.LoadMatrix(ortho);
    wrap.SelectModelview();
    wrap.PushMatrix();
    wrap.LoadIdentity();
    wrap.Translate(24, 40, 0);
    const f32 quad[4][2] = {{0, 0}, {16, 0}, {0, 8}, {16, 8}};
    wrap.SetColor(1, 1, 1, 1);
    set->Begin();
    GetStandardVertexArraySpec(0)->DrawArrays(wrap, orm::kPrimTriangleStrip, 4, quad);
    set->End();
    wrap.LoadIdentity();
    wrap.Translate(4, 4, 0);
    set->Begin();
    wrap.SetColor(0, 1, 1, 1);  // uploaded at once while the set is begun
    GetStandardVertexArraySpec(0)->DrawArrays(wrap, orm::kPrimTriangleStrip, 4, quad);
    set->End();
    wrap.PopMatrix();
    wrap.SelectProjection();
    wrap.PopMatrix();
    wrap.SelectModelview();
}

// Immediate-mode shapes through the untextured default programs, in target
// pixels with y down: a red rectangle, a white frame 3 thick and a green circle.
void DrawImmGfxShapes(GlWrap& wrap, const Target& t) {
    DefaultShaderSet* set = wrap.GetDefaultShaderSet();
    if (!set) return;
    wrap.Disable(kCapTexture2D);
    wrap.SelectProjection();
    wrap.PushMatrix();
    math::matrix ortho;
    MakeOrthoMatrix(ortho.m, 0, t.w, t.h, 0, -1, 1);
    wrap.LoadMatrix(ortho);
    wrap.SelectModelview();
    wrap.PushMatrix();
    wrap.LoadIdentity();
    kiln::ImmGfxBatcher& imm = kiln::ImmGfxBatcher::Instance();
    set->Begin();
    wrap.SetColor(1, 0, 0, 1);
    imm.SetColor(1, 0, 0, 1);
    imm.DrawRect(2, 2, 28, 16);
    wrap.SetColor(1, 1, 1, 1);
    imm.SetColor(1, 1, 1, 1);
    imm.DrawRectFrame(36, 2, 26, 16, 3);
    wrap.SetColor(0, 1, 0, 1);
    imm.SetColor(0, 1, 0, 1);
    imm.DrawCircle(32, 42, 20, 32);
    set->End();
    wrap.PopMatrix();
    wrap.SelectProjection();
    wrap.PopMatrix();
    wrap.SelectModelview();
}

// Draws the quads into an offscreen surface of the target's size.
void DrawIntoOffscreen(GlWrap& wrap, const Target& t, OffscreenSurface* surface) {
    OffscreenOptions options;
    options.pixelBuffer = true;
    surface->Create(nullptr, static_cast<i32>(t.w), static_cast<i32>(t.h), options);
    surface->Begin(nullptr, 0, 0, true);
    wrap.Clear(orm::kClearColour);
    DrawWithDefaultShaders(wrap, t);
    surface->End();
}

// The offscreen surface's texture over the whole target through the textured
// default programs, tinted by the current colour.
void DrawTexturedAndTinted(GlWrap& wrap, TextureObject* texture, f32 r, f32 g, f32 b) {
    DefaultShaderSet* set = wrap.GetDefaultShaderSet();
    if (!set || !texture) return;
    texture->SetParameter(TextureObject::kMinFilter, 1);
    texture->SetParameter(TextureObject::kMagFilter, 1);
    wrap.Enable(kCapTexture2D);
    set->GetTexturedFragment()->Arg<0>().SetTexture(texture);
    wrap.SetColor(r, g, b, 1);
    set->Begin();
    DrawUnitQuad();
    set->End();
    wrap.Disable(kCapTexture2D);
}

// A 2x2 texture uploaded as A8R8G8B8 (bytes blue, green, red, alpha; memory
// row 0 first) over the whole target through the textured default programs.
bool DrawUploadedTexture(GlWrap& wrap) {
    const u8 texels[2][2][4] = {{{0, 0, 255, 255}, {0, 255, 0, 255}}, {{255, 0, 0, 255}, {255, 255, 255, 255}}};
    common::StrongHandle<Texture2DObject> texture = CreateTexture2D(nullptr, 2, 2, nullptr, 0, 1);
    if (!texture->TexSubImage2D(0, 2, 2, 1, 3, texels)) return false;
    DrawTexturedAndTinted(wrap, texture.Get(), 1.0f, 0.0f, 1.0f);
    return true;
}

// The same 2x2 texture shown for inspection twice in the 64x64 viewport: 8
// times its size centred 12 right of and 8 below the centre, then 4 times its
// size with the vertical axis flipped, centred 16 left and 16 below.
bool DrawShownTextures() {
    const u8 texels[2][2][4] = {{{0, 0, 255, 255}, {0, 255, 0, 255}}, {{255, 0, 0, 255}, {255, 255, 255, 255}}};
    common::StrongHandle<Texture2DObject> texture = CreateTexture2D(nullptr, 2, 2, nullptr, 0, 1);
    if (!texture->TexSubImage2D(0, 2, 2, 1, 3, texels)) return false;
    texture->SetParameter(TextureObject::kMinFilter, 1);
    texture->SetParameter(TextureObject::kMagFilter, 1);
    ShowTexture(texture.Get(), 8, 8, 1, 12, -8, 0, false, false, false);
    ShowTexture(texture.Get(), 4, 4, 1, -16, 16, 0, false, true, false);
    return true;
}

bool ReadPixelBuffer(orm::GfxBuffer_c* buffer, i32 w, i32 h, std::vector<u8>* rgba) {
    const u8* p = buffer ? static_cast<const u8*>(buffer->Lock(orm::kLockRead, 0, 0)) : nullptr;
    if (!p) return false;
    rgba->assign(p, p + size_t(w) * h * 4);
    buffer->Unlock();
    return true;
}

}  // namespace

const std::vector<std::string>& LayerSceneNames() {
    static const std::vector<std::string> names = {"layer_primitives", "layer_viewport", "layer_scissor",
                                                   "layer_default_untextured", "layer_offscreen",
                                                   "layer_textured", "layer_texture_upload", "layer_immgfx",
                                                   "layer_show_texture"};
    return names;
}

bool IsLayerScene(const std::string& name) {
    const auto& names = LayerSceneNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool RenderLayerScene(orm::GfxDevice_c* device, const std::string& name, u32* width, u32* height,
                      std::vector<u8>* rgba) {
    orm::GfxDisplay_c* display = device ? device->GetDisplay() : nullptr;
    if (!display || !IsLayerScene(name)) return false;
    GlWrap& wrap = *CreateThreadGlWrap();
    StartRenderLayer(wrap);
    orm::GfxContext_c* ctx = device->GetImmediateContext();
    bool ok = false;
    if (ctx->BeginFrame()) {
        ctx->SetFrameBuffer(nullptr);
        const i32 w = static_cast<i32>(display->GetWidth()), h = static_cast<i32>(display->GetHeight());
        const Target t{static_cast<f32>(w), static_cast<f32>(h)};
        wrap.Disable(kCapBlend);
        wrap.Viewport(0, 0, w, h);
        wrap.SetClearColor(0, 0, 0, 1);
        wrap.Clear(orm::kClearColour | orm::kClearDepth);
        orm::GfxRef<orm::ShaderProgram_c> program = MakeProgram(device);
        ctx->SetShaderProgram(program.Get());
        OffscreenSurface surface;
        bool drawn = true;
        if (name == "layer_default_untextured") {
            DrawWithDefaultShaders(wrap, t);
        } else if (name == "layer_offscreen" || name == "layer_textured") {
            DrawIntoOffscreen(wrap, t, &surface);
            if (name == "layer_offscreen") {
                // Read back through the surface's own pixel buffer.
                surface.CopyToPixelBuffer(nullptr);
                ok = ReadPixelBuffer(surface.GetPixelBuffer()->GetBuffer(), w, h, rgba);
            } else {
                ctx->SetFrameBuffer(nullptr);
                wrap.Viewport(0, 0, w, h);
                DrawTexturedAndTinted(wrap, surface.GetTexture().Get(), 1.0f, 1.0f, 0.0f);
            }
        } else if (name == "layer_texture_upload") {
            drawn = DrawUploadedTexture(wrap);
        } else if (name == "layer_show_texture") {
            drawn = DrawShownTextures();
        } else if (name == "layer_immgfx") {
            DrawImmGfxShapes(wrap, t);
        } else if (name == "layer_primitives") {
            DrawPrimitives(wrap, t);
        } else if (name == "layer_viewport") {
            // Given from the bottom left: 8 across, 4 up, 32 by 16.
            wrap.Viewport(8, 4, 32, 16);
            FillViewport(wrap, kMagenta);
        } else if (name == "layer_scissor") {
            // The whole target drawn, only the scissor box (16 across, 8 up, 24 by 12) kept.
            wrap.Enable(kCapScissorTest);
            wrap.Scissor(16, 8, 24, 12);
            FillViewport(wrap, kWhite);
            wrap.Disable(kCapScissorTest);
        }
        ctx->SetShaderProgram(nullptr);
        if (name != "layer_offscreen") {
            ctx->SetFrameBuffer(nullptr);
            common::StrongHandle<VramBufferRef3> copy(new VramBufferRef3());
            copy->CreateDeviceBuffer(0, nullptr, 1);
            SetCopyTargetFromPixelBuffer(copy);
            CopyColourTargetRegion(0, 0, w, h, 1);
            ClearCopyTarget();
            ok = ReadPixelBuffer(copy->GetBuffer(), w, h, rgba);
        }
        ok = ok && drawn;
        *width = static_cast<u32>(w);
        *height = static_cast<u32>(h);
        ctx->EndFrame();
    }
    ReleaseThreadGlWrap();
    return ok;
}

}  // namespace tyx
