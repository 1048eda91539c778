// Test scenes drawn through the render layer (GlWrap state, vertex formats,
// client-side and buffer-backed draws) rather than the device directly.
#pragma once
#include <string>
#include <vector>

#include "engine/core/types.h"

namespace orm {
class GfxDevice_c;
}

namespace tyx {

const std::vector<std::string>& LayerSceneNames();
bool IsLayerScene(const std::string& name);
// As RenderProbeScene: RGBA8 rows of the back buffer, top row first.
bool RenderLayerScene(orm::GfxDevice_c* device, const std::string& name, u32* width, u32* height,
                      std::vector<u8>* rgba);

}  // namespace tyx
