// Texture display for inspection: a texture drawn over the current viewport
// through the default programs, every state change undone afterwards.
#pragma once
#include "engine/core/types.h"

namespace tyx {

class TextureObject;

// Draws the texture as the unit quad scaled to half its size times the scale,
// moved by the translation, in an orthographic space centred on the viewport's
// origin of the viewport's extent (the texture's with useTextureSize); flip
// turns the vertical axis over. With keepShaderTexture the textured programs
// draw with the texture they already hold.
void ShowTexture(TextureObject* texture, f32 scaleX, f32 scaleY, f32 scaleZ, f32 x, f32 y, f32 z, bool useTextureSize,
                 bool flip, bool keepShaderTexture);
// The same under the current projection, blended (SRC_ALPHA, DST_ALPHA) with
// half alpha and alpha testing on.
void ShowTextureNoTransform(TextureObject* texture, f32 scaleX, f32 scaleY, f32 scaleZ, f32 x, f32 y, f32 z,
                            bool keepShaderTexture);

}  // namespace tyx
