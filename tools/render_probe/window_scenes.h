// Test scenes on the render layer's real start-up and the window object: each
// frame drawn into the window's content target and presented (letterboxed when
// the window's shape asks for it), then the back buffer read back.
#pragma once
#include <string>
#include <vector>

#include "engine/core/types.h"

namespace orm {
class GfxContext_c;
class GfxDevice_c;
}

namespace tyx {

const std::vector<std::string>& WindowSceneNames();
bool IsWindowScene(const std::string& name);
// RGBA8 rows of the w x h back buffer, top row first, read in a frame of its
// own (after a present: what was presented).
bool ReadBackBuffer(orm::GfxContext_c* ctx, i32 w, i32 h, std::vector<u8>* rgba);
// RGBA8 rows of the back buffer after the last present, top row first.
bool RenderWindowScene(orm::GfxDevice_c* device, const std::string& name, u32* width, u32* height,
                       std::vector<u8>* rgba);

}  // namespace tyx
