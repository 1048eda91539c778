// Named test scenes drawn through the graphics device, for checking a driver
// and for the rendering tests.
#pragma once
#include <string>
#include <vector>

#include "engine/core/types.h"

namespace orm {

class GfxDevice_c;

// The names of the scenes, in a stable order.
const std::vector<std::string>& ProbeSceneNames();

// Draws the scene into the display's back buffer and reads it back through the
// device's copy target: RGBA8 rows, top row first. False for an unknown scene or
// a failed read-back.
bool RenderProbeScene(GfxDevice_c* device, const std::string& name, u32* width, u32* height,
                      std::vector<u8>* rgba);

}  // namespace orm
