#include "lib/tyx/show_texture.h"

#include "lib/tyx/default_shaders.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/shared_drawing.h"
#include "lib/tyx/texture_object.h"

namespace tyx {
namespace {

constexpr i32 kCapAlphaTest = 257, kCapStencilTest = 265;
constexpr u32 kFactorSrcAlpha = 4, kFactorDstAlpha = 9;

// The shared part of both, on capabilities the caller saved: the five
// disabled, the texture given to the textured programs, the modelview pushed
// and replaced by translation times scale, the unit quad drawn with the given
// colour, the modelview popped. Between runs after the capabilities are set
// and before the modelview.
template <class Between>
void DrawTextureQuad(GlWrap* wrap, TextureObject* texture, const f32* scale, const f32* at, bool keepShaderTexture,
                     const f32* colour, Between between) {
    DefaultShaderSet* set = wrap->GetDefaultShaderSet();
    wrap->Disable(kCapTexture2D);
    for (i32 code : {i32(kCapBlend), kCapAlphaTest, i32(kCapCullFace), kCapStencilTest, i32(kCapDepthTest)}) wrap->Disable(code);
    if (!keepShaderTexture && set->GetTexturedFragment()) set->GetTexturedFragment()->Arg<0>().SetTexture(texture);
    wrap->Enable(kCapTexture2D);
    between(*wrap);
    wrap->SelectModelview();
    wrap->PushMatrix();
    wrap->LoadIdentity();
    wrap->Translate(at[0], at[1], at[2]);
    wrap->Scale(scale[0] * f32(texture->GetWidth()) / 2.0f, scale[1] * f32(texture->GetHeight()) / 2.0f, scale[2]);
    wrap->SetColor(colour[0], colour[1], colour[2], colour[3]);
    // The device binds programs, not single stages: the textured pair is begun
    // whole, with the texture it holds when the caller keeps its own.
    set->Begin();
    DrawUnitQuad();
    set->End();
    wrap->SelectModelview();
    wrap->PopMatrix();
}

void RestoreCapabilities(GlWrap& wrap, bool pushed) {
    wrap.Disable(kCapTexture2D);
    if (pushed) wrap.PopCapabilities();
}

}  // namespace

void ShowTexture(TextureObject* texture, f32 scaleX, f32 scaleY, f32 scaleZ, f32 x, f32 y, f32 z, bool useTextureSize,
                 bool flip, bool keepShaderTexture) {
    GlWrap* wrap = GetGlWrap();
    if (!wrap || !wrap->GetDefaultShaderSet() || !texture) return;
    const bool pushed = wrap->PushCapabilities();
    const f32 scale[3] = {scaleX, scaleY, scaleZ}, at[3] = {x, y, z}, white[4] = {1, 1, 1, 1};
    DrawTextureQuad(wrap, texture, scale, at, keepShaderTexture, white, [&](GlWrap& w) {
        const GlRect& v = w.GetViewport();
        const f32 width = f32(useTextureSize ? texture->GetWidth() : v.width);
        const f32 height = f32(useTextureSize ? texture->GetHeight() : v.height);
        const f32 s = flip ? -1.0f : 1.0f;
        math::matrix ortho;
        MakeOrthoMatrix(ortho.m, f32(v.x) - width / 2, f32(v.x) + width / 2, f32(v.y) - s * height / 2,
                        f32(v.y) + s * height / 2, -1.0f, 1.0f);
        w.SelectProjection();
        w.PushMatrix();
        w.LoadMatrix(ortho);
    });
    wrap->SelectProjection();
    wrap->PopMatrix();
    wrap->SelectModelview();
    RestoreCapabilities(*wrap, pushed);
}

void ShowTextureNoTransform(TextureObject* texture, f32 scaleX, f32 scaleY, f32 scaleZ, f32 x, f32 y, f32 z,
                            bool keepShaderTexture) {
    GlWrap* wrap = GetGlWrap();
    if (!wrap || !wrap->GetDefaultShaderSet() || !texture) return;
    const bool pushed = wrap->PushCapabilities();
    const f32 scale[3] = {scaleX, scaleY, scaleZ}, at[3] = {x, y, z}, halfWhite[4] = {1, 1, 1, 0.5f};
    DrawTextureQuad(wrap, texture, scale, at, keepShaderTexture, halfWhite, [&](GlWrap& w) {
        w.Enable(kCapAlphaTest);
        w.Enable(kCapBlend);
        w.BlendFunc(kFactorSrcAlpha, kFactorDstAlpha);
        texture->SetParameter(3, 1);
        texture->SetParameter(4, 1);
    });
    RestoreCapabilities(*wrap, pushed);
}

}  // namespace tyx
