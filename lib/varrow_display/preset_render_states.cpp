/*
 * Builds, stores and hands out the preset blend and depth-stencil objects by setting GlWrap state
 * for each combination and capturing the objects it then creates. Until BuildPresetRenderStates
 * runs, the getters return null; ReleasePresetRenderStates empties both tables.
 */
#include "lib/varrow_display/preset_render_states.h"

#include "lib/tyx/glwrap.h"

namespace plexa2d {
namespace {

orm::GfxRef<orm::BlendState_c> g_blendStates[kPresetBlendStates];
orm::GfxRef<orm::DepthStencilState_c> g_depthStates[kPresetDepthStates];

constexpr u32 kSrcAlpha = 4, kOneMinusSrcAlpha = 5, kOne = 1, kFuncAdd = 1, kGequal = 6, kGreater = 4;

}  // namespace

void BuildPresetRenderStates() {
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    if (!wrap) return;
    // Mask 0 writes no channel, 7 the first three and 15 all four.
    const u32 masks[3] = {0, 7, 15};
    for (int blendMode = 0; blendMode < 3; ++blendMode) {
        for (int maskMode = 0; maskMode < 3; ++maskMode) {
            if (blendMode == 0) {
                wrap->Disable(tyx::kCapBlend);
            } else {
                wrap->Enable(tyx::kCapBlend);
                // Mode 1 blends with ONE_MINUS_SRC_ALPHA; mode 2 adds with ONE.
                wrap->BlendFunc(kSrcAlpha, blendMode == 1 ? kOneMinusSrcAlpha : kOne);
                wrap->SetBlendEquation(kFuncAdd);
            }
            const u32 m = masks[maskMode];
            wrap->SetColorMask(m & 1, m & 2, m & 4, m & 8);
            wrap->CreateStateObjects();
            // The slot is blendMode x 3 + maskMode; for example, mode 2 with mask 15 is slot 8.
            g_blendStates[blendMode * 3 + maskMode] = wrap->GetBlendStateObject();
        }
    }
    for (int depthMode = 0; depthMode < 3; ++depthMode) {
        // Mode 0 neither tests nor writes depth, mode 1 tests GEQUAL without writing, and mode 2
        // tests GREATER and writes.
        if (depthMode == 0) {
            wrap->Disable(tyx::kCapDepthTest);
            wrap->SetDepthMask(false);
        } else {
            wrap->Enable(tyx::kCapDepthTest);
            wrap->SetDepthMask(depthMode == 2);
            wrap->SetDepthFunc(depthMode == 1 ? kGequal : kGreater);
        }
        wrap->CreateStateObjects();
        g_depthStates[depthMode] = wrap->GetDepthStencilStateObject();
    }
}

void ReleasePresetRenderStates() {
    for (auto& s : g_blendStates) s = nullptr;
    for (auto& s : g_depthStates) s = nullptr;
}

orm::BlendState_c* GetPresetBlendState(int index) {
    return index >= 0 && index < kPresetBlendStates ? g_blendStates[index].Get() : nullptr;
}

orm::DepthStencilState_c* GetPresetDepthStencilState(int index) {
    return index >= 0 && index < kPresetDepthStates ? g_depthStates[index].Get() : nullptr;
}

}  // namespace plexa2d
