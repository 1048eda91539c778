// Ready-made blend and depth-stencil objects that the display library's
// bindable objects select by blend, mask and depth mode, so that its common
// modes cost no state creation.
#pragma once
#include "engine/gfx/gfx_states.h"

namespace plexa2d {

constexpr int kPresetBlendStates = 9;  // blendMode x 3 + maskMode
constexpr int kPresetDepthStates = 3;  // depthMode

// Builds both tables through the calling thread's GlWrap, whose settings are
// left as the last preset made them: blending on with SRC_ALPHA and ONE, equation
// FUNC_ADD, write mask 15, depth test and write on, compare GREATER.
void BuildPresetRenderStates();
void ReleasePresetRenderStates();

// Null for an index outside the table or before the tables are built.
orm::BlendState_c* GetPresetBlendState(int index);
orm::DepthStencilState_c* GetPresetDepthStencilState(int index);

}  // namespace plexa2d
